/*
 * Reads the id and playlist id through std::visit, so callers need not ask which kind of event is
 * held.
 */
#include "model/ScheduledEvent.h"

namespace tarvello {

const std::string& ScheduledEvent::id() const {
    return std::visit([](const auto& event) -> const std::string& { return event.id; }, value_);
}

const std::string& ScheduledEvent::playlistId() const {
    return std::visit([](const auto& event) -> const std::string& { return event.playlistId; }, value_);
}

}  // namespace tarvello
