/*
 * Checks conversion between instants and wall-clock readings in named zones, mostly where they are
 * not a fixed offset apart: date-line zones, skipped hours and repeated hours. Expected instants
 * are written as service dates and read through `at`, so these tests also depend on
 * `parseServiceDate`.
 */
#include "base/Calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/DateFormats.h"

namespace tarvello {
namespace {

// A bad text fails the test but still yields a default Date, so the caller runs on.
Date at(const char* text) {
    const auto date = parseServiceDate(text);
    EXPECT_TRUE(date) << text;
    return date.value_or(Date());
}

TEST(Calendar, ComponentsAndWeekdaysAcrossExtremeZones) {
    const Date date = at("2026-01-05T09:00:00Z");  // a Monday in UTC
    // The last number is the weekday, counted from Sunday as 1. At +14:00 the same instant is
    // still Monday, 23:00; at -11:00 it is Sunday, 22:00.
    EXPECT_EQ(Calendar("UTC").components(date), (CivilTime{2026, 1, 5, 9, 0, 0, 2}));
    EXPECT_EQ(Calendar("Pacific/Kiritimati").components(date), (CivilTime{2026, 1, 5, 23, 0, 0, 2}));
    // 10:00 UTC plus 14 hours is midnight on 6 January, a Tuesday.
    EXPECT_EQ(Calendar("Pacific/Kiritimati").weekday(at("2026-01-05T10:00:00Z")), 3);
    EXPECT_EQ(Calendar("Pacific/Pago_Pago").components(date), (CivilTime{2026, 1, 4, 22, 0, 0, 1}));

    EXPECT_EQ(Calendar("Pacific/Kiritimati").startOfDay(date), at("2026-01-04T10:00:00Z"));
    EXPECT_EQ(Calendar("Pacific/Pago_Pago").startOfDay(date), at("2026-01-04T11:00:00Z"));
    // Midnight came before that day's clock change, so its offset is +01:00 although the instant
    // asked about falls under +02:00.
    EXPECT_EQ(Calendar("Europe/Berlin").startOfDay(at("2026-03-29T20:00:00Z")),
              at("2026-03-29T00:00:00+01:00"));

    // Kiritimati skipped 1994-12-31 when it moved across the date line; a time on that day moves forward.
    const auto skippedDay = Calendar("Pacific/Kiritimati").date({1994, 12, 31, 12, 0, 0});
    ASSERT_TRUE(skippedDay);
    EXPECT_EQ(Calendar("Pacific/Kiritimati").components(*skippedDay), (CivilTime{1995, 1, 1, 12, 0, 0, 1}));
}

TEST(Calendar, AddingDaysKeepsWallTimeAcrossDaylightSaving) {
    const Calendar berlin("Europe/Berlin");
    const Date beforeSpring = at("2026-03-28T12:00:00+01:00");
    // Noon to noon is only 23 hours here, so adding a fixed 24 hours would give 13:00.
    EXPECT_EQ(berlin.addingDays(beforeSpring, 1), at("2026-03-29T12:00:00+02:00"));
    EXPECT_EQ(berlin.addingDays(at("2026-03-29T12:00:00+02:00"), -1), beforeSpring);
    EXPECT_EQ(berlin.addingDays(beforeSpring, 7), at("2026-04-04T12:00:00+02:00"));
    // Into the skipped hour: forward like a reading of that wall time.
    EXPECT_EQ(berlin.addingDays(at("2026-03-28T02:30:00+01:00"), 1), at("2026-03-29T03:30:00+02:00"));

    const Calendar newYork("America/New_York");
    EXPECT_EQ(newYork.addingDays(at("2026-10-31T12:00:00-04:00"), 1), at("2026-11-01T12:00:00-05:00"));
    EXPECT_EQ(newYork.addingDays(at("2026-03-07T09:15:30.250-05:00"), 1),
              at("2026-03-08T09:15:30.250-04:00"));
}

// A time in the gap moves on by the gap's length: 02:30 in Berlin becomes 03:30. In autumn 02:30
// happens twice, first at +02:00 and then at +01:00, and the earlier one is expected. The leap-day
// row has neither problem.
TEST(Calendar, SkippedTimesMoveForwardRepeatedTimesTakeTheFirst) {
    const struct {
        const char* zone;
        CivilTime time;
        const char* expected;
    } cases[] = {
        {"Europe/Berlin", {2026, 3, 29, 2, 30, 0}, "2026-03-29T03:30:00+02:00"},
        {"America/New_York", {2026, 3, 8, 2, 30, 0}, "2026-03-08T03:30:00-04:00"},
        {"Europe/Berlin", {2026, 10, 25, 2, 30, 0}, "2026-10-25T02:30:00+02:00"},
        {"America/New_York", {2026, 11, 1, 1, 30, 0}, "2026-11-01T01:30:00-04:00"},
        {"Europe/Berlin", {2024, 2, 29, 23, 59, 59}, "2024-02-29T23:59:59+01:00"},
    };
    for (const auto& c : cases) {
        const auto date = Calendar(c.zone).date(c.time);
        ASSERT_TRUE(date) << c.expected;
        EXPECT_EQ(*date, at(c.expected)) << c.expected;
    }
}

TEST(Calendar, RejectsInvalidReadingsAndUnknownZones) {
    const Calendar utc("UTC");
    // Out-of-range fields give no date instead of rolling over: 30 February does not become 2
    // March, nor hour 24 the next day.
    EXPECT_FALSE(utc.date({2026, 2, 30, 0, 0, 0}));
    EXPECT_FALSE(utc.date({2025, 2, 29, 0, 0, 0}));
    EXPECT_FALSE(utc.date({2026, 13, 1, 0, 0, 0}));
    EXPECT_FALSE(utc.date({2026, 1, 1, 24, 0, 0}));
    EXPECT_FALSE(utc.date({2026, 1, 1, 0, -1, 0}));

    // An unknown zone falls back to UTC, both in its id and in its readings.
    EXPECT_EQ(Calendar("Mars/Olympus_Mons").zoneId(), "UTC");
    EXPECT_EQ(Calendar("Mars/Olympus_Mons").components(at("2026-01-05T09:00:00Z")).hour, 9);
}

TEST(Calendar, CopiesAreIndependent) {
    Calendar berlin("Europe/Berlin");
    Calendar copy = berlin;
    copy = Calendar("Asia/Tokyo");
    EXPECT_EQ(berlin.zoneId(), "Europe/Berlin");
    EXPECT_EQ(copy.zoneId(), "Asia/Tokyo");
    EXPECT_EQ(copy.components(at("2026-01-05T09:00:00Z")).hour, 18);
}

TEST(Calendar, CurrentFollowsTheSystemZone) {
    const char* saved = std::getenv("TZ");
    // Copied before `setenv`, which may invalidate the pointer from `getenv`.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "America/New_York", 1);
    Calendar::refreshCurrentZone();
    // EXPECT rather than ASSERT, so that a failure still reaches the restoring code below.
    EXPECT_EQ(Calendar::current().zoneId(), "America/New_York");
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // The zone is refreshed again after TZ is restored, so later tests in this process do not keep
    // New York.
    Calendar::refreshCurrentZone();
}

}  // namespace
}  // namespace tarvello
