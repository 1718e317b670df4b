// Running: the first table read in storage order, later tables read once,
// filtered and hashed, and every combination that passes handed on.
#pragma once

#include <functional>
#include <vector>

#include "data/error.h"
#include "data/sql/query_plan.h"

namespace porutomu::data::sql {

Status runPlan(const QueryPlan& plan, const std::function<bool(const std::vector<Value>&)>& sink);

}  // namespace porutomu::data::sql
