/*
 * Query holds a heap-allocated QueryPlan. prepare parses or takes a statement, binds its names
 * against the source into the plan, then places the WHERE parts; run and collect execute that
 * plan.
 */
#include "data/sql/query.h"

#include "data/sql/binder.h"
#include "data/sql/parser.h"
#include "data/sql/planning.h"
#include "data/sql/query_plan.h"
#include "data/sql/runner.h"

namespace porutomu::data::sql {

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
    // The source is stored in the plan, so every run reads the source passed here.
    auto plan = std::make_unique<QueryPlan>();
    plan->source = &source;
    auto where = bindStatement(st, source, *plan);
    if (!where)
        return where.error();
    planConditions(std::move(*where), *plan);
    return Query(std::move(plan));
}

const std::vector<ResultColumn>& Query::columns() const { return m_plan->columns; }

Status Query::run(const std::function<bool(const std::vector<Value>&)>& sink) const { return runPlan(*m_plan, sink); }

Result<RowSet> Query::collect() const
{
    RowSet rows(m_plan->columns.size());
    // The sink never asks to stop, so every row is kept; on an error the rows gathered so far are
    // dropped.
    auto st = run([&](const std::vector<Value>& row) {
        rows.append(row);
        return true;
    });
    if (!st)
        return st.error();
    return rows;
}

}  // namespace porutomu::data::sql
