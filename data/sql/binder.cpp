/*
 * Resolves a parsed statement against a table source and fills a query plan. bindStatement drives
 * Binder in a fixed order. bindTables comes first, because bindSelect and bind look names up only
 * among the tables already placed in the plan. bindSelect then builds the output list, and bind
 * types the WHERE tree, whose result must pass checkCondition. Binder writes straight into the
 * caller's plan, so an error leaves whatever was filled so far, and each error carries the
 * statement position of the item at fault.
 */
#include "data/sql/binder.h"

#include "data/ascii.h"
#include "data/sql/compare.h"
#include "data/sql/lexer.h"
#include "data/sql/like.h"
#include "data/sql/parser.h"

namespace porutomu::data::sql {
namespace {

// Exact first, then ignoring ASCII case, as Jet matches names.
template <typename Names, typename Get>
std::optional<std::size_t> findName(const Names& names, std::string_view wanted, Get get)
{
    // The exact pass comes first so that, of two names differing only in case, the one spelled as
    // asked wins: with "Orders" and "ORDERS", asking for "ORDERS" gives the second.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (get(names[i]) == wanted)
            return i;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalsIgnoreAsciiCase(get(names[i]), wanted))
            return i;
    return std::nullopt;
}

class Binder {
public:
    Binder(const TableSource& source, QueryPlan& plan) : m_source(source), m_plan(plan) {}

    Status bindTables(const Statement& st)
    {
        // The error points at the first table past the limit.
        if (st.tables.size() > kMaxTables)
            return sqlError(ErrorCode::Semantic, st.tables[kMaxTables].position,
                            "more than " + std::to_string(kMaxTables) + " tables");
        const auto names = m_source.tableNames();
        for (const auto& ref : st.tables) {
            auto found = findName(names, ref.name, [](const std::string& s) -> std::string_view { return s; });
            if (!found)
                return sqlError(ErrorCode::NotFound, ref.position, "no table named \"" + ref.name + "\"");
            const std::string& name = names[*found];
            // Duplicates are caught after each name resolves to the source's spelling, so "orders"
            // and "Orders" in one FROM list become the same table and are refused.
            for (const auto& t : m_plan.tables)
                if (t.name == name)
                    return sqlError(ErrorCode::Semantic, ref.position, "table \"" + name + "\" is named twice");
            auto cols = m_source.columns(name);
            if (!cols)
                return sqlError(cols.error().code, ref.position, cols.error().reason);
            // A table's index in plan.tables is its place in the FROM list, and outputs and bound
            // columns refer to it by that index.
            m_plan.tables.push_back({name, std::move(*cols)});
        }
        return {};
    }

    Status bindSelect(const Statement& st)
    {
        for (const auto& item : st.items) {
            switch (item.kind) {
            case SelectItem::Kind::AllColumns:
                // An unqualified star expands every FROM table in order, each table's columns in
                // their stored order.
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
            // The check runs against every output from another table, ignoring ASCII case.
            // Orders.ID listed with Customers.ID gives "Orders.ID" and "Customers.ID", while ID
            // listed twice from one table stays "ID".
            for (const auto& other : m_plan.outputs)
                if (other.table != o.table &&
                    equalsIgnoreAsciiCase(m_plan.tables[other.table].columns[other.column].name, rc.field))
                    rc.name = t.name + "." + rc.field;
            m_plan.columns.push_back(std::move(rc));
        }
        // Identity holds only when a single table's columns are each output once in stored order,
        // as with SELECT * from one table. The size check comes first, so tables[0] is read only
        // when it exists.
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
        // Children are bound first so that the checks below see their types, and a parent's table
        // bitmask becomes the union of its children's.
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
            // Bit t marks table index t in plan.tables.
            b.tables = 1u << ref->table;
            return b;
        }
        case Expr::Kind::Compare:
            // The two operand types must share a class (number, text or bytes), or one of them
            // must be Null. The error points at the operator.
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
                // For example, BETWEEN 10 AND 1 becomes BETWEEN 1 AND 10 with boundsInOrder set,
                // so evaluation skips comparing the bounds for each row. When the bounds do not
                // compare, as with a NULL literal, the flag stays clear.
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
            // A literal pattern is compiled once here and shared by every row; a pattern that
            // comes from a column is compiled while rows are evaluated.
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
        // Every kind except Literal and Column yields a truth value.
        b.type = ValueType::Boolean;
        return b;
    }

    // A value standing where a condition is expected must be a truth or a number.
    static Status checkCondition(const Bound& b)
    {
        // A number or a Null type is accepted because evaluation reads a nonzero number as true. A
        // text or binary value, as in WHERE Name, is refused.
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
        // A qualified name is looked up only in its own table; an unqualified one is looked up in
        // every table.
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
            // A name found in two tables is reported as ambiguous, naming both tables, rather than
            // resolved to the first.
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

}  // namespace

Result<std::optional<Bound>> bindStatement(const Statement& st, const TableSource& source, QueryPlan& plan)
{
    Binder binder(source, plan);
    if (auto status = binder.bindTables(st); !status)
        return status.error();
    if (auto status = binder.bindSelect(st); !status)
        return status.error();
    // Without WHERE the result is an empty optional, not an error.
    if (!st.where)
        return std::optional<Bound>();
    auto where = binder.bind(*st.where);
    if (!where)
        return where.error();
    // The top of WHERE must itself be a condition: WHERE 1 passes, WHERE 'x' does not.
    if (auto status = Binder::checkCondition(*where); !status)
        return status.error();
    return std::optional<Bound>(std::move(*where));
}

}  // namespace porutomu::data::sql
