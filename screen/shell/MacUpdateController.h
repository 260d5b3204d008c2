// The bridge to the updater: starts it at launch with the program's version texts, mirrors whether a check
// can run now (the "Check for Updates…" command is enabled by it) and runs a check on request.
#pragma once

#include <memory>

#include "base/Published.h"
#include "platform/Info.h"
#include "platform/Updater.h"
#include "shell/MacUpdateVersionDisplay.h"

namespace tarvello {

class MacUpdateController : public ObservableObject {
  public:
    // Reads the prerelease name from `info` and starts `updater`, which must outlive the controller.
    MacUpdateController(const Info& info, Updater& updater);

    // False until the updater says otherwise.
    Published<bool> canCheckForUpdates{this, false};

    void checkForUpdates();
    const std::shared_ptr<const MacUpdateVersionDisplay>& versionDisplay() const { return versionDisplay_; }

  private:
    Updater& updater_;
    std::shared_ptr<const MacUpdateVersionDisplay> versionDisplay_;
    Subscription observation_;
};

}  // namespace tarvello
