// The updater port: whatever updates the installed program. It tells whether a check can run now and runs
// one on request; when its own interface shows versions it asks the program for their texts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Signal.h"

namespace tarvello {

struct OfferedUpdate {
    std::string displayVersion;
    std::string buildVersion;
};

// The texts of an offered update and of the running version, side by side.
struct UpdateVersionTexts {
    std::string running;
    std::string offered;
    bool operator==(const UpdateVersionTexts&) const = default;
};

// Supplied by the program; asked from any thread.
class UpdateVersionDisplay {
  public:
    virtual ~UpdateVersionDisplay() = default;

    virtual std::string runningVersionText(std::string_view displayVersion) const = 0;
    virtual UpdateVersionTexts offeredUpdateTexts(const OfferedUpdate& update,
                                                  std::string_view displayVersion,
                                                  std::string_view buildVersion) const = 0;
};

class Updater {
  public:
    virtual ~Updater() = default;

    // Starts the updater's own schedule; its interface shows versions through `display`.
    virtual void start(std::shared_ptr<const UpdateVersionDisplay> display) = 0;
    // Delivers whether a check can run now, on the main loop, when that is known and on every change
    // afterwards. Until the first delivery no check can run.
    [[nodiscard]] virtual Subscription observeCanCheck(std::function<void(bool)> handler) = 0;
    // Runs a check with the updater's own interface.
    virtual void checkForUpdates() = 0;
};

}  // namespace tarvello
