/*
 * Encodes rows into one byte buffer, each value a type-tag byte followed by a fixed-size payload,
 * or, for text, binary, GUID and numeric values, a length and the raw bytes. append writes a row
 * and records where it starts; row decodes a whole row in order, and value skips the earlier
 * columns to reach one. skip and decode must read exactly the sizes append writes, or every later
 * value in the row is misread.
 */
#include "data/sql/row_set.h"

#include <cstring>

namespace porutomu::data::sql {
namespace {

// Copies the value's bytes in host order; memcpy places them at any position in the buffer without
// regard to alignment.
template <typename T>
void put(std::string& out, T v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

template <typename T>
T get(const char*& p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
}

// Seven bits per byte, lowest first, with the high bit set while more bytes follow; for example,
// 300 becomes 0xAC then 0x02.
void putLength(std::string& out, std::size_t n)
{
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

// Reverses putLength: 0xAC then 0x02 gives 0x2C | (2 << 7) = 300.
std::size_t getLength(const char*& p)
{
    std::size_t n = 0;
    int shift = 0;
    while (true) {
        const auto b = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return n;
        shift += 7;
    }
}

}  // namespace

void RowSet::append(const std::vector<Value>& row)
{
    m_offsets.push_back(m_data.size());
    for (std::size_t c = 0; c < m_columnCount; ++c) {
        // Columns missing from a short row are stored as Null; values past columnCount are
        // ignored.
        const Value& v = c < row.size() ? row[c] : Value();
        m_data.push_back(static_cast<char>(v.type()));
        switch (v.type()) {
        case ValueType::Null: break;
        case ValueType::Boolean:
        case ValueType::Byte: m_data.push_back(static_cast<char>(v.asInt())); break;
        case ValueType::Integer: put(m_data, static_cast<std::int16_t>(v.asInt())); break;
        case ValueType::Long: put(m_data, static_cast<std::int32_t>(v.asInt())); break;
        // Currency is stored as its scaled integer, and decode rebuilds it from that integer.
        case ValueType::Currency: put(m_data, v.currencyScaled()); break;
        case ValueType::BigInt: put(m_data, v.asInt()); break;
        case ValueType::Single: put(m_data, v.asSingle()); break;
        case ValueType::Double:
        case ValueType::DateTime: put(m_data, v.asDouble()); break;
        case ValueType::Text:
        case ValueType::Binary:
        case ValueType::Guid:
        case ValueType::Numeric:
            putLength(m_data, v.bytes().size());
            m_data += v.bytes();
            break;
        }
    }
}

// Advances past one encoded value without building it, using the same sizes as append;
// variable-length types read their length first.
const char* RowSet::skip(const char* p) const
{
    const auto type = static_cast<ValueType>(*p++);
    switch (type) {
    case ValueType::Null: return p;
    case ValueType::Boolean:
    case ValueType::Byte: return p + 1;
    case ValueType::Integer: return p + 2;
    case ValueType::Long:
    case ValueType::Single: return p + 4;
    case ValueType::Currency:
    case ValueType::BigInt:
    case ValueType::Double:
    case ValueType::DateTime: return p + 8;
    default: {
        const std::size_t n = getLength(p);
        return p + n;
    }
    }
}

// Builds the Value at p and moves p past it, ready for the next column.
Value RowSet::decode(const char*& p) const
{
    const auto type = static_cast<ValueType>(*p++);
    switch (type) {
    case ValueType::Null: return {};
    case ValueType::Boolean: return Value::boolean(*p++ != 0);
    case ValueType::Byte: return Value::byte(static_cast<std::uint8_t>(*p++));
    case ValueType::Integer: return Value::integer(get<std::int16_t>(p));
    case ValueType::Long: return Value::longInt(get<std::int32_t>(p));
    case ValueType::Currency: return Value::currency(get<std::int64_t>(p));
    case ValueType::BigInt: return Value::bigInt(get<std::int64_t>(p));
    case ValueType::Single: return Value::single(get<float>(p));
    case ValueType::Double: return Value::dbl(get<double>(p));
    case ValueType::DateTime: return Value::dateTime(get<double>(p));
    case ValueType::Text:
    case ValueType::Binary:
    case ValueType::Guid:
    case ValueType::Numeric: {
        const std::size_t n = getLength(p);
        std::string bytes(p, n);
        p += n;
        if (type == ValueType::Text)
            return Value::text(std::move(bytes));
        if (type == ValueType::Binary)
            return Value::binary(std::move(bytes));
        if (type == ValueType::Guid)
            return Value::guid(std::move(bytes));
        return Value::numeric(std::move(bytes));
    }
    }
    return {};
}

void RowSet::row(std::size_t index, std::vector<Value>& out) const
{
    out.resize(m_columnCount);
    // index must be below size(); the row's values are decoded one after another from its start.
    const char* p = m_data.data() + m_offsets[index];
    for (std::size_t c = 0; c < m_columnCount; ++c)
        out[c] = decode(p);
}

Value RowSet::value(std::size_t index, std::size_t column) const
{
    // Reaching column c means skipping c values first, so later columns cost more.
    const char* p = m_data.data() + m_offsets[index];
    for (std::size_t c = 0; c < column; ++c)
        p = skip(p);
    return decode(p);
}

}  // namespace porutomu::data::sql
