/*
 * Moves the handover between two items through its phases, held in one variant: arming makes it
 * pending, starting makes it running, and a reset brings it back to idle from anywhere. The
 * published item ids are set after each change of phase. Fading players are kept apart from the
 * phase, so a new dissolve can be armed while older players still fade out.
 */
#include "engine/Dissolve.h"

#include <algorithm>

namespace tarvello {

DissolvePending* Dissolve::pendingFor(const std::string& itemId) {
    auto* pending = std::get_if<DissolvePending>(&phase_);
    return pending && pending->itemId == itemId ? pending : nullptr;
}

std::optional<std::string> Dissolve::activeItemId() const {
    if (const auto* pending = std::get_if<DissolvePending>(&phase_))
        return pending->itemId;
    if (const auto* running = std::get_if<DissolveRunning>(&phase_))
        return running->itemId;
    return std::nullopt;
}

void Dissolve::arm(DissolvePending pending) {
    const std::string itemId = pending.itemId;
    phase_ = std::move(pending);
    mirrors_.pendingItemId.set(itemId);
    mirrors_.activeItemId.set(itemId);
}

// The phase must be pending, or std::get throws. The active item stays published, as the same item
// goes on from pending to running.
DissolvePending Dissolve::start(WorkItem end) {
    DissolvePending started = std::move(std::get<DissolvePending>(phase_));
    started.incomingObservation.cancel();
    started.incomingTimeout.cancel();
    visualReadinessTimeout_.cancel();
    phase_ = DissolveRunning{started.itemId, std::move(end)};
    mirrors_.pendingItemId.set(std::nullopt);
    return started;
}

void Dissolve::retired(std::uint64_t id, const std::shared_ptr<Player>& player) {
    std::erase(fadingPlayers_, player);
    retirements_.erase(id);
}

std::vector<std::shared_ptr<Player>> Dissolve::reset() {
    retirements_.clear();
    phase_ = DissolveIdle{};
    visualReadinessTimeout_.cancel();
    imageAwaitingCrossfade_.reset();
    std::vector<std::shared_ptr<Player>> stillSounding;
    // Taking the player out this way also drops the outgoing image.
    if (auto player = std::exchange(childOutgoing_, {}).player)
        stillSounding.push_back(std::move(player));
    for (auto& player : std::exchange(fadingPlayers_, {}))
        stillSounding.push_back(std::move(player));
    mirrors_.pendingItemId.set(std::nullopt);
    mirrors_.activeItemId.set(std::nullopt);
    return stillSounding;
}

}  // namespace tarvello
