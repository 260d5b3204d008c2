// The prepared next item: 0.5 s after a selection the player of the item that follows is built, watched
// until it and its item are ready, prerolled, and its layer is built by the surface in the idle slot, so
// that a cut or a dissolve onto it shows no gap while the file opens. Also the loader that selection uses
// to put an item's media on a player wrapper.
#include "engine/AppStateParts.h"
#include "engine/PlayerItems.h"
#include "model/PlaylistRules.h"

namespace tarvello {

namespace {

const char* text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

void AppState::prepareNextItem() {
    const Playlist* playlist = selectedPlaylistRecord();
    if (!selectedIndex.get() || !playlist)
        return;
    const std::int64_t selected = *selectedIndex.get();
    const auto& current = selectedItem.get();

    std::int64_t nextIndex = 0;
    if (current && current->transition && current->nextAction == NextAction::loop) {
        nextIndex = selected;  // the item dissolves onto itself
    } else {
        auto next = nextPlayableIndex(selected, *playlist, itemsById.get(), &mediaById.get(), true);
        if (!next)
            return;
        nextIndex = *next;
    }
    const auto& ids = playlist->itemIds;
    // A selected index outside the list (the list changed under it) prepares nothing.
    if (nextIndex < 0 || nextIndex >= static_cast<std::int64_t>(ids.size()))
        return;
    auto candidate = itemsById.get().find(ids[static_cast<std::size_t>(nextIndex)]);
    if (candidate == itemsById.get().end())
        return;
    const PlaylistItem nextItem = candidate->second;
    const auto& key = nextItem.mediaKey();
    if (!key)
        return;
    auto mediaEntry = mediaById.get().find(*key);
    if (mediaEntry == mediaById.get().end())
        return;
    const Media nextMedia = mediaEntry->second;

    // A feed image is fetched ahead so that it is fresh in the cache when it is shown.
    if (const auto* stream = nextMedia.stream()) {
        if (stream->type == StreamType::Image || stream->type == StreamType::WebPage)
            refreshImageFeed(*stream);
    }

    if (preparedNextPlayer.get())
        return;  // at most one prepared player
    if (!current || !selectedMedia.get())
        return;
    if (!canPrepareHardCut(*current, *selectedMedia.get(), nextItem, nextMedia) &&
        !canPrepareDissolve(*current, *selectedMedia.get(), nextItem, nextMedia)) {
        return;
    }
    if (!playerFactory())
        return;
    auto player = makePreparedPlayer(*playerFactory(), files(), nextItem, nextMedia);
    if (!player)
        return;

    preparedNext_.publish(nextItem.id, nextMedia, player);

    auto playerObservation =
        player->observeStatus(guarded(lifetime_, [this](PlayerStatus) { tryPrerollPrepared(); }));
    PlayerObservation itemObservation;
    if (player->currentItem()) {
        itemObservation = player->observeItemStatus(
            guarded(lifetime_, [this, weakPlayer = std::weak_ptr<Player>(player)](PlayerStatus status) {
                if (auto player = weakPlayer.lock())
                    preparedItemStatusChanged(player, status);
            }));
    }
    preparedNext_.watch(std::move(playerObservation), std::move(itemObservation));
    playbackLine(loop(), "prepare next item=" + nextItem.id + " " + playerDebugDescription(player));
}

void AppState::tryPrerollPrepared() {
    const auto& player = preparedNextPlayer.get();
    if (preparedNext_.prerolled() || !player)
        return;
    if (player->status() != PlayerStatus::readyToPlay || player->itemStatus() != PlayerStatus::readyToPlay)
        return;
    preparedNext_.markPrerolled();
    player->preroll(1.0, guarded(lifetime_, [this](bool finished) { preparedPrerollFinished(finished); }));
}

void AppState::preparedItemStatusChanged(const std::shared_ptr<Player>& player, PlayerStatus status) {
    if (player != preparedNextPlayer.get())
        return;
    if (status != PlayerStatus::readyToPlay)
        return;
    preparedNext_.setItemReady(true);
    playbackLine(loop(), "prepared item ready item=" + preparedNextItemId.get().value_or("none"));
    tryPrerollPrepared();
    if (preparedNext_.readyToCut())
        parentPlayerState.get()->scheduleEarlyHardCut();
}

void AppState::preparedPrerollFinished(bool finished) {
    // The completion may come from the media stack's own thread; the line is written on the main loop.
    loop().post(weakly([finished](AppState& state) {
        playbackLine(state.loop(),
                     "prepared preroll item=" + state.preparedNextItemId.get().value_or("none") +
                         " finished=" + text(finished));
    }));
}

void AppState::preparedLayerReady(std::shared_ptr<Player> player, const std::string& itemId) {
    if (player != preparedNextPlayer.get())
        return;
    if (!preparedNextItemId.get() || *preparedNextItemId.get() != itemId)
        return;
    bool ready = preparedNext_.itemReady();
    if (!ready && player)
        ready = player->currentItem() && player->itemStatus() == PlayerStatus::readyToPlay;
    preparedNext_.setItemReady(ready);
    preparedNext_.markLayerReady();
    playbackLine(loop(), "prepared layer ready item=" + itemId + " ready=" + text(ready));
    if (preparedNext_.readyToCut())
        parentPlayerState.get()->scheduleEarlyHardCut();
}

std::shared_ptr<Player> AppState::takePreparedNext() {
    return preparedNext_.take();
}

void AppState::discardPreparedNext() {
    auto player = takePreparedNext();
    // Until the restart after a hard cut the set still names the player now on screen: that one plays on
    // (it may be the outgoing player of a dissolve).
    if (player && player != parentPlayerState.get()->currentPlayer)
        player->pause();
}

void AppState::restartPreparedNext() {
    // After a hard cut the prepared player is the current one: it is dropped from the set, not paused.
    takePreparedNext();
    prepareNextItem();
}

std::shared_ptr<Player> AppState::adoptPreparedForDissolve(const std::string& itemId) {
    if (!preparedNextItemId.get() || *preparedNextItemId.get() != itemId || !preparedNextPlayer.get())
        return nullptr;
    // The player of a hard cut just made is the outgoing one, not an incoming one.
    if (preparedNextPlayer.get() == parentPlayerState.get()->currentPlayer)
        return nullptr;
    auto player = takePreparedNext();
    playbackLine(loop(), "adopt prepared dissolve item=" + itemId + " " + playerDebugDescription(player));
    return player;
}

void AppState::loadOnPlayerState(const PlaylistItem& item, const Media& media, LoadOptions options) {
    const bool onChild = options.onChild;
    const bool replace = options.replace;
    const bool autoPlay = options.autoPlay;
    const bool pausePrevious = options.pausePrevious;
    const auto& state = onChild ? childPlayerState.get() : parentPlayerState.get();
    const auto* file = media.cacheable();
    const auto* stream = media.stream();
    const bool isVideoFile = file && file->mediaType == MediaType::video;
    const bool isLiveStream = stream && stream->type == StreamType::HLS;

    // The surface shows content named like the prepared item only after a hard cut. Loading that item
    // any other way (an operator's selection, a refused cut) must therefore drop the prepared set, or the
    // picture would stay on the outgoing item while the new one plays.
    if (!onChild && preparedNextItemId.get() && *preparedNextItemId.get() == item.id)
        discardPreparedNext();

    // A video file or a live stream always gets a fresh player, and with it a fresh layer.
    state->loadVideoPlayer(item, media,
                           {.replace = replace && !isVideoFile && !isLiveStream,
                            .autoPlay = autoPlay,
                            .pausePrevious = pausePrevious});
    if (!onChild) {
        const auto& child = childPlayerState.get();
        const auto& childPlayer = child->currentPlayer;
        const auto& childOutgoing = dissolve_.childOutgoing().player;
        const bool keptForDissolve = childPlayer && childPlayer == childOutgoing;
        if (!keptForDissolve && (childPlayer || childOutgoing))
            child->stop({.clear = true, .pause = true});
    }
    if (isLiveStream && state->currentPlayer)
        startHLSMonitor(stream->id, state->currentPlayer);
}

}  // namespace tarvello
