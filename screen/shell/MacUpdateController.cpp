/*
 * Starts the updater with version texts built from the information table, then copies each
 * reported ability to check into a published flag and forwards check requests.
 */
#include "shell/MacUpdateController.h"

#include "shell/ShellTexts.h"

namespace tarvello {

MacUpdateController::MacUpdateController(const Info& info, Updater& updater)
    : updater_(updater),
      versionDisplay_(
          std::make_shared<const MacUpdateVersionDisplay>(info.string(shell_texts::prereleaseKey))) {
    updater_.start(versionDisplay_);
    observation_ = updater_.observeCanCheck([this](bool canCheck) { canCheckForUpdates = canCheck; });
}

void MacUpdateController::checkForUpdates() {
    updater_.checkForUpdates();
}

}  // namespace tarvello
