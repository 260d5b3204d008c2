// Plays the unified surface's side of the dissolve and hard-cut handshake on the simulated players: it
// builds a layer for the incoming and for the prepared player, reports them ready as the surface does,
// begins the crossfade when the engine waits for it and reports the crossfade's end. Every report can
// also be made by hand (automatic = false) to test the orders in which they may arrive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineInternals.h"
#include "PendingDissolve.h"
#include "PlayerLayerHarness.h"
#include "base/Signal.h"
#include "engine/AppState.h"

namespace tarvello::testing {

using layer::item;
using layer::video;

class DissolveSurfaceStandIn {
  public:
    DissolveSurfaceStandIn(AppState& state, layer::PlayerLayerHarness& h, bool automatic = true)
        : state_(state), h_(h), automatic_(automatic) {
        transitions_ = state.unifiedVisualTransitionVersion.subscribe([this](const std::int64_t&) {
            transitionRequests.push_back(state_.unifiedVisualTransitionItemId.get().value_or("none"));
        });
        // New content on screen: the surface builds its layer.
        content_ = state.visualPlaybackVersion.subscribe([this](const std::int64_t&) {
            if (automatic_)
                watchIncoming();
        });
        prepared_ = state.preparedNextPlayer.subscribe([this](const std::shared_ptr<Player>& player) {
            if (automatic_ && player)
                watchPrepared();
        });
        cuts_ = state.hardCutVersion.subscribe(
            [this](const std::int64_t&) { cutTimes.push_back(h_.loop.uptime()); });
    }

    // Builds the incoming layer on the parent's current player and reports it ready once it is.
    void watchIncoming() {
        auto player = state_.parentPlayerState.get()->currentPlayer;
        auto id = state_.unifiedVisualTransitionItemId.get();
        if (!id)
            id = state_.selectedItemId.get();
        if (!player || !id)
            return;
        incomingSurface_ = h_.players->makeVideoSurface();
        incomingSurface_->setPlayer(player);
        incomingReady_ = incomingSurface_->observeReadyForDisplay([this, player, id = *id](bool ready) {
            if (!ready)
                return;
            h_.loop.post([this, player, id] { reportIncomingLayer(player, id); });
        });
    }
    void reportIncomingLayer(const std::shared_ptr<Player>& player, const std::string& id) {
        layerReports.push_back(h_.loop.uptime());
        inside(state_).preparedLayerReady(player, id);
        inside(state_).pendingDissolveLayerBecameReady(player, id);
        if (automatic_)
            beginCrossfade();
    }

    // The surface begins its crossfade: it starts a dissolve that waits for it, then finishes after the
    // transition's duration.
    void beginCrossfade() {
        inside(state_).visualCrossfadeBegan();
        auto id = state_.unifiedVisualTransitionItemId.get();
        if (!id)
            return;
        finish_ = h_.loop.postAfter(state_.unifiedVisualTransitionDuration.get(),
                                    [this, id = *id] { inside(state_).dissolveFinished(id); });
    }

    // Builds the prepared layer in the idle slot and reports it ready once it is.
    void watchPrepared() {
        auto player = state_.preparedNextPlayer.get();
        auto id = state_.preparedNextItemId.get();
        if (!player || !id)
            return;
        preparedSurface_ = h_.players->makeVideoSurface();
        preparedSurface_->setPlayer(player);
        preparedReady_ = preparedSurface_->observeReadyForDisplay([this, player, id = *id](bool ready) {
            if (ready)
                h_.loop.post([this, player, id] { reportPreparedLayer(player, id); });
        });
    }
    void reportPreparedLayer(const std::shared_ptr<Player>& player, const std::string& id) {
        preparedReports.push_back(h_.loop.uptime());
        inside(state_).preparedLayerReady(player, id);
    }

    std::vector<std::string> transitionRequests;
    std::vector<double> layerReports;
    std::vector<double> preparedReports;
    std::vector<double> cutTimes;

