#include "data/sql/query.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "data/ascii.h"
#include "data/sql/compare.h"
#include "data/sql/lexer.h"
#include "data/sql/like.h"
#include "data/sql/parser.h"

namespace porutomu::data::sql {
namespace {

constexpr std::size_t kMaxTables = 16;

// Exact first, then ignoring ASCII case, as Jet matches names.
template <typename Names, typename Get>
std::optional<std::size_t> findName(const Names& names, std::string_view wanted, Get get)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (get(names[i]) == wanted)
            return i;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalsIgnoreAsciiCase(get(names[i]), wanted))
            return i;
    return std::nullopt;
}

enum class Tri : std::uint8_t { False, True, Unknown };

Tri notTri(Tri t) { return t == Tri::Unknown ? t : (t == Tri::True ? Tri::False : Tri::True); }

// An expression with its names looked up.
struct Bound {
    Expr::Kind kind = Expr::Kind::Literal;
    CompareOp op = CompareOp::Equal;
    bool negated = false;
    std::size_t position = 1;
    std::size_t table = 0;  // Column
    std::size_t column = 0;
    ValueType type = ValueType::Null;  // what it yields, Null when unknown
    Value literal;
    std::shared_ptr<const LikePattern> pattern;  // a LIKE with a literal pattern
    std::vector<Bound> args;
    std::uint32_t tables = 0;    // bit per table it reads
    bool boundsInOrder = false;  // Between: literal bounds, already low then high

    bool isCondition() const { return kind != Expr::Kind::Literal && kind != Expr::Kind::Column; }
};

struct TableInfo {
    std::string name;  // as the database spells it
    std::vector<ColumnInfo> columns;
};

// A hash join: rows of this table are found by `column`, equal to the
// value of `outerColumn` of the earlier table `outerTable`.
struct HashKey {
    std::size_t column = 0;
    std::size_t outerTable = 0;
    std::size_t outerColumn = 0;
    bool text = false;  // text keys, else exact numbers
};

struct OutputRef {
    std::size_t table = 0;
    std::size_t column = 0;
};

}  // namespace

struct QueryPlan {
    const TableSource* source = nullptr;
    std::vector<TableInfo> tables;
    std::vector<ResultColumn> columns;
    std::vector<OutputRef> outputs;
    bool identity = false;                       // one table, every field in order: rows pass through
    std::vector<std::vector<Bound>> filters;     // per table: conditions on that table alone
    std::vector<std::vector<Bound>> levelConds;  // per table: conditions that need it and earlier ones
    std::vector<std::optional<HashKey>> hashKeys;
};

namespace {

// ---------------------------------------------------------------- binding

class Binder {
public:
    Binder(const TableSource& source, QueryPlan& plan) : m_source(source), m_plan(plan) {}

    Status bindTables(const Statement& st)
    {
        if (st.tables.size() > kMaxTables)
            return sqlError(ErrorCode::Semantic, st.tables[kMaxTables].position,
                            "more than " + std::to_string(kMaxTables) + " tables");
        const auto names = m_source.tableNames();
        for (const auto& ref : st.tables) {
            auto found = findName(names, ref.name, [](const std::string& s) -> std::string_view { return s; });
            if (!found)
                return sqlError(ErrorCode::NotFound, ref.position, "no table named \"" + ref.name + "\"");
            const std::string& name = names[*found];
            for (const auto& t : m_plan.tables)
                if (t.name == name)
                    return sqlError(ErrorCode::Semantic, ref.position, "table \"" + name + "\" is named twice");
            auto cols = m_source.columns(name);
            if (!cols)
                return sqlError(cols.error().code, ref.position, cols.error().reason);
            m_plan.tables.push_back({name, std::move(*cols)});
        }
        return {};
    }

    Status bindSelect(const Statement& st)
    {
        for (const auto& item : st.items) {
            switch (item.kind) {
            case SelectItem::Kind::AllColumns:
                for (std::size_t t = 0; t < m_plan.tables.size(); ++t)
                    addAll(t);
                break;
            case SelectItem::Kind::TableColumns: {
                auto t = tableIndex(item.table);
                if (!t)
                    return sqlError(ErrorCode::Semantic, item.position,
                                    "table \"" + item.table + "\" is not in the FROM list");
                addAll(*t);
                break;
            }
            case SelectItem::Kind::Column: {
                auto ref = columnRef(item.table, item.column, item.position);
                if (!ref)
                    return ref.error();
                m_plan.outputs.push_back(*ref);
                break;
            }
            }
        }
        // Name each result field; a name given by two tables is qualified.
        for (std::size_t i = 0; i < m_plan.outputs.size(); ++i) {
            const auto& o = m_plan.outputs[i];
            const TableInfo& t = m_plan.tables[o.table];
            ResultColumn rc{t.columns[o.column].name, t.name, t.columns[o.column].name, t.columns[o.column].type};
            for (const auto& other : m_plan.outputs)
                if (other.table != o.table &&
                    equalsIgnoreAsciiCase(m_plan.tables[other.table].columns[other.column].name, rc.field))
                    rc.name = t.name + "." + rc.field;
            m_plan.columns.push_back(std::move(rc));
        }
        m_plan.identity = m_plan.tables.size() == 1 && m_plan.outputs.size() == m_plan.tables[0].columns.size();
        for (std::size_t i = 0; m_plan.identity && i < m_plan.outputs.size(); ++i)
            m_plan.identity = m_plan.outputs[i].column == i;
        return {};
    }

    Result<Bound> bind(const Expr& e)
    {
        Bound b;
        b.kind = e.kind;
        b.op = e.op;
        b.negated = e.negated;
        b.position = e.position;
        for (const auto& a : e.args) {
            auto child = bind(*a);
            if (!child)
                return child;
            b.tables |= child->tables;
            b.args.push_back(std::move(*child));
        }
        switch (e.kind) {
        case Expr::Kind::Literal:
            b.literal = e.literal;
            b.type = e.literal.type();
            return b;
        case Expr::Kind::Column: {
            auto ref = columnRef(e.table, e.column, e.position);
            if (!ref)
                return ref.error();
            b.table = ref->table;
            b.column = ref->column;
            b.type = m_plan.tables[ref->table].columns[ref->column].type;
            b.tables = 1u << ref->table;
            return b;
        }
        case Expr::Kind::Compare:
            if (auto status = checkComparable(b.args[0], b.args[1], b.position); !status)
                return status.error();
            break;
        case Expr::Kind::Between:
            if (auto status = checkComparable(b.args[0], b.args[1], b.args[1].position); !status)
                return status.error();
            if (auto status = checkComparable(b.args[0], b.args[2], b.args[2].position); !status)
                return status.error();
            // Literal bounds are put in order once, not for every row.
            if (b.args[1].kind == Expr::Kind::Literal && b.args[2].kind == Expr::Kind::Literal) {
                if (auto order = compareValues(b.args[1].literal, b.args[2].literal)) {
                    if (*order > 0)
                        std::swap(b.args[1], b.args[2]);
                    b.boundsInOrder = true;
                }
            }
            break;
        case Expr::Kind::Like: {
            const TypeClass lc = typeClass(typeOf(b.args[0]));
            if (lc == TypeClass::Bytes)
                return sqlError(ErrorCode::Semantic, b.position, "LIKE needs text, not binary data");
            const TypeClass pc = typeClass(typeOf(b.args[1]));
            if (pc != TypeClass::Text && pc != TypeClass::Unknown)
                return sqlError(ErrorCode::Semantic, b.args[1].position, "the LIKE pattern must be text");
            if (b.args[1].kind == Expr::Kind::Literal && !b.args[1].literal.isNull()) {
                auto p = LikePattern::compile(b.args[1].literal.text());
                if (!p)
                    return sqlError(ErrorCode::Syntax, b.args[1].position, p.error().reason);
                b.pattern = std::make_shared<const LikePattern>(std::move(*p));
            }
            break;
        }
        case Expr::Kind::And:
        case Expr::Kind::Or:
        case Expr::Kind::Not:
            for (const auto& a : b.args)
                if (auto status = checkCondition(a); !status)
                    return status.error();
            break;
        case Expr::Kind::IsNull: break;
        }
        b.type = ValueType::Boolean;
        return b;
    }

