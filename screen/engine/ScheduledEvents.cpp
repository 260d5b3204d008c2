// The timers of the account's scheduled events: one wall-clock timer per event whose next occurrence lies
// ahead, rebuilt after every change of the events, of the zone, after a wake and after each firing.
#include "engine/AppStateParts.h"

namespace tarvello {

void AppState::scheduleEvents() {
    const Date now = loop().now();
    // Looked up once for all events: making a calendar loads the zone's rules, and a large schedule would
    // hold up the main loop.
    const Calendar zone = currentCalendar();
    std::set<std::string> staleIds;
    for (const auto& [id, timer] : scheduleEventTimers)
        staleIds.insert(id);
    for (const auto& event : events)
        armEventTimer(event, now, zone, staleIds);
    for (const auto& id : staleIds)
        scheduleEventTimers.erase(id);
}

std::optional<Date> AppState::eventOccurrence(const ScheduledEvent& event, Date now,
                                              const Calendar& zone) const {
    // A weekly event whose time today has passed occurs next on the same weekday next week (not only after a
    // rebuild on a later day), so that a screen that never syncs again keeps playing its weekly schedule.
    return tarvello::nextOccurrence(event, now, zone);
}

void AppState::armEventTimer(const ScheduledEvent& event, Date now, const Calendar& zone,
                             std::set<std::string>& staleIds) {
    auto fire = eventOccurrence(event, now, zone);
    if (!fire || *fire < now)
        return;
    const std::string id = event.id();
    scheduleEventTimers.erase(id);
    staleIds.erase(id);
    scheduleEventTimers[id] = loop().scheduleTimerAt(*fire, weakly([event, fire = *fire](AppState& state) {
        if (state.loop().now().secondsSince(fire) > missedEventGrace) {
            // The machine slept through the occurrence: a late start would surprise whoever is in front of
            // the screen. Only the timers are renewed.
            state.scheduleEventTimers.erase(event.id());
            state.eventRebuild_ = state.loop().postAfter(
                eventRebuildDelay, state.weakly([](AppState& s) { s.scheduleEvents(); }));
            return;
        }
        state.eventTimerFired(event);
    }));
}

void AppState::eventTimerFired(const ScheduledEvent& firedEvent) {
    const ScheduledEvent event = firedEvent;  // the caller's copy lives in the timer ended below
    scheduleEventTimers.erase(event.id());
    loop().post(weakly(
        [playlistId = event.playlistId()](AppState& state) { state.startPlaylist(playlistId, true); }));
    // Arms the next occurrence of this event (and of every other one) once this one is safely in the past.
    eventRebuild_ =
        loop().postAfter(eventRebuildDelay, weakly([](AppState& state) { state.scheduleEvents(); }));
}

}  // namespace tarvello
