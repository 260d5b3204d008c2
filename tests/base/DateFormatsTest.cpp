/*
 * Checks the two date forms: service dates as ISO-style text with a zone, and saved dates as plain
 * JSON numbers of seconds since the start of 2001 UTC. Parsing is compared with Unix seconds,
 * formatting with exact text, and one value goes through both.
 */
#include "base/DateFormats.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(DateFormats, ParsesServiceForms) {
    // Most rows name this one instant in different ways: 10:30 at +01:30, 04:00 at -05:00 and
    // 23:00 the day before at -10:00 are all 09:00 UTC.
    const double base = 1767603600;  // 2026-01-05T09:00:00Z
    const struct {
        const char* text;
        double unix;
    } cases[] = {
        {"2026-01-05T09:00:00.000Z", base},        {"2026-01-05T09:00:00Z", base},
        {"2026-01-05T09:00:00.250Z", base + 0.25}, {"2026-01-05T09:00:00.5Z", base + 0.5},
        {"2026-01-05T10:30:00+0130", base},        {"2026-01-05T10:30:00.000+01:30", base},
        {"2026-01-05T04:00:00-0500", base},        {"2026-01-05T04:00:00-05:00", base},
        {"2026-01-04T23:00:00.000-10:00", base},   {"2024-02-29T00:00:00Z", 1709164800},
        {"2001-01-01T00:00:00Z", 978307200},       {"1969-12-31T23:59:59Z", -1},
    };
    for (const auto& c : cases) {
        const auto date = parseServiceDate(c.text);
        ASSERT_TRUE(date) << c.text;
        EXPECT_DOUBLE_EQ(date->unixTime(), c.unix) << c.text;
    }
}

TEST(DateFormats, RejectsInvalidTexts) {
    // Besides impossible dates, the rows cover a missing zone, second 60, offset minutes of 60, an
    // offset of 24 hours, year 0, fields short of digits, and a fraction of ten digits.
    const char* cases[] = {
        "2026-02-30T00:00:00Z",
        "2025-02-29T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-01-05T24:00:00Z",
        "2026-13-01T00:00:00Z",
        "2026-00-01T00:00:00Z",
        "2026-01-00T00:00:00Z",
        "2026-01-05T09:60:00Z",
        "2026-01-05T09:00:60Z",
        "2026-01-05T09:00:00",
        "2026-01-05T09:00:00.000",
        "2026-01-05 09:00:00Z",
        "2026-01-05T09:00:00.Z",
        "2026-01-05T09:00:00+1",
        "2026-01-05T09:00:00+0160",
        "2026-01-05T09:00:00+2400",
        "2026-01-05T09:00:00ZZ",
        "26-01-05T09:00:00Z",
        "garbage",
        "",
        "2026-01-05T09:00:00 Z",
        "0000-01-01T00:00:00Z",
        "2026-1-05T09:00:00Z",
        "2026-01-05T09:00:00.1234567890Z",
    };
    for (const char* text : cases)
        EXPECT_FALSE(parseServiceDate(text)) << text;
}

TEST(DateFormats, FormatsInUtcWithMilliseconds) {
    EXPECT_EQ(formatServiceDate(Date::fromUnix(1767603600)), "2026-01-05T09:00:00.000Z");
    // Extra digits are cut, not rounded: .1239 gives .123 rather than .124.
    EXPECT_EQ(formatServiceDate(Date::fromUnix(1767603600.1239)), "2026-01-05T09:00:00.123Z");
    // Before 1970 the fraction still counts forward from the whole second below, so -0.5 is 500 ms
    // after 23:59:59.
    EXPECT_EQ(formatServiceDate(Date::fromUnix(-0.5)), "1969-12-31T23:59:59.500Z");
    const auto roundTrip = parseServiceDate(formatServiceDate(Date::fromReference(789012345.678)));
    ASSERT_TRUE(roundTrip);
    // The value has whole milliseconds, so formatting loses nothing; the tolerance covers
    // floating-point error.
    EXPECT_NEAR(roundTrip->sinceReference(), 789012345.678, 1e-6);
}

TEST(DateFormats, JsonForms) {
    using nlohmann::json;
    EXPECT_DOUBLE_EQ(serviceDateFromJson(json("2001-01-01T00:01:00Z"))->sinceReference(), 60);
    EXPECT_FALSE(serviceDateFromJson(json(60)));
    EXPECT_FALSE(serviceDateFromJson(json(nullptr)));

    EXPECT_DOUBLE_EQ(savedDateFromJson(json(60))->sinceReference(), 60);
    EXPECT_DOUBLE_EQ(savedDateFromJson(json(-1.5))->sinceReference(), -1.5);
    // The JSON library stores `60u` as an unsigned number, a different type from `60`, and both
    // must be accepted.
    EXPECT_DOUBLE_EQ(savedDateFromJson(json(60u))->sinceReference(), 60);
    EXPECT_FALSE(savedDateFromJson(json("60")));
    EXPECT_FALSE(savedDateFromJson(json(true)));
    EXPECT_FALSE(savedDateFromJson(json(nullptr)));
    EXPECT_FALSE(savedDateFromJson(json::array({1})));
    EXPECT_EQ(savedDateToJson(Date::fromReference(12.5)).dump(), "12.5");
    EXPECT_EQ(serviceDateToJson(Date::fromReference(0)), json("2001-01-01T00:00:00.000Z"));
}

}  // namespace
}  // namespace tarvello
