// Notes an entry into the playback coordinator from outside it (see AppState::coordinatorCalls).
#pragma once

#include <string>

#include "state/AppState.h"

namespace tarvello {

// Counts how deep the coordinator is entered for the lifetime of the object, so it has to be a
// named local: a temporary would end the entry at once.
class CoordinatorEntry {
  public:
    CoordinatorEntry(AppState& state, std::string call) : state_(state) {
        // Only the entry that finds depth 0 records its call; one nested inside it raises 1 to 2
        // and adds nothing.
        if (state_.coordinatorDepth++ == 0)
            state_.coordinatorCalls.push_back(std::move(call));
    }
    ~CoordinatorEntry() { --state_.coordinatorDepth; }
    // A copy would lower the depth a second time without having raised it.
    CoordinatorEntry(const CoordinatorEntry&) = delete;
    CoordinatorEntry& operator=(const CoordinatorEntry&) = delete;

  private:
    AppState& state_;
};

inline std::string callText(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "nil";
}
inline std::string callText(const std::optional<std::string>& value) {
    return value ? *value : "nil";
}
inline std::string callText(bool value) {
    return value ? "true" : "false";
}

}  // namespace tarvello
