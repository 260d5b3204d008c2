#include <gtest/gtest.h>

#include "base/Calendar.h"
#include "model/ScheduledEvent.h"

namespace tarvello {
namespace {

Date at(const Calendar& zone, int year, int month, int day, int hour, int minute, int second = 0) {
    return zone.date(CivilTime{year, month, day, hour, minute, second, 1}).value();
}

const Calendar utc("UTC");
const char* zones[] = {"UTC", "Europe/Berlin", "America/Los_Angeles", "Asia/Tokyo", "Pacific/Kiritimati"};

ScheduledEvent weekly(DayOfWeak day, int hour, int minute, int second = 0) {
    return RecurringEvent{"e", day, at(utc, 2020, 6, 1, hour, minute, second), "p"};
}

TEST(ScheduledEventTime, RecurringEventFindsTheComingWeekday) {
    for (const char* zoneId : zones) {
        Calendar zone(zoneId);
        SCOPED_TRACE(zoneId);
        // 2024-05-15 is a Wednesday.
        Date wednesdayNoon = at(zone, 2024, 5, 15, 12, 0);
        EXPECT_EQ(nextOccurrence(weekly(DayOfWeak::Monday, 9, 0), wednesdayNoon, zone),
                  at(zone, 2024, 5, 20, 9, 0));
        EXPECT_EQ(nextOccurrence(weekly(DayOfWeak::Wednesday, 15, 30), wednesdayNoon, zone),
                  at(zone, 2024, 5, 15, 15, 30));
        EXPECT_EQ(nextOccurrence(weekly(DayOfWeak::Wednesday, 12, 0), wednesdayNoon, zone), wednesdayNoon);
        // Today's time has passed: the same weekday next week.
        EXPECT_EQ(nextOccurrence(weekly(DayOfWeak::Wednesday, 11, 59), wednesdayNoon, zone),
                  at(zone, 2024, 5, 22, 11, 59));
        // Seconds of the event time are dropped.
        EXPECT_EQ(nextOccurrence(weekly(DayOfWeak::Saturday, 9, 30, 45), wednesdayNoon, zone),
                  at(zone, 2024, 5, 18, 9, 30));
    }
}

TEST(ScheduledEventTime, RecurringEventAcrossADaylightSavingChange) {
    Calendar berlin("Europe/Berlin");
    // Clocks go forward on Sunday 2024-03-31; from the Friday before, Monday 09:00 is still 09:00 local.
    Date friday = at(berlin, 2024, 3, 29, 10, 0);
    EXPECT_EQ(nextOccurrence(weekly(DayOfWeak::Monday, 9, 0), friday, berlin), at(berlin, 2024, 4, 1, 9, 0));
}

TEST(ScheduledEventTime, OneOffEventUsesTheUtcDayAndTimeAsLocalWallClock) {
    for (const char* zoneId : zones) {
        Calendar zone(zoneId);
        SCOPED_TRACE(zoneId);
        ScheduledEvent event(
            OneOffEvent{"e", at(utc, 2024, 12, 20, 0, 0), at(utc, 2001, 1, 1, 9, 30, 45), "p"});
        Date now = at(zone, 2030, 1, 1, 0, 0);
        // The occurrence is given even when it lies in the past: the timer side decides.
        EXPECT_EQ(nextOccurrence(event, now, zone), at(zone, 2024, 12, 20, 9, 30));
        // A date carrying a time of day counts only by its UTC calendar day.
        ScheduledEvent late(OneOffEvent{"e", at(utc, 2024, 12, 20, 23, 30), at(utc, 2001, 1, 1, 9, 30), "p"});
        EXPECT_EQ(nextOccurrence(late, now, zone), at(zone, 2024, 12, 20, 9, 30));
    }
}

TEST(ScheduledEventTime, MergeDayAndTime) {
    Calendar tokyo("Asia/Tokyo");
    EXPECT_EQ(mergeDayAndTime(at(utc, 2024, 2, 29, 18, 0), at(utc, 2024, 1, 1, 7, 5, 30), tokyo),
              at(tokyo, 2024, 2, 29, 7, 5));
    // A playlist date used as both day and time keeps its UTC reading as local wall-clock time.
    Date start = at(utc, 2024, 6, 1, 8, 0);
    EXPECT_EQ(mergeDayAndTime(start, start, tokyo), at(tokyo, 2024, 6, 1, 8, 0));
}

}  // namespace
}  // namespace tarvello
