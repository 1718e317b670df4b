/*
 * Turns a field value into the text a report shows. generalForm picks a form by value type, and
 * formatValue applies a format string to dates only. formatDate scans the format once from left to
 * right, turning each run of y, m, d, h, n or s into a date part and copying everything else.
 * shownText then makes every line break a line feed.
 */
#include "reports/format/format.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "data/datetime.h"

namespace porutomu::reports {
namespace {

// %02lld pads to two digits but never cuts: 5 gives "05", 123 gives "123".
std::string twoDigits(std::int64_t n)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(n));
    return buf;
}

std::string fourDigits(std::int64_t n)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(n));
    return buf;
}

// Trailing zeros are dropped, then a bare point: 12.5000 becomes 12.5 and 3.0000 becomes 3.
std::string currencyGeneral(std::int64_t scaled)
{
    std::string s = data::currencyToFixed4(scaled);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// %G uses fixed or exponent notation by magnitude and drops trailing zeros: 0.1 gives "0.1", 1e20
// gives "1E+20". Negative zero prints as "-0" and is shown as "0".
std::string floatGeneral(double v, int digits)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", digits, v);
    std::string s = buf;
    if (s == "-0")
        s = "0";
    return s;
}

std::string shortDate(const data::CivilDateTime& c)
{
    return fourDigits(c.year) + "/" + twoDigits(c.month) + "/" + twoDigits(c.day);
}

std::string longTime(const data::CivilDateTime& c)
{
    return std::to_string(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
}

// A date that cannot be converted shows as empty; a value with no date part shows only the time.
std::string dateGeneral(double days)
{
    auto c = data::civilFromJetDate(days);
    if (!c)
        return {};
    if (!c->hasDate())
        return longTime(*c);
    if (!c->hasTime())
        return shortDate(*c);
    return shortDate(*c) + " " + longTime(*c);
}

// Any length other than 16 bytes gives an empty string. The first three groups are read in reverse
// byte order: bytes 00 01 … 0F print as {03020100-0504-0706-0809-0A0B0C0D0E0F}.
std::string guidGeneral(const std::string& b)
{
    if (b.size() != 16)
        return {};
    // Data1..Data3 are little-endian, Data4 is bytes in order.
    constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string s = "{";
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += '-';
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(b[static_cast<std::size_t>(order[i])]));
        s += hex;
    }
    return s + "}";
}

// Indexed by c.weekday, with Sunday at 0.
constexpr std::array<const char*, 7> kWeekdayLong = {"日曜日", "月曜日", "火曜日", "水曜日",
                                                     "木曜日", "金曜日", "土曜日"};
constexpr std::array<const char*, 7> kWeekdayShort = {"日", "月", "火", "水", "木", "金", "土"};
constexpr std::array<const char*, 7> kWeekdayLongEn = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthLongEn = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

// Any other locale gets the English names.
bool isJapanese(int locale) { return locale == 1041; }

int dayOfYear(const data::CivilDateTime& c)
{
    // Days before each month in a common year. In a leap year one day is added from March on: 1
    // March 2024 is 59 + 1 + 1 = 61.
    static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    return before[c.month - 1] + c.day + (leap && c.month > 2 ? 1 : 0);
}

// ASCII letters only, so the bytes of UTF-8 characters never change.
char lower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

}  // namespace

std::string generalForm(const data::Value& v)
{
    using data::ValueType;
    switch (v.type()) {
    case ValueType::Null:
    case ValueType::Binary: return {};
    case ValueType::Boolean: return v.asBool() ? "True" : "False";
    case ValueType::Byte:
    case ValueType::Integer:
    case ValueType::Long:
    case ValueType::BigInt: return std::to_string(v.asInt());
    case ValueType::Currency: return currencyGeneral(v.currencyScaled());
    case ValueType::Single: return floatGeneral(static_cast<double>(v.asSingle()), 7);
    case ValueType::Double: return floatGeneral(v.asDouble(), 15);
    case ValueType::DateTime: return dateGeneral(v.dateDays());
    case ValueType::Text:
    case ValueType::Numeric: return v.bytes();
    case ValueType::Guid: return guidGeneral(v.bytes());
    }
    return {};
}

// The format is ignored for every value that is not a date.
std::string formatValue(const data::Value& v, const DisplayFormat& format)
{
    if (format.format.empty() || v.type() != data::ValueType::DateTime)
        return generalForm(v);
    return formatDate(v.dateDays(), format.format, format.locale);
}