    // A value standing where a condition is expected must be a truth or a number.
    static Status checkCondition(const Bound& b)
    {
        if (b.isCondition())
            return {};
        const TypeClass c = typeClass(b.type);
        if (c == TypeClass::Number || c == TypeClass::Unknown)
            return {};
        return sqlError(ErrorCode::Semantic, b.position, "a condition is expected here, not a value");
    }

private:
    static ValueType typeOf(const Bound& b) { return b.type; }

    static Status checkComparable(const Bound& a, const Bound& b, std::size_t position)
    {
        if (comparable(a.type, b.type))
            return {};
        return sqlError(ErrorCode::Semantic, position,
                        std::string("type mismatch: ") + valueTypeName(a.type) + " cannot be compared with " +
                            valueTypeName(b.type));
    }

    void addAll(std::size_t t)
    {
        for (std::size_t c = 0; c < m_plan.tables[t].columns.size(); ++c)
            m_plan.outputs.push_back({t, c});
    }

    std::optional<std::size_t> tableIndex(std::string_view name) const
    {
        return findName(m_plan.tables, name, [](const TableInfo& t) -> std::string_view { return t.name; });
    }

    Result<OutputRef> columnRef(const std::string& table, const std::string& column, std::size_t position) const
    {
        auto colName = [](const ColumnInfo& c) -> std::string_view { return c.name; };
        if (!table.empty()) {
            auto t = tableIndex(table);
            if (!t)
                return sqlError(ErrorCode::Semantic, position, "table \"" + table + "\" is not in the FROM list");
            auto c = findName(m_plan.tables[*t].columns, column, colName);
            if (!c)
                return sqlError(ErrorCode::Semantic, position,
                                "table \"" + m_plan.tables[*t].name + "\" has no field \"" + column + "\"");
            return OutputRef{*t, *c};
        }
        std::optional<OutputRef> found;
        for (std::size_t t = 0; t < m_plan.tables.size(); ++t) {
            auto c = findName(m_plan.tables[t].columns, column, colName);
            if (!c)
                continue;
            if (found)
                return sqlError(ErrorCode::Semantic, position,
                                "field \"" + column + "\" could be that of \"" + m_plan.tables[found->table].name +
                                    "\" or of \"" + m_plan.tables[t].name + "\": name the table");
            found = OutputRef{t, *c};
        }
        if (!found)
            return sqlError(ErrorCode::Semantic, position, "no field named \"" + column + "\"");
        return *found;
    }

