/*
 * Places each top-level AND part of a bound WHERE condition into the plan's per-table lists, at
 * the highest-numbered table the part reads. A part that reads one table becomes that table's
 * filter. A column equality between two tables, both exact numbers or both text, becomes that
 * level's hash key if it has none yet. Every other part goes to the level's condition list.
 */
#include "data/sql/planning.h"

namespace porutomu::data::sql {
namespace {

bool isExactKeyType(ValueType t)
{
    return t == ValueType::Boolean || t == ValueType::Byte || t == ValueType::Integer || t == ValueType::Long ||
        t == ValueType::Currency;
}

// Index of the highest set bit, or 0 for an empty mask; for example, 0b0101 gives 2.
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
        // True when at most one bit is set, so a part that reads no table also counts and lands in
        // filters[0].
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
            // Only the first qualifying equality at a level becomes its key; later ones, and mixed
            // pairs such as Long with Text, stay as level conditions.
            if (!plan.hashKeys[level] && (exact || text)) {
                plan.hashKeys[level] = HashKey{inner.column, outer.table, outer.column, text};
                continue;
            }
        }
        plan.levelConds[level].push_back(std::move(c));
    }
}

}  // namespace

void planConditions(std::optional<Bound> where, QueryPlan& plan)
{
    const std::size_t n = plan.tables.size();
    plan.filters.resize(n);
    plan.levelConds.resize(n);
    plan.hashKeys.resize(n);
    if (where)
        placeConditions(std::move(*where), plan);
}

}  // namespace porutomu::data::sql