// Example: "yyyy/mm/dd hh:nn" on 5 March 2024 at 14:07 gives "2024/03/05 14:07".
std::string formatDate(double jetDays, std::string_view f, int locale)
{
    auto civil = data::civilFromJetDate(jetDays);
    if (!civil)
        return {};
    const data::CivilDateTime& c = *civil;
    const bool ja = isJapanese(locale);
    std::string out;
    // Literals and quoted text skip the update at the end of the loop, so in "h:m" the colon keeps
    // the flag and m still means minutes.
    bool lastWasHour = false;

    std::size_t i = 0;
    while (i < f.size()) {
        const char ch = f[i];
        // A quote with no closing quote copies the rest of the format.
        if (ch == '"') {
            const std::size_t end = f.find('"', i + 1);
            const std::size_t stop = end == std::string_view::npos ? f.size() : end;
            out.append(f.substr(i + 1, stop - i - 1));
            i = end == std::string_view::npos ? f.size() : end + 1;
            continue;
        }
        if (ch == '\\') {
            if (i + 1 < f.size()) {
                // Copy one whole UTF-8 character.
                std::size_t len = 1;
                // Continuation bytes have the form 10xxxxxx, and they are counted into the escaped
                // character. A backslash at the very end is dropped.
                while (i + 1 + len < f.size() && (static_cast<unsigned char>(f[i + 1 + len]) & 0xC0) == 0x80)
                    ++len;
                out.append(f.substr(i + 1, len));
                i += 1 + len;
            } else {
                ++i;
            }
            continue;
        }
        const char k = lower(ch);
        if (k != 'y' && k != 'm' && k != 'd' && k != 'h' && k != 'n' && k != 's') {
            out += ch;
            ++i;
            continue;
        }
        // Runs ignore case: "Yy" is a run of two.
        std::size_t run = 1;
        while (i + run < f.size() && lower(f[i + run]) == k)
            ++run;
        i += run;

        switch (k) {
        case 'y':
            // Each group of four gives the full year, then two give yy, then one gives the day of
            // the year: "yyy" prints yy followed by the day of the year.
            for (; run >= 4; run -= 4)
                out += fourDigits(c.year);
            if (run >= 2) {
                // Adding 100 keeps the result between 0 and 99 for a negative year.
                out += twoDigits(((c.year % 100) + 100) % 100);
                run -= 2;
            }
            if (run == 1)
                out += std::to_string(dayOfYear(c));
            break;
        case 'm':
            // Only m or mm after an hour means minutes; mmm and longer still give the month.
            if (lastWasHour && run <= 2) {
                out += run == 1 ? std::to_string(c.minute) : twoDigits(c.minute);
            } else if (run == 1) {
                out += std::to_string(c.month);
            } else if (run == 2) {
                out += twoDigits(c.month);
            } else if (run == 3) {
                // Japanese abbreviated month names are the bare numbers.
                out += ja ? std::to_string(c.month) : std::string(kMonthLongEn[c.month - 1]).substr(0, 3);
            } else {
                out += ja ? std::to_string(c.month) + "月" : kMonthLongEn[c.month - 1];
            }
            break;
        case 'd':
            if (run == 1)
                out += std::to_string(c.day);
            else if (run == 2)
                out += twoDigits(c.day);
            else if (run == 3)
                out += ja ? kWeekdayShort[c.weekday] : std::string(kWeekdayLongEn[c.weekday]).substr(0, 3);
            else if (run == 4)
                out += ja ? kWeekdayLong[c.weekday] : kWeekdayLongEn[c.weekday];
            else if (run == 5)
                out += shortDate(c);
            else
                out += fourDigits(c.year) + "年" + std::to_string(c.month) + "月" + std::to_string(c.day) + "日";
            break;
        case 'h': out += run == 1 ? std::to_string(c.hour) : twoDigits(c.hour); break;
        case 'n': out += run == 1 ? std::to_string(c.minute) : twoDigits(c.minute); break;
        case 's': out += run == 1 ? std::to_string(c.second) : twoDigits(c.second); break;
        default: break;
        }
        // Only an h run sets the flag; any other run clears it.
        lastWasHour = k == 'h';
    }
    return out;
}

std::string normalizeLineBreaks(std::string text)
{
    // Text with no CR is returned unchanged. Otherwise "a\r\nb\rc" becomes "a\nb\nc".
    if (text.find('\r') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;  // CR LF is one break
    }
    return out;
}

std::string shownText(const data::Value& v, const DisplayFormat& format)
{
    return normalizeLineBreaks(formatValue(v, format));
}

}  // namespace porutomu::reports
