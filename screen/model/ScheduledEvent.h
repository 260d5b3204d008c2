// Scheduled playlist starts: weekly on one weekday at one time, or once on one date at one time.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/Date.h"
#include "base/JsonCodec.h"

namespace tarvello {

class Calendar;

// The position plus one is the Gregorian weekday number (1 Sunday ... 7 Saturday).
enum class DayOfWeak { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

template <>
struct EnumTraits<DayOfWeak> {
    static constexpr std::string_view name = "DayOfWeak";
    static constexpr std::array values{std::pair{DayOfWeak::Sunday, std::string_view("SUNDAY")},
                                       std::pair{DayOfWeak::Monday, std::string_view("MONDAY")},
                                       std::pair{DayOfWeak::Tuesday, std::string_view("TUESDAY")},
                                       std::pair{DayOfWeak::Wednesday, std::string_view("WEDNESDAY")},
                                       std::pair{DayOfWeak::Thursday, std::string_view("THURSDAY")},
                                       std::pair{DayOfWeak::Friday, std::string_view("FRIDAY")},
                                       std::pair{DayOfWeak::Saturday, std::string_view("SATURDAY")}};
};

constexpr int weekdayNumber(DayOfWeak day) {
    return static_cast<int>(day) + 1;
}

struct RecurringEvent {
    std::string id{};
    DayOfWeak day = DayOfWeak::Sunday;
    Date time{};  // only the hour and minute count, read in UTC
    std::string playlistId{};

    bool operator==(const RecurringEvent&) const = default;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("id", self.id);
        fields.required("day", self.day);
        fields.required("time", self.time);
        fields.required("playlistId", self.playlistId);
    }
};

struct OneOffEvent {
    std::string id{};
    Date date{};  // only the year, month and day count, read in UTC
    Date time{};  // only the hour and minute count, read in UTC
    std::string playlistId{};

    bool operator==(const OneOffEvent&) const = default;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("id", self.id);
        fields.required("date", self.date);
        fields.required("time", self.time);
        fields.required("playlistId", self.playlistId);
    }
};

class ScheduledEvent {
  public:
    ScheduledEvent() = default;
    ScheduledEvent(RecurringEvent event) : value_(std::move(event)) {}
    ScheduledEvent(OneOffEvent event) : value_(std::move(event)) {}

    const RecurringEvent* recurring() const { return std::get_if<RecurringEvent>(&value_); }
    const OneOffEvent* oneOff() const { return std::get_if<OneOffEvent>(&value_); }
    const std::variant<RecurringEvent, OneOffEvent>& value() const { return value_; }

    // The inner record's id (the key of its timer) and playlist.
    const std::string& id() const;
    const std::string& playlistId() const;

    bool operator==(const ScheduledEvent&) const = default;

    // {"recurring": {"_0": {...}}} or {"oneOff": {"_0": {...}}}
    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.alternatives("recurring", "oneOff", self);
    }

  private:
    std::variant<RecurringEvent, OneOffEvent> value_;
};

// The date with the year, month and day of `day` and the hour and minute of `time` (both read in UTC),
// second 0, as wall-clock time in `zone`; `day` unchanged when no such date can be formed.
Date mergeDayAndTime(Date day, Date time, const Calendar& zone);

// The event's next occurrence as seen at `now` in `zone`. A one-off event gives its date and time, which may
// lie in the past. A recurring event gives the first occurrence at or after `now`: today's when its time has
// not passed yet, otherwise the coming one (the same weekday next week at the latest).
Date nextOccurrence(const ScheduledEvent& event, Date now, const Calendar& zone);

}  // namespace tarvello
