#include "AppStateHarness.h"
#include "EngineInternals.h"

namespace tarvello::testing {
namespace {

constexpr double hour = 3600;
constexpr double day = 86400;
constexpr double week = 7 * day;

// An event time whose UTC reading is hh:mm (the day part does not count).
Date timeOfDay(int hours, int minutes) {
    return Date::fromUnix(1000 * day + hours * hour + minutes * 60);
}

RecurringEvent weekly(DayOfWeak weekday, int hours, int minutes, std::string id = "e") {
    return RecurringEvent{std::move(id), weekday, timeOfDay(hours, minutes), "p1"};
}

bool presenting(const AppState& state) {
    return state.cardStack.get() == CardStack{Card::home, Card::playlist, Card::mediaPlayer} &&
           state.selectedPlaylist.get() == "p1";
}

// Starts the state in `zone` at `start` with `events` and expects the first event to start "p1" exactly
// `seconds` later.
void expectFiresAfter(const std::string& zone, Date start, std::vector<ScheduledEvent> events,
                      double seconds) {
    AppStateHarness h;
    h.zone = zone;
    h.loop.setWallClock(start);
    PersistedData data = pairedContent();
    data.events = std::move(events);
    auto state = h.start(data);
    ASSERT_FALSE(inside(*state).scheduleEventTimers().empty());
    h.loop.advance(seconds - 1);
    EXPECT_FALSE(presenting(*state));
    h.loop.advance(1);
    EXPECT_TRUE(presenting(*state));
}

TEST(ScheduledEvents, ArmsTheNextLocalOccurrenceInEveryZone) {
    // The loop starts on Monday 2026-01-05 09:00 UTC: Monday 23:00 on Kiritimati (UTC+14), Sunday 22:00 in
    // Pago Pago (UTC-11).
    const Date start = SimMainLoop::defaultStart;
    struct Case {
        const char* name;
        const char* zone;
        RecurringEvent event;
        double seconds;
    };
    const std::vector<Case> cases = {
        {"UTC later today", "UTC", weekly(DayOfWeak::Monday, 9, 30), 30 * 60},
        {"UTC now exactly", "UTC", weekly(DayOfWeak::Monday, 9, 0), 0},
        {"UTC passed today: next week", "UTC", weekly(DayOfWeak::Monday, 8, 59), week - 60},
        {"UTC on Wednesday", "UTC", weekly(DayOfWeak::Wednesday, 9, 0), 2 * day},
        {"far east later today", "Pacific/Kiritimati", weekly(DayOfWeak::Monday, 23, 30), 30 * 60},
        {"far east tomorrow", "Pacific/Kiritimati", weekly(DayOfWeak::Tuesday, 0, 15), 75 * 60},
        {"far east passed today", "Pacific/Kiritimati", weekly(DayOfWeak::Monday, 9, 0), week - 14 * hour},
        {"far west local Monday", "Pacific/Pago_Pago", weekly(DayOfWeak::Monday, 9, 0), 11 * hour},
        {"far west passed Sunday", "Pacific/Pago_Pago", weekly(DayOfWeak::Sunday, 21, 0), week - hour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.seconds == 0) {
            AppStateHarness h;
            PersistedData data = pairedContent();
            data.events = {c.event};
            auto state = h.start(data);  // the first turn arms it and it is due at once
            h.loop.advance(0.001);
            EXPECT_TRUE(presenting(*state));
            continue;
        }
        expectFiresAfter(c.zone, start, {c.event}, c.seconds);
    }
}

TEST(ScheduledEvents, KeepsLocalTimeAcrossADaylightSavingChange) {
    // Sunday 2026-03-01 12:00 EST. The next Sunday 09:00 is 8 March, after clocks went forward at 02:00:
    // 09:00 EDT, one hour less than a plain week away.
    const Date sundayNoon = Date::fromUnix(1772384400);
    expectFiresAfter("America/New_York", sundayNoon, {weekly(DayOfWeak::Sunday, 9, 0)},
                     week - 3 * hour - hour);
}

TEST(ScheduledEvents, OneOffEventsFireOnceOnTheirLocalDate) {
    const Date start = SimMainLoop::defaultStart;
    // 5 January (read in UTC), 09:30 wall-clock time in Tokyo is 00:30 UTC: already past at 09:00 UTC.
    OneOffEvent past{"once", Date::fromUnix(1767571200 + 3 * hour), timeOfDay(9, 30), "p1"};
    OneOffEvent tomorrow{"once", Date::fromUnix(1767571200 + day), timeOfDay(9, 30), "p1"};
    AppStateHarness h;
    h.zone = "Asia/Tokyo";
    PersistedData data = pairedContent();
    data.events = {past};
    auto state = h.start(data);
    EXPECT_TRUE(inside(*state).scheduleEventTimers().empty());
    expectFiresAfter("Asia/Tokyo", start, {tomorrow}, day - 9 * hour + 30 * 60);
}

TEST(ScheduledEvents, AFiredWeeklyEventIsArmedAgainOneSecondLater) {
    AppStateHarness h;
    PersistedData data = pairedContent();
    data.events = {weekly(DayOfWeak::Monday, 9, 30)};
    auto state = h.start(data);
    h.loop.advance(30 * 60);
    EXPECT_TRUE(presenting(*state));
    EXPECT_TRUE(inside(*state).scheduleEventTimers().empty());
    h.loop.advance(1);
    EXPECT_TRUE(inside(*state).scheduleEventTimers().contains("e"));

    // A screen that never syncs again keeps playing its schedule every week.
    double untilJustBefore = week - 2;  // from 09:30:01
    for (int weekNumber = 1; weekNumber <= 3; ++weekNumber) {
        SCOPED_TRACE(weekNumber);
        state->setCards({Card::home});
        h.loop.advance(untilJustBefore);
        untilJustBefore = week - 1;  // from 09:30:00
        EXPECT_FALSE(presenting(*state));
        h.loop.advance(1);
        EXPECT_TRUE(presenting(*state));
    }
}

TEST(ScheduledEvents, RebuildEndsTimersOfRemovedEventsAndSharesOneTimerPerId) {
    AppStateHarness h;
    PersistedData data = pairedContent();
    data.events = {weekly(DayOfWeak::Monday, 10, 0, "a"), weekly(DayOfWeak::Monday, 11, 0, "b"),
                   weekly(DayOfWeak::Tuesday, 9, 0, "b")};
    auto state = h.start(data);
    EXPECT_EQ(inside(*state).scheduleEventTimers().size(), 2u);

    state->events.erase(state->events.begin());
    inside(*state).scheduleEvents();
    EXPECT_FALSE(inside(*state).scheduleEventTimers().contains("a"));
    // "b" is armed for its later record (Tuesday), which replaced Monday 11:00.
    h.loop.advance(3 * hour);
    EXPECT_FALSE(presenting(*state));
    h.loop.advance(day - 3 * hour);
    EXPECT_TRUE(presenting(*state));
}

TEST(ScheduledEvents, ARebuildLooksUpTheZoneOnceForAllEvents) {
    // Making a calendar loads the zone's rules: a large schedule made one per event held up the launch.
    AppStateHarness h;
    PersistedData data = pairedContent();
    for (int i = 0; i < 50; ++i)
        data.events.push_back(weekly(DayOfWeak::Monday, 10, i, "e" + std::to_string(i)));
    auto state = h.start(data);
    ASSERT_EQ(inside(*state).scheduleEventTimers().size(), 50u);
    const int before = h.calendarsMade;
    inside(*state).scheduleEvents();
    EXPECT_EQ(h.calendarsMade - before, 1);
    EXPECT_EQ(inside(*state).scheduleEventTimers().size(), 50u);
}

TEST(ScheduledEvents, AZoneChangeRearmsForTheNewZone) {
    AppStateHarness h;
    PersistedData data = pairedContent();
    data.events = {weekly(DayOfWeak::Monday, 10, 0)};
    auto state = h.start(data);
    // Tokyo is nine hours ahead: Monday 18:00 there, so 10:00 is next Monday (01:00 UTC).
    h.zone = "Asia/Tokyo";
    h.systemEvents.fireTimeZoneChange();
    h.loop.runUntilIdle();
    h.loop.advance(hour);
    EXPECT_FALSE(presenting(*state));
    h.loop.advance(week - 8 * hour - hour - 1);
    EXPECT_FALSE(presenting(*state));
    h.loop.advance(1);
    EXPECT_TRUE(presenting(*state));
}

TEST(ScheduledEvents, AnOccurrenceMissedWhileAsleepIsNotPlayedLate) {
    AppStateHarness h;
    PersistedData data = pairedContent();
    data.events = {weekly(DayOfWeak::Monday, 9, 30)};
    auto state = h.start(data);
    // Asleep from 09:00 to 11:00: the wall clock jumps, the timer comes due late on waking.
    h.loop.stepWallClock(2 * hour);
    h.systemEvents.fireWake();
    h.loop.runUntilIdle();
    EXPECT_EQ(state->cardStack.get(), CardStack{Card::home});
    h.loop.advance(1);
    EXPECT_EQ(state->cardStack.get(), CardStack{Card::home});
    EXPECT_TRUE(inside(*state).scheduleEventTimers().contains("e"));  // next Monday
    h.loop.advance(week - 1.5 * hour - 2);
    EXPECT_FALSE(presenting(*state));
    h.loop.advance(1);
    EXPECT_TRUE(presenting(*state));
}

TEST(ScheduledEvents, AFiredEventIsIgnoredWhileTheOutputBlocksPlayback) {
    AppStateHarness h;
    PersistedData data = pairedContent();
    data.events = {weekly(DayOfWeak::Monday, 9, 30)};
    auto state = h.start(data);
    state->setPlaybackBlockedByOutput(true);
    h.loop.advance(hour);
    EXPECT_EQ(state->cardStack.get(), CardStack{Card::home});
}

}  // namespace
}  // namespace tarvello::testing
