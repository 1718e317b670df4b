// Evaluation: a bound condition's truth over the current row of each table,
// in three-valued logic.
#pragma once

#include <cstdint>
#include <vector>

#include "data/error.h"
#include "data/sql/query_plan.h"

namespace porutomu::data::sql {

struct Context {
    const std::vector<Value>* rows[kMaxTables] = {};
    Status error;  // the first error met while evaluating
};

// The key an exact number (or a Boolean) joins by: Currency's scaled integer.
std::int64_t exactKey(const Value& v);

Tri truth(const Bound& b, Context& ctx);

// True when every condition is true (not unknown) for the current rows.
bool allTrue(const std::vector<Bound>& conds, Context& ctx);

}  // namespace porutomu::data::sql
