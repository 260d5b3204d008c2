// The dissolve and prepared-next entry points that selection and mix playback call. Completed by the
// dissolve work (readiness waits, volume ramps, retirement, preparation and the early hard cut); until
// then a dissolve is published to the surface and the outgoing player is left to it.
#include "playback/PlayerStateCalls.h"
#include "state/AppState.h"

namespace tarvello {

// The transition is read from `transitionSource`, and without one the change is a plain cut. For a
// split, the outgoing media is not examined, but the incoming media must be dissolvable in either
// case.
bool AppState::canDissolve(bool itemChange, const PlaylistItem* transitionSource, const Media* outgoing,
                           const Media* incoming, bool noChildIndexRequested) {
    if (!itemChange || !transitionSource || !transitionSource->transition || !noChildIndexRequested)
        return false;
    // A split on screen has no media of its own but still hands over through a dissolve.
    if (!isSplit(*transitionSource) && !isDissolvable(outgoing))
        return false;
    return isDissolvable(incoming);
}

// Takes the first match in the order itemsForIds returns. Children without media, audio files and
// other stream types are passed over: an audio file, an HLS stream and an image give the image. No
// child list gives an empty result.
std::optional<PlaylistItem> AppState::firstVisualChild(const PlaylistItem& item) const {
    for (const auto& child : itemsForIds(item.childItemIds.value_or(std::vector<std::string>{}))) {
        auto media = mediaFor(child);
        if (!media)
            continue;
        if (const auto* file = media->cacheable()) {
            if (file->mediaType == MediaType::image || file->mediaType == MediaType::video)
                return child;
        } else if (const auto* stream = media->stream()) {
            if (stream->type == StreamType::Image || stream->type == StreamType::WebPage)
                return child;
        }
    }
    return std::nullopt;
}

void AppState::prepareNextItem() {}

// The observations go first, so that pausing and clearing the player is not reported to them. The
// pause is needed because dropping this reference does not stop a player that something else still
// holds.
void AppState::discardPreparedNext() {
    preparedNextItemObservation.reset();
    preparedNextPlayerObservation.reset();
    if (preparedNextPlayer.get())
        preparedNextPlayer.get()->pause();
    preparedNextItemId = std::nullopt;
    preparedNextMedia = std::nullopt;
    preparedNextPlayer = nullptr;
    preparedNextReady = false;
    preparedNextLayerIsReady = false;
    preparedNextPrerolled = false;
}

// Hands the prepared player to the caller without pausing it. If another item was prepared, or
// none, the result is null and the preparation stays as it was.
std::shared_ptr<Player> AppState::adoptPreparedForDissolve(const std::string& itemId) {
    if (!preparedNextItemId.get() || *preparedNextItemId.get() != itemId || !preparedNextPlayer.get())
        return nullptr;
    auto player = preparedNextPlayer.get();
    preparedNextItemObservation.reset();
    preparedNextPlayerObservation.reset();
    preparedNextItemId = std::nullopt;
    preparedNextMedia = std::nullopt;
    // The slot is emptied once `player` holds its own reference; a later discardPreparedNext would
    // otherwise pause the player that is now in use.
    preparedNextPlayer = nullptr;
    preparedNextReady = false;
    preparedNextLayerIsReady = false;
    preparedNextPrerolled = false;
    return player;
}

// Publishes the dissolve and sets no timers or observers. An empty id is stored as well, which
// leaves no item pending or active.
void AppState::beginPendingDissolve(std::optional<std::string> itemId, std::shared_ptr<Player> outgoingPlayer,
                                    bool clearsCurrentPlayer, bool waitsForIncomingPlayer, bool waitsForLayer,
                                    bool outgoingHasAudio, std::optional<float> incomingVolume,
                                    bool layerReady, bool waitsForVisual) {
    pendingDissolveItemId = itemId;
    activeDissolveItemId = itemId;
    pendingDissolveOutgoingPlayer = std::move(outgoingPlayer);
    pendingDissolveClearsCurrentPlayer = clearsCurrentPlayer;
    // Ready from the start when there is no incoming player to wait for.
    pendingDissolveIncomingPlayerReady = !waitsForIncomingPlayer;
    pendingDissolveWaitsForLayer = waitsForLayer;
    pendingDissolveOutgoingHasAudio = outgoingHasAudio;
    pendingDissolveIncomingVolume = incomingVolume;
    pendingDissolveLayerReady = layerReady;
    pendingDissolveWaitsForVisual = waitsForVisual;
    pendingDissolveAudioStarted = false;
}

void AppState::pendingDissolvePlayerReady(std::shared_ptr<Player>, const std::string&) {
    pendingDissolveIncomingPlayerReady = true;
}

void AppState::startPendingDissolve(const std::string&) {}

void AppState::armVisualDissolveReadiness(const std::string&, std::shared_ptr<Player>) {}

void AppState::cancelCutReadinessFallback() {
    cutReadinessFallbackWorkItem.cancel();
}

// Loads the media on the parent or child wrapper. A load on the parent also clears the child, so
// that a mix's old visual track does not play on beneath the new item.
void AppState::loadOnPlayerState(const PlaylistItem& item, const Media& media, bool onChild, bool replace,
                                 bool autoPlay, bool pausePrevious) {
    auto& state = onChild ? *childPlayerState.get() : *parentPlayerState.get();
    const auto* file = media.cacheable();
    const auto* stream = media.stream();
    // A video file or a live stream always gets a fresh player, and with it a fresh layer.
    const bool freshPlayer =
        (file && file->mediaType == MediaType::video) || (stream && stream->type == StreamType::HLS);
    // `replace` counts only for media that may reuse a player: with `replace` true, a video file
    // still passes false, while an audio file passes true.
    loadVideoPlayer(state, item, media, replace && !freshPlayer, autoPlay, false, pausePrevious);
    if (!onChild) {
        auto& child = *childPlayerState.get();
        // The first test matters: with no child player and no outgoing one, two null pointers
        // would compare equal.
        const bool keptForDissolve =
            child.currentPlayer && child.currentPlayer == childDissolveOutgoingPlayer;
        // A child whose player is fading out is left to the dissolve. An outgoing player that is
        // no longer the child's current one does not prevent the stop.
        if (!keptForDissolve && (child.currentPlayer || childDissolveOutgoingPlayer))
            stopPlayerState(child, true, true);
    }
    // Checked after the load, because a live stream has just been given a new player and the
    // monitor must follow that one.
    if (stream && stream->type == StreamType::HLS && state.currentPlayer)
        startHLSMonitor(stream->id, state.currentPlayer);
}

// False reports that no cut was made.
bool AppState::performHardCut() {
    return false;
}

void AppState::dissolveBoundaryReached(const PlaylistItem&) {}

}  // namespace tarvello
