// The calendar side of scheduled events, apart from the records so that decoding needs no time zone data.
#include "base/Calendar.h"
#include "model/ScheduledEvent.h"

namespace tarvello {

namespace {

// `day`'s calendar day in `zone` with the hour and minute of `time` read in UTC, second 0.
std::optional<Date> atTimeOfDay(const CivilTime& day, Date time, const Calendar& zone) {
    // A calendar per call: calendars are cheap here and need not be shared across threads.
    Calendar utc("UTC");
    CivilTime clock = utc.components(time);
    CivilTime merged = day;
    merged.hour = clock.hour;
    merged.minute = clock.minute;
    merged.second = 0;
    return zone.date(merged);
}

}  // namespace

Date mergeDayAndTime(Date day, Date time, const Calendar& zone) {
    Calendar utc("UTC");
    return atTimeOfDay(utc.components(day), time, zone).value_or(day);
}

Date nextOccurrence(const ScheduledEvent& event, Date now, const Calendar& zone) {
    if (const OneOffEvent* oneOff = event.oneOff())
        return mergeDayAndTime(oneOff->date, oneOff->time, zone);

    const RecurringEvent& recurring = *event.recurring();
    int offset = weekdayNumber(recurring.day) - zone.weekday(now);
    if (offset < 0)
        offset += 7;
    Date today = zone.startOfDay(now);
    auto occurrenceAfter = [&](int days) {
        Date target = zone.addingDays(today, days);
        return atTimeOfDay(zone.components(target), recurring.time, zone).value_or(target);
    };
    Date fire = occurrenceAfter(offset);
    // Today's occurrence has passed: the next one is a week later, not "none until some later rebuild".
    if (fire < now)
        fire = occurrenceAfter(offset + 7);
    return fire;
}

}  // namespace tarvello