    const TableSource& m_source;
    QueryPlan& m_plan;
};

bool isExactKeyType(ValueType t)
{
    return t == ValueType::Boolean || t == ValueType::Byte || t == ValueType::Integer || t == ValueType::Long ||
        t == ValueType::Currency;
}

std::size_t highestTable(std::uint32_t mask)
{
    std::size_t k = 0;
    for (std::size_t t = 0; t < 32; ++t)
        if (mask & (1u << t))
            k = t;
    return k;
}

// Splits the condition into its top-level AND parts and gives each its place.
void placeConditions(Bound where, QueryPlan& plan)
{
    std::vector<Bound> parts;
    if (where.kind == Expr::Kind::And)
        parts = std::move(where.args);
    else
        parts.push_back(std::move(where));
    for (auto& c : parts) {
        const std::size_t level = highestTable(c.tables);
        const bool single = (c.tables & (c.tables - 1)) == 0;
        if (single) {
            plan.filters[level].push_back(std::move(c));
            continue;
        }
        if (c.kind == Expr::Kind::Compare && c.op == CompareOp::Equal && c.args[0].kind == Expr::Kind::Column &&
            c.args[1].kind == Expr::Kind::Column && c.args[0].table != c.args[1].table) {
            const Bound& inner = c.args[0].table == level ? c.args[0] : c.args[1];
            const Bound& outer = c.args[0].table == level ? c.args[1] : c.args[0];
            const bool exact = isExactKeyType(inner.type) && isExactKeyType(outer.type);
            const bool text = inner.type == ValueType::Text && outer.type == ValueType::Text;
            if (!plan.hashKeys[level] && (exact || text)) {
                plan.hashKeys[level] = HashKey{inner.column, outer.table, outer.column, text};
                continue;
            }
        }
        plan.levelConds[level].push_back(std::move(c));
    }
}

// ---------------------------------------------------------------- evaluation

struct Context {
    const std::vector<Value>* rows[kMaxTables] = {};
    Status error;  // the first error met while evaluating
};

std::int64_t exactKey(const Value& v)
{
    if (v.type() == ValueType::Currency)
        return v.currencyScaled();
    if (v.type() == ValueType::Boolean)
        return v.asBool() ? -10000 : 0;
    return v.asInt() * 10000;
}

Tri truth(const Bound& b, Context& ctx);

const Value& valueOf(const Bound& b, Context& ctx, Value& scratch)
{
    switch (b.kind) {
    case Expr::Kind::Literal: return b.literal;
    case Expr::Kind::Column: return (*ctx.rows[b.table])[b.column];
    default: {
        const Tri t = truth(b, ctx);
        scratch = t == Tri::Unknown ? Value() : Value::boolean(t == Tri::True);
        return scratch;
    }
    }
}

Tri mismatch(const Bound& b, const Value& x, const Value& y, Context& ctx)
{
    if (ctx.error)
        ctx.error = sqlError(ErrorCode::Semantic, b.position,
                             std::string("type mismatch: ") + valueTypeName(x.type()) + " cannot be compared with " +
                                 valueTypeName(y.type()));
    return Tri::Unknown;
}

Tri compareTri(const Bound& b, const Value& x, const Value& y, Context& ctx, CompareOp op)
{
    if (x.isNull() || y.isNull())
        return Tri::Unknown;
    auto c = compareValues(x, y);
    if (!c)
        return mismatch(b, x, y, ctx);
    bool r = false;
    switch (op) {
    case CompareOp::Equal: r = *c == 0; break;
    case CompareOp::NotEqual: r = *c != 0; break;
    case CompareOp::Less: r = *c < 0; break;
    case CompareOp::LessEqual: r = *c <= 0; break;
    case CompareOp::Greater: r = *c > 0; break;
    case CompareOp::GreaterEqual: r = *c >= 0; break;
    }
    return r ? Tri::True : Tri::False;
}

std::string likeText(const Value& v)
{
    if (v.type() == ValueType::Text)
        return v.bytes();
    if (v.isIntegral() && v.type() != ValueType::Boolean)
        return std::to_string(v.asInt());
    if (v.type() == ValueType::Currency)
        return currencyToFixed4(v.currencyScaled());
    if (v.type() == ValueType::Double || v.type() == ValueType::Single)
        return shortestDouble(v.asDouble());
    return describe(v);
}

Tri truth(const Bound& b, Context& ctx)
{
    Value s1, s2, s3;
    switch (b.kind) {
    case Expr::Kind::Literal:
    case Expr::Kind::Column: {
        const Value& v = valueOf(b, ctx, s1);
        if (v.isNull())
            return Tri::Unknown;
        auto c = compareValues(v, Value::longInt(0));
        if (!c) {
            if (ctx.error)
                ctx.error = sqlError(ErrorCode::Semantic, b.position, "a condition is expected here, not a value");
            return Tri::Unknown;
        }
        return *c != 0 ? Tri::True : Tri::False;
    }
    case Expr::Kind::Compare: return compareTri(b, valueOf(b.args[0], ctx, s1), valueOf(b.args[1], ctx, s2), ctx, b.op);
    case Expr::Kind::Between: {
        const Value& v = valueOf(b.args[0], ctx, s1);
        const Value& lo = valueOf(b.args[1], ctx, s2);
        const Value& hi = valueOf(b.args[2], ctx, s3);
        if (v.isNull() || lo.isNull() || hi.isNull())
            return Tri::Unknown;
        std::optional<int> order = 0;
        if (!b.boundsInOrder) {
            order = compareValues(lo, hi);
            if (!order)
                return mismatch(b, lo, hi, ctx);
        }
        const Value& low = *order <= 0 ? lo : hi;
        const Value& high = *order <= 0 ? hi : lo;
        const Tri above = compareTri(b, v, low, ctx, CompareOp::GreaterEqual);
        const Tri below = compareTri(b, v, high, ctx, CompareOp::LessEqual);
        const Tri in = (above == Tri::True && below == Tri::True) ? Tri::True : Tri::False;
        return b.negated ? notTri(in) : in;
    }
    case Expr::Kind::IsNull: {
        const bool isNull = valueOf(b.args[0], ctx, s1).isNull();
        return (isNull != b.negated) ? Tri::True : Tri::False;
    }
    case Expr::Kind::Like: {
        const Value& v = valueOf(b.args[0], ctx, s1);
        const Value& p = valueOf(b.args[1], ctx, s2);
        if (v.isNull() || p.isNull())
            return Tri::Unknown;
        bool m = false;
        const std::string own = v.type() == ValueType::Text ? std::string() : likeText(v);
        const std::string_view text = v.type() == ValueType::Text ? v.text() : std::string_view(own);
        if (b.pattern) {
            m = b.pattern->matches(text);
        } else {
            if (p.type() != ValueType::Text)
                return mismatch(b, v, p, ctx);
            auto compiled = LikePattern::compile(p.text());
            if (!compiled) {
                if (ctx.error)
                    ctx.error = sqlError(ErrorCode::Semantic, b.args[1].position, compiled.error().reason);
                return Tri::Unknown;
            }
            m = compiled->matches(text);
        }
        return (m != b.negated) ? Tri::True : Tri::False;
    }
    case Expr::Kind::And: {
        Tri r = Tri::True;
        for (const auto& a : b.args) {
            const Tri t = truth(a, ctx);
            if (t == Tri::False)
                return Tri::False;
            if (t == Tri::Unknown)
                r = Tri::Unknown;
        }
        return r;
    }
    case Expr::Kind::Or: {
        Tri r = Tri::False;
        for (const auto& a : b.args) {
            const Tri t = truth(a, ctx);
            if (t == Tri::True)
                return Tri::True;
            if (t == Tri::Unknown)
                r = Tri::Unknown;
        }
        return r;
    }
    case Expr::Kind::Not: return notTri(truth(b.args[0], ctx));
    }
    return Tri::Unknown;
}

bool allTrue(const std::vector<Bound>& conds, Context& ctx)
{
    for (const auto& c : conds)
        if (truth(c, ctx) != Tri::True)
            return false;
    return true;
}

// The rows of a later table that passed its own conditions, and their hash.
struct InnerTable {
    bool ready = false;
    RowSet rows;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> byNumber;
    std::unordered_map<std::string, std::vector<std::uint32_t>> byText;
};

class Runner {
public:
    Runner(const QueryPlan& plan, const std::function<bool(const std::vector<Value>&)>& sink)
        : m_plan(plan), m_sink(sink), m_inner(plan.tables.size()), m_scratch(plan.tables.size())
    {}

    Status run()
    {
        auto rows = m_plan.source->openRows(m_plan.tables[0].name);
        if (!rows)
            return rows.error();
        // The first table's fields that any condition or join key reads are
        // decoded up front; the rest only for a row that reaches the output.
        std::vector<bool> tested(m_plan.tables[0].columns.size(), false);
        for (const auto& level : m_plan.filters)
            markColumns(level, 0, tested);
        for (const auto& level : m_plan.levelConds)
            markColumns(level, 0, tested);
        for (const auto& key : m_plan.hashKeys)
            if (key && key->outerTable == 0)
                tested[key->outerColumn] = true;
        m_reader0 = rows->get();
        std::vector<Value> row;
        m_row0 = &row;
        while (!m_stop) {
            auto more = (*rows)->nextPartial(row, tested);
            if (!more)
                return more.error();
            if (!*more)
                break;
            m_complete0 = false;
            m_ctx.rows[0] = &row;
            const bool pass = allTrue(m_plan.filters[0], m_ctx) && allTrue(m_plan.levelConds[0], m_ctx);
            if (!m_ctx.error)
                return m_ctx.error;
            if (pass) {
                if (auto st = descend(1); !st)
                    return st;
            }
        }
        return {};
    }

private:
    static void markColumns(const Bound& b, std::size_t table, std::vector<bool>& mask)
    {
        if (b.kind == Expr::Kind::Column && b.table == table && b.column < mask.size())
            mask[b.column] = true;
        for (const auto& a : b.args)
            markColumns(a, table, mask);
    }
    static void markColumns(const std::vector<Bound>& conds, std::size_t table, std::vector<bool>& mask)
    {
        for (const auto& c : conds)
            markColumns(c, table, mask);
    }

