/*
 * Picks the subsystem for log entries, treating an empty bundle identifier as absent.
 */
#include "platform/SystemLog.h"

namespace tarvello {

std::string systemLogSubsystem(const std::optional<std::string>& bundleIdentifier) {
    if (bundleIdentifier && !bundleIdentifier->empty())
        return *bundleIdentifier;
    return "app.tarvello.screen";
}

}  // namespace tarvello
