#include <gtest/gtest.h>

#include <limits>

#include "data/datetime.h"
#include "tools/export/csv.h"

using namespace porutomu;
using namespace porutomu::data;

TEST(DumpCsv, FieldForms)
{
    struct Case {
        Value value;
        const char* csv;
    } cases[] = {
        {Value::null(), ""},
        {Value::text(""), "\"\""},
        {Value::text("a\"b,c\r\nd"), "\"a\"\"b,c\r\nd\""},
        {Value::text("日本語①"), "\"日本語①\""},
        {Value::boolean(true), "1"},
        {Value::boolean(false), "0"},
        {Value::byte(255), "255"},
        {Value::integer(-32768), "-32768"},
        {Value::longInt(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
        {Value::currency(-12345), "-1.2345"},
        {Value::currency(10000), "1.0000"},
        {Value::single(1.1f), "1.1"},
        {Value::dbl(0.1), "0.1"},
        {Value::dbl(-0.0), "-0"},
        {Value::dateTime(jetDateFromCivil(1999, 9, 5)), "1999-09-05 00:00:00"},
        {Value::dateTime(jetDateFromCivil(2000, 1, 9, 9, 5, 7)), "2000-01-09 09:05:07"},
        // Half a second rounds up; the last second of 9999 stays in 9999.
        {Value::dateTime(jetDateFromCivil(2000, 1, 9, 12, 19, 48) + 0.5 / 86400), "2000-01-09 12:19:49"},
        {Value::dateTime(jetDateFromCivil(9999, 12, 31, 23, 59, 59) + 0.9 / 86400), "9999-12-31 23:59:59"},
        {Value::dateTime(1e300), "1e+300"},       // no calendar form: the raw day count
        {Value::dateTime(2958466.0), "2958466"},  // 10000-01-01 is outside Jet's calendar
        // No count to show as a number: the raw bits, never "nan" or "inf".
        {Value::dateTime(std::numeric_limits<double>::quiet_NaN()), "0x7FF8000000000000"},
        {Value::dateTime(-std::numeric_limits<double>::infinity()), "0xFFF0000000000000"},
        {Value::dateTime(std::numeric_limits<double>::infinity()), "0x7FF0000000000000"},
        {Value::binary(std::string("\x00\xAB\x10", 3)), "00AB10"},
        {Value::guid(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16)),
         "{04030201-0605-0807-090A-0B0C0D0E0F10}"},
        {Value::numeric("-12.50"), "-12.50"},
    };
    for (const auto& c : cases) {
        std::string out;
        tools::appendCsvField(c.value, out);
        EXPECT_EQ(out, c.csv) << describe(c.value);
    }
}

// Dates are written digit by digit; the calendar's own formatter is the
// reference, from the first day to the last it can write and past it.
TEST(DumpCsv, DatesMatchTheCalendarFormatter)
{
    std::vector<double> days = {0.0,
                                -0.5,
                                0.999994,
                                jetDateFromCivil(1, 1, 1),
                                jetDateFromCivil(99, 12, 31, 23, 59, 59),
                                jetDateFromCivil(1000, 2, 29),
                                jetDateFromCivil(1899, 12, 29, 12, 0, 1),
                                jetDateFromCivil(2024, 2, 29, 23, 59, 59),
                                jetDateFromCivil(9999, 12, 31, 23, 59, 59),
                                jetDateFromCivil(10000, 1, 1),
                                jetDateFromCivil(-1, 6, 1),
                                -1e7};
    for (double d = -700000.0; d < 3000000.0; d += 12345.678)
        days.push_back(d);
    for (double d : days) {
        std::string out;
        tools::appendCsvField(Value::dateTime(d), out);
        // Outside Jet's calendar (years 100 to 9999) the raw day count shows.
        const std::string iso = isoDateTime(d);
        EXPECT_EQ(out, iso.empty() ? shortestDouble(d) : iso) << d;
    }
}

// `tables` prints one line per table, "name<TAB>rows": no name may break
// its line or its column, and an escaped name cannot pass for another.
TEST(DumpCsv, TableNamesKeepToOneLine)
{
    const struct {
        std::string name;
        std::string listed;
    } cases[] = {
        {"音楽コレクション", "音楽コレクション"},
        {"a\nb", "a\\nb"},
        {"tab\there", "tab\\there"},
        {"cr\r", "cr\\r"},
        {"back\\slash", "back\\\\slash"},  // else "a\\n" would read as a line feed
        {std::string("nul\0", 4) + "\x1B[2J\x7F", "nul\\x00\\x1B[2J\\x7F"},
        {"c1\u0085\u009B", "c1\\u0085\\u009B"},
        {"\u00A0é\u2028", "\u00A0é\u2028"},  // not controls: kept as they are
    };
    for (const auto& c : cases) {
        std::string out;
        tools::appendEscapedName(c.name, out);
        EXPECT_EQ(out, c.listed);
    }
}

TEST(DumpCsv, RowAndHeader)
{
    std::string out;
    tools::appendCsvName("ID", out);
    out += ',';
    tools::appendCsvName("a,b", out);
    out += ',';
    tools::appendCsvName("ｱｰﾃｨｽﾄﾒｲ", out);
    EXPECT_EQ(out, "ID,\"a,b\",ｱｰﾃｨｽﾄﾒｲ");
    out.clear();
    tools::appendCsvRow({Value::longInt(1), Value::null(), Value::text("")}, out);
    EXPECT_EQ(out, "1,,\"\"\r\n");
}
