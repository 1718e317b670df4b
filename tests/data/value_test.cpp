/*
 * Checks that Value keeps null apart from empty text, how scaled currency integers are written
 * with exactly four decimals, and that numbers are written as the shortest text that reads back as
 * the same value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "data/value.h"

using namespace porutomu::data;

TEST(Value, NullIsDistinctFromEmptyText)
{
    EXPECT_TRUE(Value().isNull());
    EXPECT_FALSE(Value::text("").isNull());
    EXPECT_FALSE(Value() == Value::text(""));
    EXPECT_EQ(Value::text("a"), Value::text("a"));
}

TEST(Value, CurrencyFixedFourDecimals)
{
    struct Case {
        std::int64_t scaled;
        const char* text;
    } cases[] = {
        {0, "0.0000"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        {125000, "12.5000"},
        {-125000, "-12.5000"},
        {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    // int64 min has no positive counterpart, so its text ends in 5808 while max ends in 5807.
    for (const auto& c : cases)
        EXPECT_EQ(currencyToFixed4(c.scaled), c.text) << c.scaled;
}

TEST(Value, ShortestRoundTrip)
{
    EXPECT_EQ(shortestDouble(0.1), "0.1");
    EXPECT_EQ(shortestDouble(1e300), "1e+300");
    EXPECT_EQ(shortestSingle(1.1f), "1.1");
    // Widening 1.1f to double keeps the float's exact value, and the shortest text for that double
    // is longer than "1.1".
    EXPECT_EQ(shortestDouble(static_cast<double>(1.1f)), "1.100000023841858");
}
