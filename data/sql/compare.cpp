#include "data/sql/compare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "data/sql/like.h"
#include "data/utf8.h"

namespace porutomu::data::sql {
namespace {

// Latin Extended-A pairs a capital with the small letter after it, in runs
// that start on an even code point or, in two runs, on an odd one.
bool isExtendedACapital(char32_t c)
{
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c % 2 == 0;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1;
    return false;
}

bool isExtendedASmall(char32_t c) { return c >= 0x100 && c <= 0x17F && isExtendedACapital(c - 1); }

// Whether a character starting with this byte may fold: the UTF-8 lead
// bytes of U+00C0-U+017F, Greek capitals, Cyrillic capitals and the
// full-width Latin block. Text of other scripts (kana and kanji above all)
// is copied byte for byte without decoding.
bool mayFold(unsigned char lead)
{
    return lead == 0xC3 || lead == 0xC4 || lead == 0xC5 || lead == 0xCE || lead == 0xD0 || lead == 0xEF;
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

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
    case ValueType::BigInt:
        // Exact while the count of 1/10000 fits; beyond that, as a Double.
        if (v.asInt() >= INT64_MIN / 10000 && v.asInt() <= INT64_MAX / 10000) {
            n.scaled = v.asInt() * 10000;
        } else {
            n.exact = false;
            n.approx = static_cast<double>(v.asInt());
        }
        return n;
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

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) ||                     // À-Þ but ×
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||                  // Greek Α-Ϋ
        (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))  // Cyrillic А-Я, full-width Ａ-Ｚ
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)  // Cyrillic Ѐ-Џ
        return c + 0x50;
    if (c == 0x178)  // Ÿ, whose small letter sits in Latin-1
        return 0xFF;
    if (isExtendedACapital(c))
        return c + 1;
    return c;
}

char32_t capitalOf(char32_t c)
{
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') ? c - 0x20 : c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A))
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if (c == 0xFF)
        return 0x178;
    if (isExtendedASmall(c))
        return c - 1;
    return c;
}

std::string foldText(std::string_view utf8)
{
    std::string out;
    foldTextInto(utf8, out);
    return out;
}

void foldTextInto(std::string_view utf8, std::string& out)
{
    out.clear();
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80 || !mayFold(b)) {  // without decoding
            out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b));
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t c = nextCodePoint(utf8, i);
        const char32_t folded = foldCase(c);
        if (folded == c)
            out.append(utf8.substr(start, i - start));  // also keeps an invalid byte as it was
        else
            appendUtf8(folded, out);
    }
}

int compareText(std::string_view a, std::string_view b)
{
    // Equal bytes compare equal: start at the character holding the first
    // difference, in both texts. Every byte that is not a continuation byte
    // starts a character as the decoder reads the text, so starting at one
    // within the shared bytes keeps the two in step.
    std::size_t same = 0;
    const std::size_t shorter = std::min(a.size(), b.size());
    while (same < shorter && a[same] == b[same])
        ++same;
    auto continuesAt = [](std::string_view t, std::size_t k) {
        return k < t.size() && isContinuation(static_cast<unsigned char>(t[k]));
    };
    while (same > 0 && (continuesAt(a, same) || continuesAt(b, same)))
        --same;
    std::size_t i = same, j = same;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        char32_t cx = 0, cy = 0;
        if (x < 0x80 && y < 0x80) {  // the common case, without decoding
            cx = foldCase(x);
            cy = foldCase(y);
            ++i;
            ++j;
        } else {
            cx = foldCase(nextCodePoint(a, i));
            cy = foldCase(nextCodePoint(b, j));
        }
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

TypeClass typeClass(ValueType type)
{
    switch (type) {
    case ValueType::Null: return TypeClass::Unknown;
    case ValueType::Boolean:
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long:
    case ValueType::BigInt:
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
    case TypeClass::Text: return compareText(a.bytes(), b.bytes());
    case TypeClass::Bytes: {
        const int c = a.bytes().compare(b.bytes());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TypeClass::Unknown: break;
    }
    return std::nullopt;
}

}  // namespace porutomu::data::sql
