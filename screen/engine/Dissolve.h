// The engine's side of the dissolves: where the handover to the next item stands (idle, pending while it
// waits for the incoming player, its layer or the surface's crossfade, running for its duration), the
// outgoing players still fading out until they are retired, the visual-readiness wait, the image whose
// dwell waits for its crossfade, and the outgoing picture of a child dissolve.
//
// Only the application state changes it. The items of the pending and the running dissolve are published
// on the state (`pendingDissolveItemId`, `activeDissolveItemId`); this part keeps them with each change of
// phase, and no one else assigns them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/MainLoop.h"
#include "base/Published.h"
#include "platform/Player.h"

namespace tarvello {

struct DissolveIdle {};

// A dissolve set up by a selection or a mix track, waiting to start.
struct DissolvePending {
    std::string itemId{};
    std::shared_ptr<Player> outgoingPlayer{};
    // At retirement, the parent wrapper is stopped too when the outgoing player is still its current one.
    bool clearsCurrentPlayer = false;
    bool outgoingHasAudio = false;
    // The volume the incoming player fades up to; none: it is not faded in.
    std::optional<float> incomingVolume{};
    // The incoming player is ready to play, or is not waited for.
    bool incomingPlayerReady = false;
    // The start also waits for the surface to report the incoming layer, and whether it has.
    bool waitsForLayer = false;
    bool layerReady = false;
    // The start waits for the surface to begin its crossfade.
    bool waitsForVisual = false;
    // The wait for the incoming player: its status observation and the time-out that gives up on it.
    PlayerObservation incomingObservation{};
    WorkItem incomingTimeout{};
};

// A dissolve under way; it ends when `end` runs, the dissolve's duration after its start.
struct DissolveRunning {
    std::string itemId{};
    WorkItem end{};
};

using DissolvePhase = std::variant<DissolveIdle, DissolvePending, DissolveRunning>;

// How a selection or a mix track sets up a pending dissolve.
struct PendingDissolveSetup {
    std::shared_ptr<Player> outgoingPlayer{};
    bool clearsCurrentPlayer = false;
    bool waitsForIncomingPlayer = false;
    bool waitsForLayer = false;
    bool outgoingHasAudio = false;
    std::optional<float> incomingVolume{};
    bool layerReady = false;
    bool waitsForVisual = false;
    // The incoming visual is a still picture: the surface waits for its pixels.
    bool incomingIsPicture = false;
};

// The picture a child dissolve fades out: the image on screen, or the child player.
struct ChildDissolveOutgoing {
    std::optional<std::string> imageURL{};
    std::shared_ptr<Player> player{};
};

class Dissolve {
  public:
    // The published items of the phase: the pending dissolve's, and the pending or running one's.
    struct Mirrors {
        PublishedBy<Dissolve, std::optional<std::string>>& pendingItemId;
        PublishedBy<Dissolve, std::optional<std::string>>& activeItemId;
    };
    explicit Dissolve(Mirrors mirrors) : mirrors_(mirrors) {}
    Dissolve(const Dissolve&) = delete;
    Dissolve& operator=(const Dissolve&) = delete;

    const DissolvePhase& phase() const { return phase_; }
    const DissolvePending* pending() const { return std::get_if<DissolvePending>(&phase_); }
    // The pending dissolve when it is the one of `itemId`; readiness reports for other items are ignored.
    DissolvePending* pendingFor(const std::string& itemId);
    // The item of the pending or running dissolve.
    std::optional<std::string> activeItemId() const;

    // Replaces whatever phase there was by `pending` (ending the wait of an earlier pending dissolve).
    void arm(DissolvePending pending);
    // Pending to running: ends the waits and hands back what the start needs of the pending dissolve.
    DissolvePending start(WorkItem end);
    // The running dissolve has had its duration.
    void runOut() {
        phase_ = DissolveIdle{};
        mirrors_.activeItemId.set(std::nullopt);
    }

    // The readiness wait of the incoming picture (the pending layer or a child's visual); a new one replaces
    // it.
    void awaitVisualReadiness(WorkItem timeout) { visualReadinessTimeout_ = std::move(timeout); }
    void endVisualReadinessWait() { visualReadinessTimeout_.cancel(); }

    // An outgoing player fades out until its retirement, which `schedule(id)` arms; `retired(id)` ends it.
    template <class Schedule>
    void retire(std::shared_ptr<Player> player, Schedule&& schedule) {
        fadingPlayers_.push_back(player);
        const std::uint64_t id = ++lastRetirement_;
        retirements_[id] = schedule(id);
    }
    void retired(std::uint64_t id, const std::shared_ptr<Player>& player);
    // Outgoing players still fading out, oldest first.
    const std::vector<std::shared_ptr<Player>>& fadingPlayers() const { return fadingPlayers_; }
    std::size_t pendingRetirements() const { return retirements_.size(); }

    // The mix image whose dwell starts only once its crossfade has finished.
    const std::optional<std::string>& imageAwaitingCrossfade() const { return imageAwaitingCrossfade_; }
    void setImageAwaitingCrossfade(std::optional<std::string> itemId) {
        imageAwaitingCrossfade_ = std::move(itemId);
    }

    const ChildDissolveOutgoing& childOutgoing() const { return childOutgoing_; }
    void setChildOutgoing(ChildDissolveOutgoing outgoing) { childOutgoing_ = std::move(outgoing); }
    void setChildOutgoingPlayer(std::shared_ptr<Player> player) { childOutgoing_.player = std::move(player); }

    // Ends every stage at once: back to idle, no waits, no retirements. Returns the players that were still
    // fading out (the child's outgoing one first), which the caller pauses.
    std::vector<std::shared_ptr<Player>> reset();

  private:
    Mirrors mirrors_;
    DissolvePhase phase_;
    WorkItem visualReadinessTimeout_;
    std::vector<std::shared_ptr<Player>> fadingPlayers_;
    std::map<std::uint64_t, WorkItem> retirements_;
    std::uint64_t lastRetirement_ = 0;
    std::optional<std::string> imageAwaitingCrossfade_;
    ChildDissolveOutgoing childOutgoing_;
};

}  // namespace tarvello
