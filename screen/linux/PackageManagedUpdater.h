// The updater of a program installed by the system's package manager: updates come with the system's own
// updates, so the program never offers a check of its own (and never pretends to run one).
#pragma once

#include "platform/Updater.h"

namespace tarvello {

class PackageManagedUpdater final : public Updater {
  public:
    void start(std::shared_ptr<const UpdateVersionDisplay>) override {}
    // A check is never possible: nothing is ever delivered.
    Subscription observeCanCheck(std::function<void(bool)>) override { return {}; }
    void checkForUpdates() override {}
};

}  // namespace tarvello
