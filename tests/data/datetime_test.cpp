#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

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
