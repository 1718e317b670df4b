// Runs a SELECT statement over a TableSource.
//
// Rows come in storage order. Over several tables (a comma join) the first
// table is read in storage order and, for each of its rows, the matching rows
// of the next table follow in that table's storage order, and so on. An
// equality between a field of a later table and one of an earlier table is
// answered from a hash of the later table's rows, which keeps that order.
// Conditions on one table alone are applied while that table is read.
//
// NULL follows three-valued logic: a comparison with NULL is unknown, NOT
// unknown is unknown, and WHERE keeps only rows whose condition is true.
// As in Jet, BETWEEN does not mind the order of its bounds, and text compares
// without regard to letter case in every condition and join (compare.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/sql/ast.h"
#include "data/sql/row_set.h"
#include "data/table_source.h"

namespace porutomu::data::sql {

struct ResultColumn {
    // The field's name in the result: its own name, or "table.field" when
    // another table of the statement gives a field of the same name.
    std::string name;
    std::string table;  // the table, as the database spells it
    std::string field;  // the field, as the database spells it
    ValueType type = ValueType::Null;
};

struct QueryPlan;

class Query {
public:
    // Parses and prepares. Errors: Syntax, and NotFound or Semantic for a
    // table or field that does not exist, an ambiguous field name, or values
    // that cannot be compared; every reason starts with "character N:".
    // `source` is not owned and must outlive the query.
    static Result<Query> prepare(std::string_view sql, const TableSource& source);
    static Result<Query> prepare(const Statement& statement, const TableSource& source);

    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;
    ~Query();

    const std::vector<ResultColumn>& columns() const;

    // Hands every result row to `sink`, in order; `sink` returns false to stop.
    // The row passed is valid only during the call. Errors: those of the
    // source (a damaged file), and Semantic for values that turn out not to
    // compare (a field whose type the source did not declare).
    Status run(const std::function<bool(const std::vector<Value>&)>& sink) const;

    // All result rows, held compactly.
    Result<RowSet> collect() const;

private:
    explicit Query(std::unique_ptr<QueryPlan> plan);
    std::unique_ptr<QueryPlan> m_plan;
};

}  // namespace porutomu::data::sql
