// Interim forms of the player wrapper's operations, the image dwell timer and the now-playing refresh that
// the coordinator calls; replaced by the player-layer work (the wrapper, dwell and feeds, now playing).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/Log.h"
#include "model/MediaCacheFiles.h"
#include "playback/PlayerStateCalls.h"
#include "state/AppState.h"

namespace tarvello {

namespace {

// The extras are keyed by the wrapper's address and live in the AppState, so there are none once
// the wrapper has no AppState. Callers test for null.
AppState::PlayerStateExtras* extrasOf(const AVPlayerState& state) {
    AppState* app = state.appState.get();
    return app ? &app->playerStateExtras[&state] : nullptr;
}

std::string fixed3(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

}  // namespace

void playbackLog(const AppState& state, std::string_view text) {
    consoleLine(playbackLinePrefix(state.loop().uptime()) + std::string(text));
}

std::string playerDescription(const Player* player) {
    if (!player)
        return "player=none";
    return "player=" + player->name() +
           " time=" + fixed3(player->currentItem() ? player->currentTime() : -1) +
           " rate=" + fixed3(player->rate()) +
           " control=" + std::to_string(static_cast<int>(player->timeControlStatus()));
}

void removePlayerObservers(AVPlayerState& state) {
    if (auto* extras = extrasOf(state))
        extras->stateMonitor = false;
}

// Streams play from their own URL, cached media from the local file. The steps depend on their
// order: the old observation ends before the item changes, and position and volume are set before
// play() so that the first sound has the right place and level.
void loadVideoPlayer(AVPlayerState& state, const PlaylistItem& item, const Media& media, bool replace,
                     bool autoPlay, bool muted, bool pausePrevious) {
    AppState* app = state.appState.get();
    if (!app)
        return;
    playbackLog(*app, "load item=" + item.id + " replace=" + (replace ? "true" : "false") +
                          " autoPlay=" + (autoPlay ? "true" : "false") + " media=" + media.name());
    removePlayerObservers(state);
    auto& extras = app->playerStateExtras[&state];
    extras.selectedItem = item;
    std::optional<std::string> url;
    if (const auto* stream = media.stream()) {
        url = stream->url;
    } else if (const auto* file = media.cacheable()) {
        auto path = mediaFileURL(app->files(), file->fileId, file->fileType);
        if (path.ok())
            url = "file://" + path.value().string();
    }
    extras.stateMonitor = true;
    if (!url) {
        playbackLog(*app, "load failed item=" + item.id + " reason=no-url");
        return;
    }
    // A muted load asks for an item without sound, in addition to the zero volume set further
    // down.
    PlayerItem playerItem{*url, std::nullopt, !muted};
    // Replacing needs an existing player; without one a new player is made even when replace is
    // set. When a new player takes over and pausePrevious is false, the old one plays on for
    // whoever still holds it, as a dissolve needs.
    if (state.currentPlayer && replace) {
        state.currentPlayer->replaceCurrentItem(playerItem);
    } else {
        if (pausePrevious && state.currentPlayer)
            state.currentPlayer->pause();
        if (!app->playerFactory())
            return;
        state.currentPlayer = app->playerFactory()->makePlayer(playerItem);
    }
    auto& player = *state.currentPlayer;
    // The in-point is in milliseconds and seek takes seconds: 2500 becomes 2.5.
    if (item.inPoint)
        player.seek(static_cast<double>(*item.inPoint) / 1000.0);
    float volume = 1.0f;
    if (muted) {
        volume = 0;
    } else if (!item.volume) {
        // An item without its own volume is silent beneath a parent player, so the parent stays
        // audible; on its own it plays at full volume.
        volume = extras.parentPlayer ? 0.0f : 1.0f;
    } else {
        volume = static_cast<float>(*item.volume) / 100.0f;
        // Ducking is all or nothing. A volume of 30 plays this item at 0.3 and mutes the parent; a
        // volume of 0 silences this item and gives the parent back its full level.
        if (extras.parentPlayer) {
            extras.parentPlayer->setVolume(volume > 0 ? 0.0f : 1.0f);
            extras.parentPlayer->setMuted(volume > 0);
        }
    }
    player.setVolume(volume);
    player.setMuted(muted || volume <= 0);
    if (autoPlay)
        player.play();
    extras.outPoint = item.outPoint;
}

// Takes over the player as it is: no seek, volume or play call happens here, so those must be
// settled by the caller or by whoever prepared the player.
void adoptPreparedPlayer(AVPlayerState& state, std::shared_ptr<Player> player, const PlaylistItem& item,
                         const Media&) {
    removePlayerObservers(state);
    state.currentPlayer = std::move(player);
    if (auto* extras = extrasOf(state)) {
        extras->selectedItem = item;
        extras->outPoint = item.outPoint;
        extras->stateMonitor = true;
    }
}

// The log line comes first, while the player can still be described, and the pause comes before
// the clear, after which there is no pointer left to pause. With clear false the player and its
// selected item stay, so playback can go on from there.
void stopPlayerState(AVPlayerState& state, bool clear, bool pause) {
    if (AppState* app = state.appState.get())
        playbackLog(*app, std::string("stop clear=") + (clear ? "true" : "false") + " " +
                              playerDescription(state.currentPlayer));
    if (pause && state.currentPlayer)
        state.currentPlayer->pause();
    removePlayerObservers(state);
    if (clear) {
        state.currentPlayer = nullptr;
        if (auto* extras = extrasOf(state))
            extras->selectedItem = std::nullopt;
    }
}

// Works through the cases in order of precedence: a pause or hidden output ignores the end, a hard
// cut that reports success replaces the normal advance, a mix track reports to the mix, and what
// remains follows the item's next action.
void handleItemEnd(AVPlayerState& state) {
    AppState* app = state.appState.get();
    if (!app || app->userPaused.get() || app->playbackBlockedByOutput)
        return;
    if (app->performHardCut())
        return;
    auto selected = playerSelectedItem(state);
    if (!selected)
        return;
    if (selected->mixTrack) {
        app->mixTrackEnded(*selected->mixTrack, true);
        return;
    }
    // The playlist's present version of the item wins over the copy taken at load, so a next
    // action edited during playback takes effect. The loaded copy serves when the item has since
    // been removed.
    auto current = app->itemsById.get().find(selected->id);
    const PlaylistItem item = current != app->itemsById.get().end() ? current->second : *selected;
    switch (item.nextAction) {
        case NextAction::pause:
            stopPlayerState(state, false, true);
            break;
        case NextAction::next:
            app->nextItem(true, false, true);
            break;
        case NextAction::loop:
            // Without a transition the same player just starts over. With one, the current index
            // is selected again with forceRestart, which selectItem treats as an item change and
            // can therefore dissolve; countPlay is false, so this loop adds no play.
            if (!item.transition) {
                if (state.currentPlayer) {
                    state.currentPlayer->seek(0);
                    state.currentPlayer->play();
                }
            } else if (app->selectedIndex.get()) {
                app->selectItem(*app->selectedIndex.get(), std::nullopt, std::nullopt, true, true, false);
            }
            break;
    }
}

bool hasStateMonitor(const AVPlayerState& state) {
    auto* extras = extrasOf(state);
    return extras && extras->stateMonitor;
}

std::optional<std::int64_t> playerOutPoint(const AVPlayerState& state) {
    auto* extras = extrasOf(state);
    return extras ? extras->outPoint : std::nullopt;
}

std::optional<PlaylistItem> playerSelectedItem(const AVPlayerState& state) {
    auto* extras = extrasOf(state);
    return extras ? extras->selectedItem : std::nullopt;
}

void setPlayerSelectedItem(AVPlayerState& state, std::optional<PlaylistItem> item) {
    if (auto* extras = extrasOf(state))
        extras->selectedItem = std::move(item);
}

void setPlayerParent(AVPlayerState& state, std::shared_ptr<Player> parent) {
    if (auto* extras = extrasOf(state))
        extras->parentPlayer = std::move(parent);
}

// No player, no item or no out-point means there is no limit to enforce. With an out-point of
// 3000, a time of 2.9999 s floors to 2999 and still plays, while 3.0 s does not.
bool mayPlayBeforeOutPoint(const AVPlayerState& state) {
    const auto& player = state.currentPlayer;
    auto outPoint = playerOutPoint(state);
    if (!player || !player->currentItem() || !outPoint)
        return true;
    // Compared in whole milliseconds, the out-point's own timescale.
    return static_cast<std::int64_t>(std::floor(player->currentTime() * 1000.0)) < *outPoint;
}

// ---- now playing ----

void AppState::updateNowPlayingInfo() {}

void clearNowPlaying(AppState&) {}

// ---- image dwell ----

std::optional<double> AppState::itemDurationSeconds(const std::optional<std::string>& itemId) const {
    if (!itemId)
        return std::nullopt;
    auto found = itemsById.get().find(*itemId);
    if (found == itemsById.get().end() || !found->second.duration)
        return std::nullopt;
    return static_cast<double>(*found->second.duration);
}

// Starts or continues the dwell of an image. Time already shown counts: with a duration of 10 and
// 4 seconds elapsed, the timer runs for 6. Asking again for the same item therefore does not
// lengthen its stay.
void AppState::requestImageTimer(const PlaylistItem& item, bool forceAutoAdvance) {
    // While a visual dissolve to this item is pending, its dwell must not begin, or the fade would
    // use up part of it.
    if (pendingDissolveImageTimerItemId && *pendingDissolveImageTimerItemId == item.id) {
        mixTrace("image-timer-request-blocked item=" + item.id + " reason=visual-dissolve-pending");
        return;
    }
    mixTrace("image-timer-request item=" + item.id +
             " forceAutoAdvance=" + (forceAutoAdvance ? "true" : "false"));
    // For the same item this banks the time run so far; for another item it resets the count, so
    // the new image does not inherit the old one's elapsed time.
    stopImageTimer(!currentImageTimerItemId || *currentImageTimerItemId != item.id);
    // An image without a duration, or one whose next action is not next, stays up without a timer
    // unless the advance is forced.
    if (!item.duration || (!forceAutoAdvance && item.nextAction != NextAction::next))
        return;
    currentImageTimerItemId = item.id;
    currentImageTimerStartedAt = loop().now();
    const double duration = static_cast<double>(*item.duration);
    // The floor of 0.01 s keeps the delay positive when the elapsed time has already reached the
    // duration.
    const double remaining = std::max(0.01, duration - currentImageTimerElapsed);
    playbackLog(*this, "image timer start item=" + item.id + " duration=" + fixed3(duration) + " elapsed=" +
                           fixed3(currentImageTimerElapsed) + " remaining=" + fixed3(remaining));
    // The item is captured by value, so the callback does not depend on the playlist entry still
    // existing.
    currentImageTimer = loop().scheduleTimer(remaining, false, weakly([item](AppState& state) {
                                                 state.imageTimerFired(item, item.duration.value_or(0));
                                             }));
}

// With reset false this is a pause: the item id and the elapsed time survive for
// resumeImageTimerIfNeeded. With reset true both are forgotten.
void AppState::stopImageTimer(bool reset) {
    mixTrace(std::string("image-timer-stop-request reset=") + (reset ? "true" : "false"));
    // Adds the current run to the banked time, capped at the item's duration: 4 banked plus 3 run
    // gives 7, and 4 plus 8 with a duration of 10 gives 10. An unknown duration sets no cap.
    // Clearing the start time below keeps a second stop from adding the same run twice.
    if (currentImageTimerStartedAt) {
        const double run = std::max(0.0, loop().now().secondsSince(*currentImageTimerStartedAt));
        const double cap =
            itemDurationSeconds(currentImageTimerItemId).value_or(std::numeric_limits<double>::max());
        currentImageTimerElapsed = std::min(cap, currentImageTimerElapsed + run);
    }
    currentImageTimer.cancel();
    currentImageTimerStartedAt = std::nullopt;
    if (reset) {
        currentImageTimerItemId = std::nullopt;
        currentImageTimerElapsed = 0;
    }
}

void AppState::resumeImageTimerIfNeeded() {
    // The id left by a non-resetting stop marks a paused dwell. A running timer is left alone, and
    // an item no longer in the playlist data is not resumed.
    if (currentImageTimer.isActive() || !currentImageTimerItemId)
        return;
    auto found = itemsById.get().find(*currentImageTimerItemId);
    if (found == itemsById.get().end())
        return;
    const PlaylistItem item = found->second;
    requestImageTimer(item, false);
}

void AppState::imageTimerFired(const PlaylistItem& item, std::int64_t duration) {
    mixTrace("image-timer-fired item=" + item.id);
    currentImageTimerElapsed = static_cast<double>(duration);
    // The reset comes before the advance, so the next item, even the same one again, starts its
    // dwell from zero.
    stopImageTimer(true);
    if (item.mixTrack) {
        mixTrackEnded(*item.mixTrack, true);
    } else {
        nextItem(true, false, true);
    }
}

// Marks the feed as loading and fetches nothing itself.
void AppState::refreshImageFeed(const StreamMedia& stream) {
    setFeedState(stream.id, FeedState::loading);
}

}  // namespace tarvello
