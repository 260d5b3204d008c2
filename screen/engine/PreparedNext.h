// The bookkeeping of the prepared next item: how far its player has got (item ready, layer reported by the
// surface, preroll asked for) while it is watched, the preparations that selections have scheduled, and
// the work that an early hard cut leaves behind (the pause of the player it left, the preparation of the
// item after the one cut to, the surface's fallback for a cut that never reports ready).
//
// The prepared item, its media and its player are published on the application state (`preparedNextItemId`,
// `preparedNextMedia`, `preparedNextPlayer`); this part alone assigns them, with its own bookkeeping.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "base/Published.h"
#include "model/Media.h"
#include "platform/Player.h"

namespace tarvello {

class PreparedNext {
  public:
    struct Mirrors {
        PublishedBy<PreparedNext, std::optional<std::string>>& itemId;
        PublishedBy<PreparedNext, std::optional<Media>>& media;
        PublishedBy<PreparedNext, std::shared_ptr<Player>>& player;
    };
    explicit PreparedNext(Mirrors mirrors) : mirrors_(mirrors) {}
    PreparedNext(const PreparedNext&) = delete;
    PreparedNext& operator=(const PreparedNext&) = delete;

    // `player` now prepares `itemId` with `media`; its readiness starts forgotten.
    void publish(std::string itemId, Media media, std::shared_ptr<Player> player) {
        mirrors_.itemId.set(std::move(itemId));
        mirrors_.media.set(std::move(media));
        mirrors_.player.set(std::move(player));
        forget();
    }
    // Empties the prepared set and forgets its readiness; returns the player it held, still playing.
    std::shared_ptr<Player> take() {
        forget();
        auto player = mirrors_.player.get();
        mirrors_.itemId.set(std::nullopt);
        mirrors_.media.set(std::nullopt);
        mirrors_.player.set(nullptr);
        return player;
    }

    // The observations of a newly prepared player (its readiness starts forgotten, and the observations
    // may report at once, so they are made after `forget` and kept here).
    void watch(PlayerObservation player, PlayerObservation item) {
        playerObservation_ = std::move(player);
        itemObservation_ = std::move(item);
    }
    // The prepared set was emptied: the watch ends and the readiness is forgotten.
    void forget() {
        itemObservation_.cancel();
        playerObservation_.cancel();
        itemReady_ = false;
        layerReady_ = false;
        prerolled_ = false;
    }

    bool itemReady() const { return itemReady_; }
    bool layerReady() const { return layerReady_; }
    bool prerolled() const { return prerolled_; }
    // The cut onto the prepared player can be made: its item and its layer are ready.
    bool readyToCut() const { return itemReady_ && layerReady_; }
    void setItemReady(bool ready) { itemReady_ = ready; }
    void markLayerReady() { layerReady_ = true; }
    void markPrerolled() { prerolled_ = true; }

    // Every selection schedules its own preparation; a stop of playback cancels them all, with the
    // preparation that follows a hard cut.
    void schedule(WorkItem preparation) {
        std::erase_if(preparations_, [](const WorkItem& work) { return !work.isActive(); });
        preparations_.push_back(std::move(preparation));
    }
    void scheduleAfterCut(WorkItem preparation) { afterCut_ = std::move(preparation); }
    void cancelScheduled() {
        preparations_.clear();
        afterCut_.cancel();
    }

    // The pause of a player a hard cut left: never cancelled (off screen, it would still sound).
    void keepCutFollowUp(WorkItem pause) {
        std::erase_if(cutFollowUps_, [](const WorkItem& work) { return !work.isActive(); });
        cutFollowUps_.push_back(std::move(pause));
    }

    // The surface's fallback for a cut whose new content never reports ready.
    void armCutFallback(WorkItem fallback) { cutFallback_ = std::move(fallback); }
    void cancelCutFallback() { cutFallback_.cancel(); }
    bool isCutFallbackArmed() const { return cutFallback_.isActive(); }

  private:
    Mirrors mirrors_;
    bool itemReady_ = false;
    bool layerReady_ = false;
    bool prerolled_ = false;
    PlayerObservation itemObservation_;
    PlayerObservation playerObservation_;
    std::vector<WorkItem> preparations_;
    WorkItem afterCut_;
    std::vector<WorkItem> cutFollowUps_;
    WorkItem cutFallback_;
};

}  // namespace tarvello
