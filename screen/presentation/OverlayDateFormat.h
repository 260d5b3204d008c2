// The two date formats of the information overlay: the clock ("h:mm a", with the day periods always "AM"
// and "PM") and the date ("MMMM d"), in a locale and a time zone. Each is made once and reused by every
// tick of every overlay.
#pragma once

#include <memory>
#include <string>

#include "base/Date.h"

namespace tarvello {

class OverlayDateFormat {
  public:
    // `localeId` "" is the process's default locale.
    static OverlayDateFormat clock(const std::string& localeId);
    static OverlayDateFormat date(const std::string& localeId);

    OverlayDateFormat(OverlayDateFormat&&) noexcept;
    OverlayDateFormat& operator=(OverlayDateFormat&&) noexcept;
    ~OverlayDateFormat();

    // `date` as wall-clock text in the zone `zoneId` (an unknown zone reads as UTC).
    std::string text(Date date, const std::string& zoneId) const;

  private:
    struct Impl;
    explicit OverlayDateFormat(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvello
