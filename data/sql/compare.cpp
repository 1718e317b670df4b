#include "data/sql/compare.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace porutomu::data::sql {
namespace {

// A number as either an exact count of 1/10000 or a double.
struct Number {
    bool exact = true;
    std::int64_t scaled = 0;  // exact: value × 10000
    double approx = 0;        // otherwise
};

std::optional<Number> numberOf(const Value& v)
{
    Number n;
    switch (v.type()) {
    case ValueType::Boolean: n.scaled = v.asBool() ? -10000 : 0; return n;
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long: n.scaled = v.asInt() * 10000; return n;
    case ValueType::Currency: n.scaled = v.currencyScaled(); return n;
    case ValueType::Single:
    case ValueType::Double:
    case ValueType::DateTime:
        n.exact = false;
        n.approx = v.asDouble();
        return n;
    case ValueType::Numeric: {
        const std::string& s = v.bytes();
        double d = 0;
        if (std::from_chars(s.data(), s.data() + s.size(), d).ec != std::errc())
            return std::nullopt;
        n.exact = false;
        n.approx = d;
        return n;
    }
    default: return std::nullopt;
    }
}

template <typename T>
int order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::optional<int> compareNumbers(const Number& a, const Number& b)
{
    if (a.exact && b.exact)
        return order(a.scaled, b.scaled);
    // Against a Double the exact side becomes the nearest Double, as Jet
    // widens Currency to Double: the literal 0.1 then equals a stored 0.1,
    // and a whole number (1) still compares exactly with 1.5.
    const double x = a.exact ? static_cast<double>(a.scaled) / 10000.0 : a.approx;
    const double y = b.exact ? static_cast<double>(b.scaled) / 10000.0 : b.approx;
    if (std::isnan(x) || std::isnan(y))
        return std::nullopt;
    return order(x, y);
}

}  // namespace

TypeClass typeClass(ValueType type)
{
    switch (type) {
    case ValueType::Null: return TypeClass::Unknown;
    case ValueType::Boolean:
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long:
    case ValueType::Currency:
    case ValueType::Single:
    case ValueType::Double:
    case ValueType::DateTime:
    case ValueType::Numeric: return TypeClass::Number;
    case ValueType::Text: return TypeClass::Text;
    case ValueType::Binary:
    case ValueType::Guid: return TypeClass::Bytes;
    }
    return TypeClass::Unknown;
}

bool comparable(ValueType a, ValueType b)
{
    const TypeClass x = typeClass(a), y = typeClass(b);
    return x == TypeClass::Unknown || y == TypeClass::Unknown || x == y;
}

std::optional<int> compareValues(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    const TypeClass ca = typeClass(a.type()), cb = typeClass(b.type());
    if (ca != cb)
        return std::nullopt;
    switch (ca) {
    case TypeClass::Number: {
        // The common case, two whole numbers, without the general path.
        if (a.isIntegral() && b.isIntegral() && a.type() != ValueType::Currency && b.type() != ValueType::Currency &&
            a.type() != ValueType::Boolean && b.type() != ValueType::Boolean)
            return order(a.asInt(), b.asInt());
        auto x = numberOf(a), y = numberOf(b);
        if (!x || !y)
            return std::nullopt;
        return compareNumbers(*x, *y);
    }
    case TypeClass::Text:
    case TypeClass::Bytes: {
        const int c = a.bytes().compare(b.bytes());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TypeClass::Unknown: break;
    }
    return std::nullopt;
}

}  // namespace porutomu::data::sql
