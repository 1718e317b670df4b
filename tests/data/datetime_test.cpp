#include <gtest/gtest.h>

#include <cmath>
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
    // Far out but finite: still a calendar date.
    EXPECT_TRUE(civilFromJetDate(1e9));
}

TEST(JetDate, CivilRoundTrip)
{
    for (double d : {0.0, 1.0, -1.25, 36408.25, -700000.75, 2958465.5}) {
        auto c = civilFromJetDate(d);
        ASSERT_TRUE(c);
        EXPECT_DOUBLE_EQ(jetDateFromCivil(c->year, c->month, c->day, c->hour, c->minute, c->second), d) << d;
    }
}
