// A typed field value as the database stores it. Text is held as UTF-8,
// already converted from the file's code page; NULL is distinct from "".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace porutomu::data {

enum class ValueType : std::uint8_t {
    Null,
    Boolean,
    Byte,      // unsigned 8-bit
    Integer,   // signed 16-bit
    Long,      // signed 32-bit
    Currency,  // exact: signed 64-bit count of 1/10000
    Single,
    Double,
    DateTime,  // days since 1899-12-30 as a double, fraction = time of day
    Text,      // UTF-8
    Binary,    // raw bytes (Binary and OLE columns)
    Guid,      // 16 raw bytes
    Numeric,   // exact decimal, held as its canonical decimal text
    BigInt,    // signed 64-bit (Large Number, Access 2016 and later)
};

const char* valueTypeName(ValueType type);

class Value {
public:
    Value() = default;  // NULL

    static Value null() { return {}; }
    static Value boolean(bool v)
    {
        Value r(ValueType::Boolean);
        r.m_int = v ? 1 : 0;
        return r;
    }
    static Value byte(std::uint8_t v)
    {
        Value r(ValueType::Byte);
        r.m_int = v;
        return r;
    }
    static Value integer(std::int16_t v)
    {
        Value r(ValueType::Integer);
        r.m_int = v;
        return r;
    }
    static Value longInt(std::int32_t v)
    {
        Value r(ValueType::Long);
        r.m_int = v;
        return r;
    }
    static Value bigInt(std::int64_t v)
    {
        Value r(ValueType::BigInt);
        r.m_int = v;
        return r;
    }
    static Value currency(std::int64_t scaled)
    {
        Value r(ValueType::Currency);
        r.m_int = scaled;
        return r;
    }
    static Value single(float v)
    {
        Value r(ValueType::Single);
        r.m_float = v;
        return r;
    }
    static Value dbl(double v)
    {
        Value r(ValueType::Double);
        r.m_float = v;
        return r;
    }
    static Value dateTime(double days)
    {
        Value r(ValueType::DateTime);
        r.m_float = days;
        return r;
    }
    static Value text(std::string utf8)
    {
        Value r(ValueType::Text);
        r.m_bytes = std::move(utf8);
        return r;
    }
    static Value binary(std::string bytes)
    {
        Value r(ValueType::Binary);
        r.m_bytes = std::move(bytes);
        return r;
    }
    static Value guid(std::string bytes16)
    {
        Value r(ValueType::Guid);
        r.m_bytes = std::move(bytes16);
        return r;
    }
    static Value numeric(std::string decimalText)
    {
        Value r(ValueType::Numeric);
        r.m_bytes = std::move(decimalText);
        return r;
    }

    // Turns this value into an empty Text (or Binary) and returns its buffer
    // to fill. The buffer keeps its capacity, so a row reused from one read
    // to the next does not allocate again.
    std::string& resetAsText() { return resetBytes(ValueType::Text); }
    void setNull() { resetBytes(ValueType::Null); }
    std::string& resetAsBinary() { return resetBytes(ValueType::Binary); }

    ValueType type() const { return m_type; }
    bool isNull() const { return m_type == ValueType::Null; }

    // Integral types (Boolean, Byte, Integer, Long, BigInt, Currency's scaled count).
    std::int64_t asInt() const { return m_int; }
    bool asBool() const { return m_int != 0; }
    // Single, Double and DateTime. A Single is widened exactly.
    double asDouble() const { return m_float; }
    float asSingle() const { return static_cast<float>(m_float); }
    std::int64_t currencyScaled() const { return m_int; }
    double dateDays() const { return m_float; }
    // Text (UTF-8), Binary, Guid and Numeric payloads.
    const std::string& bytes() const { return m_bytes; }
    std::string_view text() const { return m_bytes; }

    bool isIntegral() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    explicit Value(ValueType t) : m_type(t) {}
    std::string& resetBytes(ValueType t)
    {
        m_type = t;
        m_bytes.clear();
        return m_bytes;
    }

    ValueType m_type = ValueType::Null;
    std::int64_t m_int = 0;
    double m_float = 0.0;
    std::string m_bytes;
};

// Currency scaled count as text with exactly four decimals: -12.5 -> "-12.5000".
std::string currencyToFixed4(std::int64_t scaled);
// The same written to `out`, which has kCurrencyFixed4Room bytes; returns its end.
constexpr std::size_t kCurrencyFixed4Room = 24;
char* writeCurrencyFixed4(std::int64_t scaled, char* out);

// Shortest text that reads back to the same double (or float).
std::string shortestDouble(double v);
std::string shortestSingle(float v);

// Debug rendering used by tests and the dump tool's diagnostics.
std::string describe(const Value& v);

}  // namespace porutomu::data
