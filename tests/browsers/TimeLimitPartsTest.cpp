// The time limit shown as weeks, days, hours and minutes, and back.

#include "PVTimeLimitParts.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeLimitParts, Split) {
    const struct {
        int64_t seconds;
        PVTimeLimitParts parts;
    } cases[] = {
        {0, {0, 0, 0, 0}},
        {90061, {0, 1, 1, 1}},
        {3599, {0, 0, 0, 59}},  // never rounded up past 59
        {1770, {0, 0, 0, 29}},  // 30 seconds stay
        {1771, {0, 0, 0, 30}},
        {20, {0, 0, 0, 1}},  // seconds alone show one minute
        {40, {0, 0, 0, 1}},
        {1000, {0, 0, 0, 17}},
        {7199, {0, 0, 1, 59}},  // no carry into the hours
        {5000LL * 604800, {5000, 0, 0, 0}},
        {-1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PVTimeLimitParts parts = PVTimeLimitParts::Split(c.seconds);
        EXPECT_EQ(c.parts, parts) << c.seconds << " -> " << parts.weeks << " " << parts.days << " "
                                  << parts.hours << " " << parts.minutes;
    }
}

TEST(TimeLimitParts, ToSecondsIsExactBeyondThirtyTwoBits) {
    EXPECT_EQ(2 * 604800 + 3 * 3600, (PVTimeLimitParts{2, 0, 3, 0}.ToSeconds()));
    EXPECT_EQ(3024000000LL, (PVTimeLimitParts{5000, 0, 0, 0}.ToSeconds()));
    EXPECT_EQ(2147483647LL * 604800 + 2147483647LL * 86400 + 2147483647LL * 3600 + 2147483647LL * 60,
              (PVTimeLimitParts{2147483647, 2147483647, 2147483647, 2147483647}.ToSeconds()));
}

}  // namespace
