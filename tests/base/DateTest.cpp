/*
 * Pins the two scales 978307200 seconds apart, so reference 10 is Unix 978307210, and checks
 * ordering.
 */
#include "base/Date.h"

#include <gtest/gtest.h>

namespace tarvello {
TEST(Date, ConvertsBetweenUnixAndReferenceSeconds) {
    EXPECT_DOUBLE_EQ(Date::fromUnix(978307200.0).sinceReference(), 0.0);
    EXPECT_DOUBLE_EQ(Date::fromReference(10).unixTime(), 978307210.0);
    EXPECT_LT(Date::fromReference(1), Date::fromReference(2));
}
}  // namespace tarvello
