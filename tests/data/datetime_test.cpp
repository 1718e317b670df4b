#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "data/datetime.h"

using namespace porutomu::data;

TEST(JetDate, KnownDays)
{
    struct Case {
        double days;
        const char* iso;
        int weekday;
    } cases[] = {
        {0.0, "1899-12-30 00:00:00", 6},
        {0.5, "1899-12-30 12:00:00", 6},
        {-1.25, "1899-12-29 06:00:00", 5},  // negative day, time counts forward
        {-0.5, "1899-12-30 12:00:00", 6},
        {1.0, "1899-12-31 00:00:00", 0},
        {36408.0, "1999-09-05 00:00:00", 0},  // a Sunday
        {36534.0, "2000-01-09 00:00:00", 0},
        {36408.0 + 9.0 / 24 + 5.0 / 1440, "1999-09-05 09:05:00", 0},
        {2958465.999988426, "9999-12-31 23:59:59", 5},
        {-657434.0, "0100-01-01 00:00:00", 5},
        {36408.99999999, "1999-09-06 00:00:00", 1},  // rounds up across midnight
        {-657434.5, "0100-01-01 12:00:00", 5},       // the first day, time counting forward
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isoDateTime(c.days), c.iso) << c.days;
        auto civil = civilFromJetDate(c.days);
        ASSERT_TRUE(civil);
        EXPECT_EQ(civil->weekday, c.weekday) << c.days;
    }
}

TEST(JetDate, OutOfRangeHasNoCalendarForm)
{
    EXPECT_FALSE(civilFromJetDate(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(civilFromJetDate(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(civilFromJetDate(1e300));
    EXPECT_EQ(isoDateTime(1e300), "");
    // Jet's calendar is years 100 to 9999; a day outside it has no calendar form.
    EXPECT_FALSE(civilFromJetDate(1e9));
    EXPECT_FALSE(civilFromJetDate(2958466.0));   // 10000-01-01
    EXPECT_FALSE(civilFromJetDate(-657435.0));   // 0099-12-31
    EXPECT_FALSE(civilFromJetDate(-657435.75));  // 0099-12-31 18:00
}

// Times round to the nearest second, a half second up, and the rounding
// never carries past the last second of Jet's calendar.
TEST(JetDate, SecondsRoundHalfUpWithinTheCalendar)
{
    const double day = jetDateFromCivil(2000, 1, 9);
    const double second = 1.0 / 86400;
    struct Case {
        double days;
        const char* iso;
    } cases[] = {
        {day + (12 * 3600 + 19 * 60 + 48.5) * second, "2000-01-09 12:19:49"},
        {day + (12 * 3600 + 19 * 60 + 48.499) * second, "2000-01-09 12:19:48"},
        {day + (12 * 3600 + 19 * 60 + 48.501) * second, "2000-01-09 12:19:49"},
        {day + (86400 - 0.5) * second, "2000-01-10 00:00:00"},
        {day + (86400 - 0.6) * second, "2000-01-09 23:59:59"},
        // Before 1899-12-30 the fraction still counts forward through the day.
        {-1 - (6 * 3600 + 0.5) * second, "1899-12-29 06:00:01"},
        {2958465 + (86400 - 0.1) * second, "9999-12-31 23:59:59"},
        {2958465 + (86400 - 0.5) * second, "9999-12-31 23:59:59"},
        {2958465.99999999, "9999-12-31 23:59:59"},
        {-657434 - (86400 - 0.1) * second, "0100-01-02 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isoDateTime(c.days), c.iso) << std::setprecision(17) << c.days;
}

TEST(JetDate, CivilRoundTrip)
{
    for (double d : {0.0, 1.0, -1.25, 36408.25, -600000.75, -657434.5, 2958465.5}) {
        auto c = civilFromJetDate(d);
        ASSERT_TRUE(c);
        EXPECT_DOUBLE_EQ(jetDateFromCivil(c->year, c->month, c->day, c->hour, c->minute, c->second), d) << d;
    }
}

// Writers put dates digit by digit; printf's formatting of the calendar
// fields is the reference, from the first day of Jet's calendar to the last
// and past both ends, where there is nothing to write.
TEST(JetDate, WrittenDigitByDigitAsPrintfWritesIt)
{
    std::vector<double> days = {0.0,
                                -0.5,
                                0.999994,
                                -657434.0,
                                -657435.0,
                                2958465.99999999,
                                2958466.0,
                                jetDateFromCivil(1000, 2, 29),
                                jetDateFromCivil(2024, 2, 29, 23, 59, 59),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                1e300};
    for (double d = -700000.0; d < 3000000.0; d += 1234.5678)
        days.push_back(d);
    for (double d : days) {
        char written[kIsoDateTimeSize + 1];
        written[kIsoDateTimeSize] = '#';
        const char* end = writeIsoDateTime(d, written);
        const auto civil = civilFromJetDate(d);
        ASSERT_EQ(end != nullptr, civil.has_value()) << d;
        EXPECT_EQ(written[kIsoDateTimeSize], '#') << "wrote past its room at " << d;
        if (!civil)
            continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(civil->year),
                      civil->month, civil->day, civil->hour, civil->minute, civil->second);
        EXPECT_EQ(std::string(static_cast<const char*>(written), end), expected) << d;
        EXPECT_EQ(isoDateTime(d), expected) << d;
    }
}
