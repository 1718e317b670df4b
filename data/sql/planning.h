// Planning: each part of a WHERE condition placed at the first table where
// it can be answered, and a hash join chosen where an equality allows.
#pragma once

#include <optional>

#include "data/sql/query_plan.h"

namespace porutomu::data::sql {

// Sizes the plan's per-table lists and places the condition's AND parts:
// a part on one table filters that table as it is read; an equality of a
// later table's field with an earlier one's becomes that table's hash key
// (its first such); the rest are tested once the tables they need are there.
void planConditions(std::optional<Bound> where, QueryPlan& plan);

}  // namespace porutomu::data::sql
