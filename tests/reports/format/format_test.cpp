// General forms of every value type and the date display formats.
#include <gtest/gtest.h>

#include <cmath>

#include "data/datetime.h"
#include "reports/format/format.h"
#include "reports/model/definitions.h"

namespace porutomu::reports {
namespace {

using data::Value;

// Turns a civil date and time into the double that Value::dateTime and formatDate take. The day
// 1899-12-30 is the one the general form shows as a time with no date.
double date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return data::jetDateFromCivil(y, m, d, hh, mm, ss);
}

struct GeneralCase {
    const char* what;
    Value value;
    const char* expected;
};

// Currency is scaled by 10000: 30000 shows as "3", 125000 as "12.5" and -1 as "-0.0001". Doubles
// show at most 15 significant digits (1/3 gives fifteen 3s), with no grouping, and use E notation
// when large. Binary shows nothing.
TEST(Format, GeneralFormOfEachType)
{
    const GeneralCase cases[] = {
        {"null", Value::null(), ""},
        {"empty text", Value::text(""), ""},
        {"text as it is", Value::text(" 東京都 1-2 "), " 東京都 1-2 "},
        {"byte", Value::byte(255), "255"},
        {"integer", Value::integer(-32768), "-32768"},
        {"long", Value::longInt(123456789), "123456789"},
        {"currency whole", Value::currency(30000), "3"},
        {"currency trailing zeros dropped", Value::currency(125000), "12.5"},
        {"currency four decimals", Value::currency(-1), "-0.0001"},
        {"currency large, no separators", Value::currency(123456789012345), "12345678901.2345"},
        {"currency zero", Value::currency(0), "0"},
        {"double", Value::dbl(0.1), "0.1"},
        {"double 15 digits", Value::dbl(1.0 / 3.0), "0.333333333333333"},
        {"double no grouping", Value::dbl(1234567.5), "1234567.5"},
        {"double huge", Value::dbl(1e20), "1E+20"},
        {"double negative zero", Value::dbl(-0.0), "0"},
        {"single as typed", Value::single(0.1f), "0.1"},
        {"single", Value::single(3.25f), "3.25"},
        {"true", Value::boolean(true), "True"},
        {"false", Value::boolean(false), "False"},
        {"binary", Value::binary("\x01\x02"), ""},
        {"date", Value::dateTime(date(1999, 9, 5)), "1999/09/05"},
        {"date 2000-01-09", Value::dateTime(date(2000, 1, 9)), "2000/01/09"},
        {"date with time", Value::dateTime(date(1999, 9, 5, 9, 5, 0)), "1999/09/05 9:05:00"},
        {"time alone", Value::dateTime(date(1899, 12, 30, 9, 5, 0)), "9:05:00"},
        {"afternoon", Value::dateTime(date(1899, 12, 30, 23, 59, 59)), "23:59:59"},
        {"before 1899", Value::dateTime(date(1850, 2, 3)), "1850/02/03"},
        {"date out of range", Value::dateTime(std::nan("")), ""},
        {"numeric", Value::numeric("-12.345"), "-12.345"},
    };
    // Each failure is labelled with the case's description.
    for (const auto& c : cases)
        EXPECT_EQ(generalForm(c.value), c.expected) << c.what;
}

struct DateCase {
    const char* format;
    double date;
    const char* expected;
};

// Here m right after h means minutes, and n is always minutes. A lone y is the day of the year:
// 2000-03-01 is 31 + 29 + 1 = 61. A backslash makes the next character literal, a quoted run is
// literal, and an unterminated quote makes the rest literal. An empty format gives an empty
// string.
TEST(Format, DateFormats)
{
    // Held in a named string so the c_str() pointers in the case array stay valid for the whole
    // test.
    const std::string longDate(kLongJapaneseDate);
    const DateCase cases[] = {
        {longDate.c_str(), date(1999, 9, 5), " 1999年 9月 5日 日曜日"},
        {longDate.c_str(), date(2000, 1, 9), " 2000年 1月 9日 日曜日"},
        {longDate.c_str(), date(2026, 12, 31, 23, 0, 0), " 2026年 12月 31日 木曜日"},
        {"yyyy/mm/dd", date(2000, 1, 9), "2000/01/09"},
        {"yy/m/d", date(2005, 3, 7), "05/3/7"},
        {"YYYY-MM-DD", date(2005, 3, 7), "2005-03-07"},
        {"y", date(2000, 3, 1), "61"},  // day of the year, leap year
        {"ddd", date(1999, 9, 6), "月"},
        {"dddd", date(1999, 9, 11), "土曜日"},
        {"mmm", date(1999, 9, 5), "9"},
        {"mmmm", date(1999, 9, 5), "9月"},
        {"ddddd", date(1999, 9, 5), "1999/09/05"},
        {"dddddd", date(1999, 9, 5), "1999年9月5日"},
        {"h:mm:ss", date(1999, 9, 5, 9, 5, 7), "9:05:07"},  // m after h: minutes
        {"hh:nn:s", date(1999, 9, 5, 9, 5, 7), "09:05:7"},
        {"m/d h:m", date(1999, 9, 5, 14, 3, 0), "9/5 14:3"},
        {"\\d\\a\\y d", date(1999, 9, 5), "day 5"},
        {"\\年yyyy", date(1999, 9, 5), "年1999"},
        {"\"yyyy\" yyyy", date(1999, 9, 5), "yyyy 1999"},
        {"\"open yyyy", date(1999, 9, 5), "open yyyy"},  // unterminated quote: rest is text
        {"yyyy年", date(1999, 9, 5), "1999年"},
        {"", date(1999, 9, 5), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDate(c.date, c.format), c.expected) << c.format;
}

// An empty format string falls back to the general form. A date format leaves numbers, text and
// null as their general forms.
TEST(Format, DisplayFormatAppliesToDatesOnly)
{
    const DisplayFormat longDate{std::string(kLongJapaneseDate), 1041};
    const DisplayFormat general{"", 1041};
    const Value sunday = Value::dateTime(date(1999, 9, 5));
    EXPECT_EQ(formatValue(sunday, longDate), " 1999年 9月 5日 日曜日");
    EXPECT_EQ(formatValue(sunday, general), "1999/09/05");
    // Values that are not dates show in their general form.
    EXPECT_EQ(formatValue(Value::longInt(42), longDate), "42");
    EXPECT_EQ(formatValue(Value::text("未定"), longDate), "未定");
    EXPECT_EQ(formatValue(Value::null(), longDate), "");
}

}  // namespace
}  // namespace porutomu::reports
