// Binding: a statement's names looked up in the source, its select list and
// condition typed and checked.
#pragma once

#include <optional>

#include "data/error.h"
#include "data/sql/query_plan.h"

namespace porutomu::data::sql {

// Fills the plan's tables, columns and outputs from the statement, and
// gives its WHERE condition bound (none when it has none). Errors: NotFound
// or Semantic, every reason starting with "character N:".
Result<std::optional<Bound>> bindStatement(const Statement& statement, const TableSource& source, QueryPlan& plan);

}  // namespace porutomu::data::sql
