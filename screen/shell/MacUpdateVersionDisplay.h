// The version texts the updater's interface shows: the running version with its prerelease name, and,
// when an offered update carries the same version text, both followed by their build numbers so that the
// two can be told apart. Immutable; usable from any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/Updater.h"

namespace tarvello {

class MacUpdateVersionDisplay final : public UpdateVersionDisplay {
  public:
    explicit MacUpdateVersionDisplay(std::optional<std::string> prerelease)
        : prerelease_(std::move(prerelease)) {}

    std::string runningVersionText(std::string_view displayVersion) const override;
    UpdateVersionTexts offeredUpdateTexts(const OfferedUpdate& update, std::string_view displayVersion,
                                          std::string_view buildVersion) const override;

    const std::optional<std::string>& prerelease() const { return prerelease_; }

  private:
    const std::optional<std::string> prerelease_;
};

}  // namespace tarvello
