// Gregorian calendar arithmetic in one time zone (ICU). The program uses the current zone; tests name one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Date.h"

namespace tarvello {

// A wall-clock reading in some zone. weekday: 1 = Sunday ... 7 = Saturday.
struct CivilTime {
    int year = 2001;
    int month = 1;  // 1...12
    int day = 1;    // 1...31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 1;
    bool operator==(const CivilTime&) const = default;
};

class Calendar {
  public:
    // The zone by IANA id ("Europe/Berlin", "UTC"); an unknown id gives UTC.
    explicit Calendar(const std::string& zoneId);
    // The system's current zone.
    static Calendar current();
    // Detects the system zone again (after the zone was changed while running); later `current()` calendars
    // use it.
    static void refreshCurrentZone();
    ~Calendar();
    Calendar(const Calendar&);
    Calendar& operator=(const Calendar&);

    // The zone's id; "UTC" for an unknown one.
    std::string zoneId() const;
    // The wall-clock reading of `date` in this zone.
    CivilTime components(Date date) const;
    // The date at this wall-clock reading (weekday ignored). A time skipped by a daylight-saving change
    // resolves forward, a repeated one to its first occurrence. Nothing for an invalid reading.
    std::optional<Date> date(const CivilTime& time) const;
    Date startOfDay(Date date) const;
    // The same wall-clock time `days` calendar days later (earlier when negative).
    Date addingDays(Date date, int days) const;
    int weekday(Date date) const { return components(date).weekday; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvello
