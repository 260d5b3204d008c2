// Item selection: the one entry through which a playlist item becomes the current item, the full stop of
// playback and play counting.
#include <algorithm>

#include "base/Log.h"
#include "base/ValueText.h"
#include "engine/AppStateParts.h"
#include "engine/CoordinatorEntries.h"
#include "engine/MixTracks.h"
#include "engine/SelectionRequest.h"
#include "engine/SplitCompositeSnapshot.h"

namespace tarvello {

// Checks first, then hands over to the mix, split or media path. A request that is held back or
// cannot be resolved returns before the current selection is touched. The checks run in an order
// that matters, because each path stops players and drops state that the earlier steps still read.
void AppState::selectItem(std::int64_t index, SelectOptions options) {
    // The entry lives until the method returns, so a stopPlayback or a redirected selectItem
    // called from here runs inside it.
    const auto entry = coordinatorEntries_.enter([&] {
        return "selectItem(" + std::to_string(index) + ", " + callText(options.childIndex) + ", " +
               callText(options.childItemId) + ", " + callText(options.automatic) + ", " +
               callText(options.forceRestart) + ", " + callText(options.recordPlay) + ")";
    });
    if (holdSelectionForOutput())
        return;
    auto request = resolveSelection(index, std::move(options));
    if (!request)
        return;
    // Done before the playable check, so the split's leftover audio also ends when the incoming
    // item turns out to be unplayable.
    releaseSplitBoundaryAudio(request->item);
    if (!isPlayable(request->item, itemsById.get(), &mediaById.get())) {
        redirectUnplayableSelection(*request);
        return;
    }
    // The operator's choice ends a pause.
    if (!request->options.automatic)
        userPaused = false;
    // Must come before the three paths below: they leave the mix, clear the child and stop the
    // players from which the outgoing side is read.
    takeOutgoing(*request);

    if (isMix(request->item)) {
        selectMix(*request);
    } else if (isSplit(request->item)) {
        selectSplit(*request);
    } else {
        selectMedia(*request);
    }
}

bool AppState::holdSelectionForOutput() {
    // While the output hides the presentation nothing starts; the request becomes a pause.
    if (!playbackBlockedByOutput())
        return false;
    pausePlayback(true);
    return true;
}

// Gathers what the selection needs without changing anything. Playlist and item are copied into
// the request, so it stays valid if the maps change while the selection runs. No playlist, an
// index outside it or an unknown item id gives nothing.
std::optional<AppState::SelectionRequest> AppState::resolveSelection(std::int64_t index,
                                                                     SelectOptions options) const {
    const Playlist* selected = selectedPlaylistRecord();
    // With five items, indexes 0 to 4 pass. The sign is checked before the cast to an unsigned
    // type below, where -1 would become a huge index.
    if (!selected || index < 0 || index >= static_cast<std::int64_t>(selected->itemIds.size()))
        return std::nullopt;
    auto itemEntry = itemsById.get().find(selected->itemIds[static_cast<std::size_t>(index)]);
    if (itemEntry == itemsById.get().end())
        return std::nullopt;

    SelectionRequest request{
        .index = index, .options = std::move(options), .playlist = *selected, .item = itemEntry->second};
    request.currentIndex = selectedIndex.get();
    request.previous = selectedItem.get();
    const auto& childIndex = request.options.childIndex;
    // From index 2, selecting 3 is a change and selecting 2 again is one only with forceRestart.
    // The very first selection has no current index and so is not a change, which keeps a split or
    // a mix's audio from dissolving in from nothing.
    request.itemChange =
        request.options.forceRestart || (request.currentIndex && *request.currentIndex != index);
    // Going from child 0 to child 1 of the same item counts, and so does naming a child when none
    // is selected. A change of item rules it out, so at most one of the two flags is set.
    request.childChange = !request.itemChange && childIndex &&
                          (!selectedChildIndex.get() || *selectedChildIndex.get() != *childIndex);
    return request;
}

void AppState::releaseSplitBoundaryAudio(const PlaylistItem& incoming) {
    // Leaving a split: the audio kept sounding under its dissolve goes now.
    const auto& previous = selectedItem.get();
    // Selecting the same split again keeps the audio, since its dissolve may still be using it.
    if (!previous || !isSplit(*previous) || selectedItemId.get() == incoming.id ||
        !splitBoundaryOutgoingAudioPlayer) {
        return;
    }
    // The field is emptied before the pause, so nothing that runs from there on finds the player
    // still listed as outgoing.
    auto player = std::move(splitBoundaryOutgoingAudioPlayer);
    splitBoundaryOutgoingAudioPlayer = nullptr;
    player->pause();
    // If the parent state still holds this player it is stopped and cleared too, so that it does
    // not keep a paused player as its current one.
    if (player == parentPlayerState.get()->currentPlayer)
        parentPlayerState.get()->stop({.clear = true, .pause = true});
}

void AppState::redirectUnplayableSelection(const SelectionRequest& request) {
    // An item that cannot play hands over to the next one that can.
    if (auto next = nextPlayableIndex(static_cast<int>(request.index), request.playlist, itemsById.get(),
                                      &mediaById.get(), true)) {
        // Only the automatic flag is carried over: a child index or child id in the request
        // belonged to the item that is skipped. If no playable item is found, the current
        // selection stays.
        selectItem(*next, {.automatic = request.options.automatic});
    }
}

// Fills in what is being left, as seen and as heard. A mix has a separate child for each.
// Otherwise the visual is the selected child or else the item itself, and the item counts as the
// audio only if its media plays on a player.
void AppState::takeOutgoing(SelectionRequest& request) const {
    const auto& previous = request.previous;
    if (previous && isMix(*previous)) {
        request.outgoingVisual = mixItem(MixTrack::visual);
        request.outgoingAudio = mixItem(MixTrack::audio);
    } else {
        request.outgoingVisual = itemForSelectedChildId();
        if (!request.outgoingVisual)
            request.outgoingVisual = previous;
        if (previous && isPlayerMedia(valueOrNull(selectedMedia.get())))
            request.outgoingAudio = previous;
    }
    // If the outgoing visual has no media of its own, the selected media stands in for it.
    request.outgoingMedia = request.outgoingVisual ? mediaFor(*request.outgoingVisual) : std::nullopt;
    if (!request.outgoingMedia)
        request.outgoingMedia = selectedMedia.get();
    // The previous item's own transition comes first. Without one the child on screen takes its
    // place, so a child's transition can also lead to the next item.
    request.transitionSource = previous && previous->transition ? previous : request.outgoingVisual;
    request.outgoingAudioMedia = request.outgoingAudio ? mediaFor(*request.outgoingAudio) : std::nullopt;
    if (!request.outgoingAudioMedia && isPlayerMedia(valueOrNull(selectedMedia.get())))
        request.outgoingAudioMedia = selectedMedia.get();
}

void AppState::settleOverlaysAfterMove(const SelectionRequest& request,
                                       const std::optional<std::string>& focusChild) {
    // Playback moving on by itself keeps the preview's focus on what plays; the operator's move hides the
    // overlays.
    if (!request.options.automatic) {
        hideOverlays();
        return;
    }
    // Without a matching preview entry the focus stays where it was.
    if (auto focus = previewIndex(request.index, focusChild))
        previewFocusedIndex = *focus;
    hudSeekVersion = hudSeekVersion.get() + 1;
}

// Decides for picture and sound separately whether they dissolve, so one can fade while the other
// cuts. The parent player state carries the audio track and the child player state the visual one.
void AppState::selectMix(const SelectionRequest& request) {
    const auto& item = request.item;
    const auto& previous = request.previous;
    const auto children = itemsForIds(item.childItemIds.value_or(std::vector<std::string>{}));
    const auto visualChild = firstVisualTrackChild(children);
    const auto audioChild = firstAudioTrackChild(children);
    const auto visualMedia = visualChild ? mediaFor(*visualChild) : std::nullopt;
    const auto audioMedia = audioChild ? mediaFor(*audioChild) : std::nullopt;
    const bool dissolveVisual =
        visualMedia && canDissolve(request.itemChange, valueOrNull(request.transitionSource),
                                   valueOrNull(request.outgoingMedia), valueOrNull(visualMedia),
                                   !request.options.childIndex);
    // Sound asks for a transition on the previous item itself, while the visual check above also
    // accepts one from the outgoing child. Both the old and the new sound must come from a player.
    const bool dissolveAudio = request.itemChange && previous && previous->transition &&
                               isPlayerMedia(valueOrNull(request.outgoingAudioMedia)) &&
                               isPlayerMedia(valueOrNull(audioMedia));
    // An empty current index differs from every index, so a first selection comes through here
    // too. Selecting the same mix again skips the block and leaves it all to startMix.
    if (request.currentIndex != request.index) {
        if (dissolveVisual || dissolveAudio) {
            discardPreparedNext();
            parentPlayerState.get()->removeObservers();
            childPlayerState.get()->removeObservers();
            // The track that does not dissolve is stopped at once; the other keeps its player for
            // the fade.
            if (!dissolveAudio)
                parentPlayerState.get()->stop({.clear = true, .pause = true});
            if (!dissolveVisual)
                childPlayerState.get()->stop({.clear = true, .pause = true});
            stopImageTimer(true);
            // When both tracks dissolve, the visual one sets the shared duration, while each track
            // still gets its own in the start options below.
            activeDissolveDuration = dissolveVisual ? dissolveDuration(valueOrNull(request.transitionSource))
                                                    : dissolveDuration(valueOrNull(previous));
        } else {
            stopPlayback({.pause = true});
        }
        settleOverlaysAfterMove(request, request.options.childItemId);
    }
    selection_.clearChild();
    MixStartOptions start{.childItemId = request.options.childItemId};
    // A track that does not dissolve keeps the default start options.
    if (dissolveVisual)
        start.visual = {.outgoing = request.outgoingVisual,
                        .dissolve = true,
                        .dissolveDuration = dissolveDuration(valueOrNull(request.transitionSource))};
    if (dissolveAudio)
        start.audio = {.outgoing = request.outgoingAudio,
                       .dissolve = true,
                       .dissolveDuration = dissolveDuration(valueOrNull(previous))};
    startMix(item, request.index, std::move(start));
}

void AppState::selectSplit(const SelectionRequest& request) {
    const auto& item = request.item;
    const auto& transitionSource = request.transitionSource;
    const bool dissolve = request.itemChange && transitionSource && transitionSource->transition;
    const double d = dissolveDuration(valueOrNull(transitionSource));
    // Taken before stopPlayback, which may clear the parent's current player.
    auto outgoingPlayer = parentPlayerState.get()->currentPlayer;
    // A dissolve neither clears nor pauses, so that the old sound goes on under the incoming
    // split. Without one both happen at once.
    stopPlayback({.clear = !dissolve, .pause = !dissolve});
    if (dissolve) {
        // The surface fades this player out as the split dissolves in.
        splitBoundaryOutgoingAudioPlayer = outgoingPlayer;
        unifiedVisualTransitionItemId = item.id;
        unifiedVisualTransitionDuration = d;
        unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
    }
    mix_.leave();
    selection_.clearChild();
    // A split is shown without selected media, as its content comes from the snapshot made below.
    selection_.show(request.index, item, std::nullopt);
    // Clears a pause on automatic moves too; selectItem does so only for the operator's choice.
    userPaused = false;
    showHUD = false;
    currentImageURL = std::nullopt;
    if (request.options.recordPlay)
        recordPlay(item);
    settleOverlaysAfterMove(request, std::nullopt);
    updateInfoOverlayForItem();
    updateNowPlayingInfo();
    visualPlaybackVersion = visualPlaybackVersion.get() + 1;
    // Made after stopPlayback, which drops the old snapshot, and after the version was raised, so
    // that it carries the new number.
    selectedSplitSnapshot =
        SplitCompositeSnapshot::make(item, itemsById.get(), mediaById.get(), visualPlaybackVersion.get());
    schedulePrepareNextItem();
}

void AppState::schedulePrepareNextItem() {
    // preparedNext_ holds the scheduled call, which lets stopPlayback cancel it. Index and
    // playlist are read when the call runs, half a second later, and not when it is scheduled.
    preparedNext_.schedule(
        loop().postAfter(0.5, weakly([](AppState& state) {
                             // The playlist may have shrunk under the selection since it was made.
                             const auto& index = state.selectedIndex.get();
                             const auto& playlistId = state.selectedPlaylist.get();
                             if (!index || !playlistId)
                                 return;
                             auto playlist = state.playlistsById.get().find(*playlistId);
                             if (playlist == state.playlistsById.get().end() || *index < 0 ||
                                 *index >= static_cast<std::int64_t>(playlist->second.itemIds.size())) {
                                 return;
                             }
                             state.prepareNextItem();
                         })));
}

// Ends everything that could still show or sound: both players, the prepared next item, dissolves,
// fades and the image timer. Without clear the picture address stays, so a caller moving on must
// set or empty it itself.
void AppState::stopPlayback(StopOptions options) {
    const auto entry = coordinatorEntries_.enter(
        [&] { return "stopPlayback(" + callText(options.clear) + ", " + callText(options.pause) + ")"; });
    selectedSplitSnapshot = nullptr;
    parentPlayerState.get()->stop(options);
    childPlayerState.get()->stop(options);

    takePreparedNext();
    // Nothing is prepared later either: a stopped screen would keep a prerolled player for good.
    preparedNext_.cancelScheduled();

    // The reset hands back the players that the dissolve still had sounding. They are paused only
    // after the fades have ended, so that no fade goes on working on a paused player.
    auto stillSounding = dissolve_.reset();
    cancelCutReadinessFallback();
    unifiedVisualTransitionItemId = std::nullopt;
    visualDissolveReadinessFallbackItemId = std::nullopt;
    fades_.endAll();
    for (const auto& player : stillSounding)
        player->pause();

    stopImageTimer(true);
    if (options.clear) {
        currentImageURL = std::nullopt;
        clearNowPlayingInfo();
    }
}

// Counts by media id, so items that share a medium share its count. An item with both kinds of id
// is counted in both maps.
void AppState::recordPlay(const PlaylistItem& item) {
    if (item.mediaId) {
        // The map is copied, changed and assigned back as a whole, so the property sees one
        // change. An id not yet in it starts at 0, so its first play makes 1.
        auto counts = mediaPlayCountById.get();
        counts[*item.mediaId] += 1;
        mediaPlayCountById = std::move(counts);
    }
    if (item.externalMediaId) {
        auto counts = externalMediaPlayCountById.get();
        counts[*item.externalMediaId] += 1;
        externalMediaPlayCountById = std::move(counts);
    }
}

}  // namespace tarvello
