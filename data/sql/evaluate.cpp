/*
 * Evaluates bound conditions against one set of rows, with one row per FROM table in ctx.rows. It
 * uses three-valued logic, in which NULL makes a comparison Unknown. truth dispatches on the node
 * kind, valueOf supplies operand values (evaluating nested conditions into a caller's scratch
 * value), and comparisons go through compareValues. A type clash found only at run time gives
 * Unknown and may write a Semantic error to ctx.error. allTrue applies a list of conditions to the
 * current rows.
 */
#include "data/sql/evaluate.h"

#include "data/ascii.h"
#include "data/sql/compare.h"
#include "data/sql/lexer.h"
#include "data/sql/like.h"

namespace porutomu::data::sql {
namespace {

Tri notTri(Tri t) { return t == Tri::Unknown ? t : (t == Tri::True ? Tri::False : Tri::True); }

// The returned reference is to the literal, to the field in the current row, or to scratch. It
// lives only as long as scratch, so each operand needs its own.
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

// Gives LIKE a text form of a value that is not text. Long 42 becomes "42", Currency goes through
// currencyToFixed4, Single and Double through shortestDouble, and Boolean and everything else
// through describe.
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

}  // namespace

// A key in units of 1/10000 on which whole numbers, Currency and Boolean agree. Long 3 and
// Currency 3 both give 30000, and True gives -10000 because a Boolean counts as -1.
std::int64_t exactKey(const Value& v)
{
    if (v.type() == ValueType::Currency)
        return v.currencyScaled();
    if (v.type() == ValueType::Boolean)
        return v.asBool() ? -10000 : 0;
    return v.asInt() * 10000;
}

Tri truth(const Bound& b, Context& ctx)
{
    // Three scratch values let BETWEEN's three operands keep separate storage when any of them is
    // a nested condition.
    Value s1, s2, s3;
    switch (b.kind) {
    case Expr::Kind::Literal:
    case Expr::Kind::Column: {
        const Value& v = valueOf(b, ctx, s1);
        if (v.isNull())
            return Tri::Unknown;
        // A plain value used as a condition is True when nonzero and False when zero, so a Boolean
        // True (-1) counts as True. Text does not compare with a number and is an error.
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
        // With boundsInOrder, order stays 0 and lo is the low bound. Otherwise the bounds are
        // ordered per row: 5 BETWEEN 10 AND 1 takes low 1 and high 10 and gives True.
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
        // Never Unknown, since a NULL operand is exactly what this tests.
        const bool isNull = valueOf(b.args[0], ctx, s1).isNull();
        return (isNull != b.negated) ? Tri::True : Tri::False;
    }
    case Expr::Kind::Like: {
        const Value& v = valueOf(b.args[0], ctx, s1);
        const Value& p = valueOf(b.args[1], ctx, s2);
        if (v.isNull() || p.isNull())
            return Tri::Unknown;
        bool m = false;
        // own holds the converted text so that the view below stays valid; text values are viewed
        // in place without a copy.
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
        // Any False ends the loop; otherwise a single Unknown makes the whole result Unknown. Or
        // mirrors this with True.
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
    // Unknown rejects a row just as False does.
    for (const auto& c : conds)
        if (truth(c, ctx) != Tri::True)
            return false;
    return true;
}

}  // namespace porutomu::data::sql
