/*
 * Converts between instants and wall-clock readings by driving one ICU calendar held by each
 * object. Construction resolves the zone and sets the rules for skipped and repeated times; each
 * conversion then loads the calendar with an instant or with fields and reads the other form back.
 * Even the const methods change that inner calendar, so one object serves one thread at a time.
 * Nothing carries over between calls, because each conversion loads its input first.
 */
#include "base/Calendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace tarvello {

// Keeps the ICU types out of the header.
struct Calendar::Impl {
    std::unique_ptr<icu::Calendar> calendar;
};

namespace {

// An id ICU does not know (it answers with "Etc/Unknown") means UTC.
std::unique_ptr<icu::TimeZone> validZone(icu::TimeZone* zone) {
    // Takes ownership of the raw pointer ICU returns; a null one also becomes UTC.
    std::unique_ptr<icu::TimeZone> owned(zone);
    if (!owned || *owned == icu::TimeZone::getUnknown()) {
        owned.reset(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    }
    return owned;
}

std::unique_ptr<icu::Calendar> makeCalendar(std::unique_ptr<icu::TimeZone> zone) {
    UErrorCode status = U_ZERO_ERROR;
    // Gregorian with the proleptic rules of the service's dates; the first weekday does not matter here.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        calendar = std::make_unique<icu::GregorianCalendar>(status);
    }
    // Wall times skipped by a daylight-saving change move forward by the gap (02:30 becomes 03:30); a
    // repeated wall time means its first occurrence. Both need the lenient mode; ranges are checked before.
    calendar->setLenient(true);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

// ICU handles about ±2.8e5 years; beyond that (or not finite) the reading is meaningless.
bool representable(double unixSeconds) {
    return std::isfinite(unixSeconds) && std::fabs(unixSeconds) < 1.0e13;
}

// Needed because the lenient calendar would roll 31 April over into 1 May instead of refusing it.
// The month is tested before it indexes the table, and the weekday is not looked at.
bool inRange(const CivilTime& time) {
    static constexpr int daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > daysInMonth[time.month - 1])
        return false;
    if (time.month == 2 && time.day == 29) {
        // The table allows 29 February, so the year decides: 2000 passes as a multiple of 400,
        // while 1900 fails as a multiple of 100 only.
        const bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
        if (!leap)
            return false;
    }
    return time.year >= -100000 && time.year <= 100000 && time.hour >= 0 && time.hour < 24 &&
           time.minute >= 0 && time.minute < 60 && time.second >= 0 && time.second < 60;
}

}  // namespace

Calendar::Calendar(const std::string& zoneId) : impl_(std::make_unique<Impl>()) {
    const auto id =
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.data(), static_cast<int32_t>(zoneId.size())));
    impl_->calendar = makeCalendar(validZone(icu::TimeZone::createTimeZone(id)));
}

Calendar Calendar::current() {
    // UTC is only a placeholder to construct with; the next line replaces the whole calendar.
    Calendar calendar("UTC");
    calendar.impl_->calendar = makeCalendar(validZone(icu::TimeZone::createDefault()));
    return calendar;
}

void Calendar::refreshCurrentZone() {
    // ICU takes ownership of the detected zone and makes it the default for the process. Calendars
    // that already exist keep the zone they were made with.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}

Calendar::~Calendar() = default;

// Clones the ICU calendar, since two objects sharing one would overwrite each other's time.
Calendar::Calendar(const Calendar& other)
    : impl_(std::make_unique<Impl>(Impl{std::unique_ptr<icu::Calendar>(other.impl_->calendar->clone())})) {}

Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other)
        impl_->calendar.reset(other.impl_->calendar->clone());
    return *this;
}

std::string Calendar::zoneId() const {
    icu::UnicodeString id;
    impl_->calendar->getTimeZone().getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

CivilTime Calendar::components(Date date) const {
    auto& calendar = *impl_->calendar;
    CivilTime time;
    // An unusable date gives the default reading, 2001-01-01 00:00:00, as does an ICU failure
    // below.
    if (!representable(date.unixTime()))
        return time;
    UErrorCode status = U_ZERO_ERROR;
    // Rounds down, not toward zero, so times before 1970 fall in the right second: -0.0005 s
    // becomes -1 ms, which reads 23:59:59 on the day before in UTC.
    calendar.setTime(std::floor(date.unixTime() * 1000.0), status);
    CivilTime result;
    result.year = calendar.get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0, CivilTime from 1; date() subtracts the 1 again. ICU's weekdays
    // already run from 1 for Sunday.
    result.month = calendar.get(UCAL_MONTH, status) + 1;
    result.day = calendar.get(UCAL_DATE, status);
    result.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    result.minute = calendar.get(UCAL_MINUTE, status);
    result.second = calendar.get(UCAL_SECOND, status);
    result.weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    return U_SUCCESS(status) ? result : time;
}

std::optional<Date> Calendar::date(const CivilTime& time) const {
    if (!inRange(time))
        return std::nullopt;
    auto& calendar = *impl_->calendar;
    // Drops the fields of the previous call. The milliseconds are not set below, so without this
    // an old value would end up in the result.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, time.year);
    calendar.set(UCAL_MONTH, time.month - 1);
    calendar.set(UCAL_DATE, time.day);
    calendar.set(UCAL_HOUR_OF_DAY, time.hour);
    calendar.set(UCAL_MINUTE, time.minute);
    calendar.set(UCAL_SECOND, time.second);
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date::fromUnix(millis / 1000.0);
}

Date Calendar::startOfDay(Date date) const {
    CivilTime time = components(date);
    // Without this check the default reading from components() would turn an unusable date into a
    // day in 2001. A year that date() refuses also returns the input unchanged.
    if (!representable(date.unixTime()))
        return date;
    time.hour = 0;
    time.minute = 0;
    time.second = 0;
    // A skipped midnight resolves forward to the first moment of the day.
    return this->date(time).value_or(date);
}

Date Calendar::addingDays(Date date, int days) const {
    if (!representable(date.unixTime()))
        return date;
    auto& calendar = *impl_->calendar;
    UErrorCode status = U_ZERO_ERROR;
    const double unixMillis = date.unixTime() * 1000.0;
    const double wholeMillis = std::floor(unixMillis);
    calendar.setTime(wholeMillis, status);
    // Adds calendar days, not multiples of 86400 seconds, so the clock time holds across a
    // daylight-saving change, where a day may last 23 or 25 hours.
    calendar.add(UCAL_DATE, days, status);
    const UDate result = calendar.getTime(status);
    if (U_FAILURE(status))
        return date;
    // Keep the sub-millisecond part the calendar cannot hold.
    return Date::fromUnix((result + (unixMillis - wholeMillis)) / 1000.0);
}

}  // namespace tarvello
