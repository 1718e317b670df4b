/*
 * Executes a prepared plan as nested loops over its tables. The first table is streamed, and each
 * of its rows is decoded only in the fields that conditions or join keys read. Each later table is
 * read once, on first need, into a RowSet of the rows that pass its own filters, and is hashed by
 * its join key when it has one. descend goes level by level, tryRow decodes a stored row and tests
 * that level's conditions, and emit builds the output row. A false from the sink sets m_stop,
 * which every loop checks.
 */
#include "data/sql/runner.h"

#include <string>
#include <unordered_map>

#include "data/sql/compare.h"
#include "data/sql/evaluate.h"
#include "data/sql/row_set.h"

namespace porutomu::data::sql {
namespace {

// The rows of a later table that passed its own conditions, and their hash.
struct InnerTable {
    bool ready = false;
    RowSet rows;
    // Buckets hold row indices in insertion order, so matches come out in the table's storage
    // order.
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> byNumber;
    std::unordered_map<std::string, std::vector<std::uint32_t>> byText;
};

class Runner {
public:
    // One inner table and one scratch row per table; index 0 of each goes unused, since the first
    // table is streamed.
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
        // Every level is scanned, because a condition placed at a later table can still read
        // fields of the first.
        for (const auto& level : m_plan.filters)
            markColumns(level, 0, tested);
        for (const auto& level : m_plan.levelConds)
            markColumns(level, 0, tested);
        for (const auto& key : m_plan.hashKeys)
            if (key && key->outerTable == 0)
                tested[key->outerColumn] = true;
        // Kept so emit can decode the rest of the current row once it reaches the output.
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
                // With one table, descend(1) goes straight to emit.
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
            // Only rows[k] is set, which is enough because filters[k] read this table alone.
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
                // The index equals the row's position once it is appended below.
                const auto index = static_cast<std::uint32_t>(inner.rows.size());
                if (key->text)  // folded, as text equality ignores case
                    inner.byText[foldText(v.bytes())].push_back(index);
                else
                    inner.byNumber[exactKey(v)].push_back(index);
            }
            // The row is completed before storing, since level conditions and the output may read
            // any field of a stored row.
            if (auto st = (*rows)->completeRow(row); !st)
                return st;
            inner.rows.append(row);
        }
        inner.ready = true;
        return {};
    }

    Status tryRow(std::size_t k, std::uint32_t index)
    {
        // Each level has its own scratch row, so a deeper level does not overwrite the row an
        // outer level is still using.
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
            // The earlier table's current row; when that table is the first, its key field was
            // marked for decoding in run.
            const Value& v = (*m_ctx.rows[key->outerTable])[key->outerColumn];
            if (v.isNull())
                return {};
            const std::vector<std::uint32_t>* bucket = nullptr;
            if (key->text) {
                // A value that is not text matches no text key.
                if (v.type() != ValueType::Text)
                    return {};
                foldTextInto(v.bytes(), m_textKey);
                auto it = inner.byText.find(m_textKey);
                bucket = it == inner.byText.end() ? nullptr : &it->second;
            } else {
                // The same exactKey is used here as when the hash was built, so equal numbers meet
                // in one bucket.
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
        // Without a hash key, every stored row is tried and the level conditions decide.
        for (std::size_t i = 0; i < inner.rows.size() && !m_stop; ++i)
            if (auto st = tryRow(k, static_cast<std::uint32_t>(i)); !st)
                return st;
        return {};
    }

    Status emit()
    {
        // Done at most once per first-table row, however many joined rows it yields.
        if (!m_complete0) {
            // The first table's row reaches the output: decode the rest of it.
            if (auto st = m_reader0->completeRow(*m_row0); !st)
                return st;
            m_complete0 = true;
        }
        // The first table's row is the output as it is.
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

// Each call builds a new Runner, so later tables are read again on every run.
Status runPlan(const QueryPlan& plan, const std::function<bool(const std::vector<Value>&)>& sink)
{
    return Runner(plan, sink).run();
}

}  // namespace porutomu::data::sql