  private:
    AppState& state_;
    layer::PlayerLayerHarness& h_;
    bool automatic_;
    Subscription transitions_;
    Subscription content_;
    Subscription prepared_;
    Subscription cuts_;
    std::shared_ptr<VideoSurface> incomingSurface_;
    std::shared_ptr<VideoSurface> preparedSurface_;
    PlayerObservation incomingReady_;
    PlayerObservation preparedReady_;
    WorkItem finish_;
};

// One recorded call of a player, for the volume curves.
struct TimedValue {
    double uptime;
    double value;
};

inline std::vector<TimedValue> callValues(const SimPlayerBackend& players,
                                          const std::shared_ptr<Player>& player, const std::string& call) {
    std::vector<TimedValue> out;
    for (const auto& c : players.callsOf(player->id()))
        if (c.call == call)
            out.push_back({c.uptime, c.value});
    return out;
}

inline Media image(std::string id) {
    Media media = video(std::move(id));
    media.cacheable()->mediaType = MediaType::image;
    media.cacheable()->fileType = "jpg";
    return media;
}

inline Media liveStream(std::string id, std::string url) {
    StreamMedia stream;
    stream.id = std::move(id);
    stream.name = "Live";
    stream.url = std::move(url);
    stream.type = StreamType::HLS;
    return Media(stream);
}

inline PlaylistItem dissolving(PlaylistItem item, double duration) {
    item.transition = PlaybackTransition::dissolve;
    item.transitionDuration = duration;
    return item;
}

// Playlist "p" of one mix "mix" driven by its visual track: the pictures "first" and "pic", 5 s each,
// each dissolving into the next over 1 s.
inline PersistedData dissolvingPictureMix() {
    PlaylistItem mix = item("mix");
    mix.itemType = PlaylistItemType::mix;
    mix.mediaId = std::nullopt;
    mix.mixDriver = MixTrack::visual;
    mix.childItemIds = std::vector<std::string>{"first", "pic"};
    PersistedData data;
    data.playlistsById["p"] = Playlist{.id = "p", .name = "P", .itemIds = {"mix"}};
    data.itemsById["mix"] = mix;
    std::int64_t sort = 0;
    for (const char* id : {"first", "pic"}) {
        PlaylistItem child = dissolving(item(id), 1.0);
        child.parentItemId = "mix";
        child.mixTrack = MixTrack::visual;
        child.duration = 5;
        child.sort = sort++;
        data.itemsById[id] = child;
        data.mediaById[*child.mediaId] = image(*child.mediaId);
    }
    return data;
}

// A playlist "p" of the given items on a started state, with the surface's part played by a stand-in.
class DissolveScenario : public ::testing::Test {
  protected:
    layer::PlayerLayerHarness h;
    std::unique_ptr<AppState> state;
    std::vector<PlaylistItem> items;

    void start(std::vector<std::pair<PlaylistItem, Media>> content) {
        items.clear();
        PersistedData data;
        Playlist playlist;
        playlist.id = "p";
        playlist.name = "P";
        for (auto& [item, media] : content) {
            playlist.itemIds.push_back(item.id);
            data.itemsById[item.id] = item;
            data.mediaById[*item.mediaKey()] = media;
            items.push_back(item);
        }
        data.playlistsById["p"] = playlist;
        state = h.start(data);
        inside(*state).selection().choosePlaylist("p");
    }

    Media mediaOf(std::size_t index) const { return state->mediaById.get().at(*items.at(index).mediaKey()); }
    std::shared_ptr<Player> parentPlayer() const { return state->parentPlayerState.get()->currentPlayer; }

    // The operator picks an item (a hard cut unless the item on screen dissolves).
    void select(std::size_t index) { state->selectItem(static_cast<std::int64_t>(index)); }
    // Playback moves on by itself, as at an item's end or its dissolve boundary.
    void advanceTo(std::size_t index) {
        state->selectItem(static_cast<std::int64_t>(index), {.automatic = true});
    }
};

}  // namespace tarvello::testing