    Status materialise(std::size_t k)
    {
        InnerTable& inner = m_inner[k];
        inner.rows = RowSet(m_plan.tables[k].columns.size());
        auto rows = m_plan.source->openRows(m_plan.tables[k].name);
        if (!rows)
            return rows.error();
        const auto& key = m_plan.hashKeys[k];
        // Only the fields its own conditions and its join key read, until a row passes.
        std::vector<bool> tested(m_plan.tables[k].columns.size(), false);
        markColumns(m_plan.filters[k], k, tested);
        if (key)
            tested[key->column] = true;
        std::vector<Value> row;
        Context local;
        while (true) {
            auto more = (*rows)->nextPartial(row, tested);
            if (!more)
                return more.error();
            if (!*more)
                break;
            local.rows[k] = &row;
            const bool pass = allTrue(m_plan.filters[k], local);
            if (!local.error)
                return local.error;
            if (!pass)
                continue;
            if (key) {
                const Value& v = row[key->column];
                if (v.isNull())
                    continue;  // NULL equals nothing
                const auto index = static_cast<std::uint32_t>(inner.rows.size());
                if (key->text)  // folded, as text equality ignores case
                    inner.byText[foldText(v.bytes())].push_back(index);
                else
                    inner.byNumber[exactKey(v)].push_back(index);
            }
            if (auto st = (*rows)->completeRow(row); !st)
                return st;
            inner.rows.append(row);
        }
        inner.ready = true;
        return {};
    }

    Status tryRow(std::size_t k, std::uint32_t index)
    {
        m_inner[k].rows.row(index, m_scratch[k]);
        m_ctx.rows[k] = &m_scratch[k];
        const bool pass = allTrue(m_plan.levelConds[k], m_ctx);
        if (!m_ctx.error)
            return m_ctx.error;
        return pass ? descend(k + 1) : Status();
    }

    Status descend(std::size_t k)
    {
        if (k == m_plan.tables.size())
            return emit();
        if (!m_inner[k].ready)
            if (auto st = materialise(k); !st)
                return st;
        const InnerTable& inner = m_inner[k];
        if (const auto& key = m_plan.hashKeys[k]) {
            const Value& v = (*m_ctx.rows[key->outerTable])[key->outerColumn];
            if (v.isNull())
                return {};
            const std::vector<std::uint32_t>* bucket = nullptr;
            if (key->text) {
                if (v.type() != ValueType::Text)
                    return {};
                foldTextInto(v.bytes(), m_textKey);
                auto it = inner.byText.find(m_textKey);
                bucket = it == inner.byText.end() ? nullptr : &it->second;
            } else {
                auto it = inner.byNumber.find(exactKey(v));
                bucket = it == inner.byNumber.end() ? nullptr : &it->second;
            }
            if (!bucket)
                return {};
            for (std::uint32_t index : *bucket) {
                if (m_stop)
                    break;
                if (auto st = tryRow(k, index); !st)
                    return st;
            }
            return {};
        }
        for (std::size_t i = 0; i < inner.rows.size() && !m_stop; ++i)
            if (auto st = tryRow(k, static_cast<std::uint32_t>(i)); !st)
                return st;
        return {};
    }

    Status emit()
    {
        if (!m_complete0) {
            // The first table's row reaches the output: decode the rest of it.
            if (auto st = m_reader0->completeRow(*m_row0); !st)
                return st;
            m_complete0 = true;
        }
        if (m_plan.identity) {
            m_stop = !m_sink(*m_ctx.rows[0]);
            return {};
        }
        m_out.resize(m_plan.outputs.size());
        for (std::size_t i = 0; i < m_plan.outputs.size(); ++i)
            m_out[i] = (*m_ctx.rows[m_plan.outputs[i].table])[m_plan.outputs[i].column];
        m_stop = !m_sink(m_out);
        return {};
    }

    const QueryPlan& m_plan;
    const std::function<bool(const std::vector<Value>&)>& m_sink;
    std::vector<InnerTable> m_inner;
    std::vector<std::vector<Value>> m_scratch;
    std::vector<Value> m_out;
    std::string m_textKey;  // a folded join key, reused from row to row
    Context m_ctx;
    bool m_stop = false;
    RowReader* m_reader0 = nullptr;  // the first table's rows, while run() reads them
    std::vector<Value>* m_row0 = nullptr;
    bool m_complete0 = true;
};

}  // namespace

Query::Query(std::unique_ptr<QueryPlan> plan) : m_plan(std::move(plan)) {}
Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;
Query::~Query() = default;

Result<Query> Query::prepare(std::string_view sql, const TableSource& source)
{
    auto st = parseStatement(sql);
    if (!st)
        return st.error();
    return prepare(*st, source);
}

Result<Query> Query::prepare(const Statement& st, const TableSource& source)
{
    auto plan = std::make_unique<QueryPlan>();
    plan->source = &source;
    Binder binder(source, *plan);
    if (auto status = binder.bindTables(st); !status)
        return status.error();
    if (auto status = binder.bindSelect(st); !status)
        return status.error();
    const std::size_t n = plan->tables.size();
    plan->filters.resize(n);
    plan->levelConds.resize(n);
    plan->hashKeys.resize(n);
    if (st.where) {
        auto where = binder.bind(*st.where);
        if (!where)
            return where.error();
        if (auto status = Binder::checkCondition(*where); !status)
            return status.error();
        placeConditions(std::move(*where), *plan);
    }
    return Query(std::move(plan));
}

const std::vector<ResultColumn>& Query::columns() const { return m_plan->columns; }

Status Query::run(const std::function<bool(const std::vector<Value>&)>& sink) const
{
    return Runner(*m_plan, sink).run();
}

Result<RowSet> Query::collect() const
{
    RowSet rows(m_plan->columns.size());
    auto st = run([&](const std::vector<Value>& row) {
        rows.append(row);
        return true;
    });
    if (!st)
        return st.error();
    return rows;
}

}  // namespace porutomu::data::sql
