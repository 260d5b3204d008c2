/*
 * Formats dates for the information overlay with ICU, holding one formatter and the time zone it
 * is currently set to. The two factories fix the pattern and locale; text() then changes the zone
 * only when a different one is asked for. The formatter is therefore state shared by successive
 * calls, even though text() is const.
 */
#include "presentation/OverlayDateFormat.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <optional>

namespace tarvello {

struct OverlayDateFormat::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
    // Absent until the first text() call, so that call sets the zone whatever its id is.
    std::optional<std::string> zoneId;  // the zone the format is set to
};

namespace {

icu::Locale localeOf(const std::string& localeId) {
    return localeId.empty() ? icu::Locale::getDefault() : icu::Locale(localeId.c_str());
}

// ICU reports failure through the status and not by an exception, so it has to be checked before
// the format is used. Warnings, such as falling back to a parent locale's data, do not count as
// failures here.
std::unique_ptr<icu::SimpleDateFormat> makeFormat(const char* pattern, const std::string& localeId) {
    UErrorCode status = U_ZERO_ERROR;
    auto format =
        std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), localeOf(localeId), status);
    if (U_FAILURE(status)) {
        // A locale without data: the root locale's names still give a readable text.
        status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), icu::Locale::getRoot(),
                                                         status);
    }
    return format;
}

}  // namespace

// These members are defined here because Impl is incomplete in the header and unique_ptr needs the
// full type to destroy it.
OverlayDateFormat::OverlayDateFormat(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OverlayDateFormat::OverlayDateFormat(OverlayDateFormat&&) noexcept = default;
OverlayDateFormat& OverlayDateFormat::operator=(OverlayDateFormat&&) noexcept = default;
OverlayDateFormat::~OverlayDateFormat() = default;

OverlayDateFormat OverlayDateFormat::clock(const std::string& localeId) {
    auto impl = std::make_unique<Impl>();
    impl->format = makeFormat("h:mm a", localeId);
    // The format only exposes its symbols as const, so a copy is changed and set back. All the
    // other names stay those of the locale; 14:05 reads "2:05 PM" whatever day periods the locale
    // has.
    icu::DateFormatSymbols symbols(*impl->format->getDateFormatSymbols());
    const icu::UnicodeString periods[] = {icu::UnicodeString("AM"), icu::UnicodeString("PM")};
    symbols.setAmPmStrings(periods, 2);
    impl->format->setDateFormatSymbols(symbols);
    return OverlayDateFormat(std::move(impl));
}

OverlayDateFormat OverlayDateFormat::date(const std::string& localeId) {
    auto impl = std::make_unique<Impl>();
    impl->format = makeFormat("MMMM d", localeId);
    return OverlayDateFormat(std::move(impl));
}

std::string OverlayDateFormat::text(Date date, const std::string& zoneId) const {
    if (impl_->zoneId != zoneId) {
        // The format takes ownership of the new zone object, so it is not deleted here.
        impl_->format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId)));
        impl_->zoneId = zoneId;
    }
    icu::UnicodeString text;
    // ICU counts in milliseconds since the epoch and unixTime() is scaled from seconds: 90.5
    // becomes 90500.
    impl_->format->format(date.unixTime() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace tarvello
