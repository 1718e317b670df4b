/*
 * Implements the parts of Value that are not inline: type names, the integral test, equality and
 * text renderings. Equality first compares the types and then only the storage member that the
 * type uses. Currency text is built from the exact scaled count rather than from a double, and
 * floating values are rendered as the shortest text that reads back the same.
 */
#include "data/value.h"

#include <array>
#include <charconv>
#include <cmath>

namespace porutomu::data {

const char* valueTypeName(ValueType type)
{
    switch (type) {
    case ValueType::Null: return "Null";
    case ValueType::Boolean: return "Boolean";
    case ValueType::Byte: return "Byte";
    case ValueType::Integer: return "Integer";
    case ValueType::Long: return "Long";
    case ValueType::Currency: return "Currency";
    case ValueType::Single: return "Single";
    case ValueType::Double: return "Double";
    case ValueType::DateTime: return "DateTime";
    case ValueType::Text: return "Text";
    case ValueType::Binary: return "Binary";
    case ValueType::Guid: return "Guid";
    case ValueType::Numeric: return "Numeric";
    case ValueType::BigInt: return "BigInt";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

bool Value::isIntegral() const
{
    switch (m_type) {
    case ValueType::Boolean:
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long:
    case ValueType::BigInt: return true;
    default: return false;
    }
}

bool operator==(const Value& a, const Value& b)
{
    // Values of different types are never equal, so Long 1 and Integer 1 compare unequal.
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case ValueType::Null: return true;
    case ValueType::Single:
    case ValueType::Double:
    case ValueType::DateTime:
        // Bitwise-equal or both the same number; NaN equals NaN here, which
        // is what a round-trip comparison wants.
        return a.m_float == b.m_float || (std::isnan(a.m_float) && std::isnan(b.m_float));
    case ValueType::Text:
    case ValueType::Binary:
    case ValueType::Guid:
    // Byte-for-byte comparison; Numeric compares its canonical text, so equal decimals must share
    // one spelling.
    case ValueType::Numeric: return a.m_bytes == b.m_bytes;
    // Boolean, Byte, Integer, Long, BigInt and Currency all compare their integer member.
    default: return a.m_int == b.m_int;
    }
}

// Writes the integer part with to_chars and then exactly four fractional digits. For -125000 the
// magnitude is 125000, giving "12", then "." and "5000", so "-12.5000". For 5 it gives "0.0005".
// The longest output, for INT64_MIN, is 21 bytes, within kCurrencyFixed4Room.
char* writeCurrencyFixed4(std::int64_t scaled, char* out)
{
    const bool negative = scaled < 0;
    // Work in unsigned so that INT64_MIN does not overflow on negation.
    const std::uint64_t magnitude =
        negative ? (~static_cast<std::uint64_t>(scaled) + 1) : static_cast<std::uint64_t>(scaled);
    if (negative)
        *out++ = '-';
    out = std::to_chars(out, out + 20, magnitude / 10000).ptr;
    *out++ = '.';
    std::uint64_t frac = magnitude % 10000;
    // Digits are filled from the right, so leading zeros of the fraction stay, for example 5
    // becoming "0005".
    for (int i = 3; i >= 0; --i, frac /= 10)
        out[i] = static_cast<char>('0' + frac % 10);
    return out + 4;
}

std::string currencyToFixed4(std::int64_t scaled)
{
    char buf[kCurrencyFixed4Room];
    return std::string(buf, writeCurrencyFixed4(scaled, buf));
}

// to_chars without a format or precision yields the shortest text that reads back to the same
// value; 64 bytes is more than any double needs.
std::string shortestDouble(double v)
{
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), res.ptr);
}

std::string shortestSingle(float v)
{
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), res.ptr);
}

// DateTime shows the raw day count between "#" marks. Text is quoted with no escaping. Binary and
// Guid show only their length.
std::string describe(const Value& v)
{
    switch (v.type()) {
    case ValueType::Null: return "NULL";
    case ValueType::Boolean: return v.asBool() ? "True" : "False";
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long:
    case ValueType::BigInt: return std::to_string(v.asInt());
    case ValueType::Currency: return currencyToFixed4(v.currencyScaled());
    case ValueType::Single: return shortestSingle(v.asSingle());
    case ValueType::Double: return shortestDouble(v.asDouble());
    case ValueType::DateTime: return "#" + shortestDouble(v.dateDays()) + "#";
    case ValueType::Text: return "'" + v.bytes() + "'";
    case ValueType::Numeric: return v.bytes();
    case ValueType::Binary:
    case ValueType::Guid: return "<" + std::to_string(v.bytes().size()) + " bytes>";
    }
    return "?";
}

}  // namespace porutomu::data
