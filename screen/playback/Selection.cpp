// Item selection: the one entry through which a playlist item becomes the current item, the full stop of
// playback and play counting.
#include <algorithm>

#include "base/Log.h"
#include "base/ValueText.h"
#include "playback/CoordinatorEntry.h"
#include "playback/ImageFeeds.h"
#include "playback/MixTracks.h"
#include "playback/PlayerStateCalls.h"
#include "presentation/SplitCompositeSnapshot.h"
#include "state/AppState.h"

namespace tarvello {

namespace {

// The pointer leads into the optional itself, so it holds just as long as that optional lives and
// keeps its value. Use it within the call it is passed to.
const Media* ptr(const std::optional<Media>& media) {
    return media ? &*media : nullptr;
}
const PlaylistItem* ptr(const std::optional<PlaylistItem>& item) {
    return item ? &*item : nullptr;
}

bool isCacheableOfType(const Media& media, MediaType type) {
    return media.cacheable() && media.cacheable()->mediaType == type;
}

}  // namespace

// Runs in phases: check the request, record what is being left, then branch by kind into mix,
// split or single media. On the media path the selection fields are written near the end, so until
// then selectedItem, selectedMedia and the like still describe the outgoing item. An index outside
// the playlist or an unknown item returns without a change.
void AppState::selectItem(std::int64_t index, std::optional<std::int64_t> childIndex,
                          std::optional<std::string> childItemId, bool automatic, bool forceRestart,
                          bool countPlay) {
    CoordinatorEntry entry(*this, "selectItem(" + std::to_string(index) + ", " + callText(childIndex) + ", " +
                                      callText(childItemId) + ", " + callText(automatic) + ", " +
                                      callText(forceRestart) + ", " + callText(countPlay) + ")");
    // 1. While the output hides the presentation nothing starts; the request becomes a pause.
    if (playbackBlockedByOutput) {
        pausePlayback(true);
        return;
    }

    // 2. Working flags.
    const auto currentIndex = selectedIndex.get();
    // With nothing selected yet there is no item change, so a first item has nothing to dissolve
    // from. Selecting index 2 while on 2 is no change either, unless forceRestart makes it one. A
    // child change is considered just when the item itself stays.
    const bool itemChange = forceRestart || (currentIndex && *currentIndex != index);
    const bool childChange =
        !itemChange && childIndex && (!selectedChildIndex.get() || *selectedChildIndex.get() != *childIndex);

    // 3. Resolve.
    const Playlist* selected = selectedPlaylistRecord();
    if (!selected)
        return;
    // Playlist, item and previous item are copies, because the calls below change the state they
    // were read from.
    const Playlist playlist = *selected;
    if (index < 0 || index >= static_cast<std::int64_t>(playlist.itemIds.size()))
        return;
    auto itemEntry = itemsById.get().find(playlist.itemIds[static_cast<std::size_t>(index)]);
    if (itemEntry == itemsById.get().end())
        return;
    const PlaylistItem item = itemEntry->second;
    const std::optional<PlaylistItem> previous = selectedItem.get();

    // 4. Leaving a split: the audio kept sounding under its dissolve goes now.
    if (previous && isSplit(*previous) && selectedItemId.get() != item.id &&
        splitBoundaryOutgoingAudioPlayer) {
        // The member is emptied before the player is paused, while the local pointer keeps the
        // player alive. If the parent wrapper still holds the same player, it has to let go too,
        // or the old audio would remain its current player.
        auto player = std::move(splitBoundaryOutgoingAudioPlayer);
        splitBoundaryOutgoingAudioPlayer = nullptr;
        player->pause();
        if (player == parentPlayerState.get()->currentPlayer)
            stopPlayerState(*parentPlayerState.get(), true, true);
    }

    // 5. An item that cannot play hands over to the next one that can.
    if (!isPlayable(item, itemsById.get(), &mediaById.get())) {
        if (auto next = nextPlayableIndex(static_cast<int>(index), playlist, itemsById.get(),
                                          &mediaById.get(), true)) {
            // The nested call does the whole selection, including ending a pause, so this one
            // returns straight after it. The requested child belonged to the skipped item and is
            // dropped. Without a playable item the present selection stays.
            selectItem(*next, std::nullopt, std::nullopt, automatic, false, true);
        }
        return;
    }

    // 6. The operator's choice ends a pause.
    if (!automatic)
        userPaused = false;

    // 7. What is being left, all taken before anything changes.
    std::optional<PlaylistItem> outgoingVisual;
    // Picture and sound can come from different items. A mix has one per track; an audio item
    // showing a child has the child as its picture and itself as its sound; a plain video is both.
    std::optional<PlaylistItem> outgoingAudio;
    if (previous && isMix(*previous)) {
        outgoingVisual = mixItem(MixTrack::visual);
        outgoingAudio = mixItem(MixTrack::audio);
    } else {
        outgoingVisual = itemForSelectedChildId();
        if (!outgoingVisual)
            outgoingVisual = previous;
        if (previous && isPlayerMedia(ptr(selectedMedia.get())))
            outgoingAudio = previous;
    }
    // If the outgoing item's media record is gone, the media last selected stands in for it.
    std::optional<Media> outgoingMedia = outgoingVisual ? mediaFor(*outgoingVisual) : std::nullopt;
    if (!outgoingMedia)
        outgoingMedia = selectedMedia.get();
    // The outgoing item's own transition has precedence; otherwise the item that supplied the
    // picture decides whether and for how long to dissolve.
    const std::optional<PlaylistItem> transitionSource =
        previous && previous->transition ? previous : outgoingVisual;
    std::optional<Media> outgoingAudioMedia = outgoingAudio ? mediaFor(*outgoingAudio) : std::nullopt;
    if (!outgoingAudioMedia && isPlayerMedia(ptr(selectedMedia.get())))
        outgoingAudioMedia = selectedMedia.get();

    // Brings the preview focus along when playback moves by itself. The HUD version rises even
    // when no preview index is found for the item.
    const auto focusAfterAutomaticMove = [&](const std::optional<std::string>& focusChild) {
        if (auto focus = previewIndex(index, focusChild))
            previewFocusedIndex = *focus;
        hudSeekVersion = hudSeekVersion.get() + 1;
    };

    // 8. Dispatch on the kind of the new item.
    if (isMix(item)) {
        // The first visual and the first audio child start the two tracks. A missing child list
        // counts as empty, which leaves both without media.
        const auto children = itemsForIds(item.childItemIds.value_or(std::vector<std::string>{}));
        const auto visualChild = firstVisualTrackChild(children);
        const auto audioChild = firstAudioTrackChild(children);
        const auto visualMedia = visualChild ? mediaFor(*visualChild) : std::nullopt;
        const auto audioMedia = audioChild ? mediaFor(*audioChild) : std::nullopt;
        // The tracks dissolve independently of each other, so a mix may fade its picture while its
        // sound cuts, or the reverse. The audio side needs playable media both before and after,
        // and a transition on the previous item itself.
        const bool dissolveVisual =
            visualMedia &&
            canDissolve(itemChange, ptr(transitionSource), ptr(outgoingMedia), ptr(visualMedia), !childIndex);
        const bool dissolveAudio = itemChange && previous && previous->transition &&
                                   isPlayerMedia(ptr(outgoingAudioMedia)) && isPlayerMedia(ptr(audioMedia));
        // An empty optional compares unequal to a number, so a first selection takes this branch
        // as well.
        if (currentIndex != index) {
            if (dissolveVisual || dissolveAudio) {
                discardPreparedNext();
                removePlayerObservers(*parentPlayerState.get());
                removePlayerObservers(*childPlayerState.get());
                // The parent wrapper carries the sound and the child wrapper the picture. The side
                // that does not dissolve is stopped and cleared, while the other keeps its player
                // to fade out.
                if (!dissolveAudio)
                    stopPlayerState(*parentPlayerState.get(), true, true);
                if (!dissolveVisual)
                    stopPlayerState(*childPlayerState.get(), true, true);
                stopImageTimer(true);
                // When both sides dissolve, the visual length becomes the active one; startMix
                // still receives each length separately.
                activeDissolveDuration = dissolveVisual ? dissolveDuration(ptr(transitionSource))
                                                        : dissolveDuration(ptr(previous));
            } else {
                stopPlayback(false, true);
            }
            if (automatic) {
                focusAfterAutomaticMove(childItemId);
            } else {
                hideOverlays();
            }
        }
        selectedChildIndex = std::nullopt;
        selectedChildItemId = std::nullopt;
        startMix(
            item, index, childItemId, dissolveVisual ? outgoingVisual : std::nullopt,
            dissolveAudio ? outgoingAudio : std::nullopt, dissolveVisual, dissolveAudio,
            dissolveVisual ? std::optional<double>(dissolveDuration(ptr(transitionSource))) : std::nullopt,
            dissolveAudio ? std::optional<double>(dissolveDuration(ptr(previous))) : std::nullopt);
        return;
    }

    if (isSplit(item)) {
        // A split has no single media to compare, so an item change and a transition on the source
        // are enough for a dissolve.
        const bool dissolve = itemChange && transitionSource && transitionSource->transition;
        const double d = dissolveDuration(ptr(transitionSource));
        // Must be read before stopPlayback, which clears the wrapper's player in the case without
        // a dissolve.
        auto outgoingPlayer = parentPlayerState.get()->currentPlayer;
        // During a dissolve the outgoing player is neither cleared nor paused and keeps sounding.
        // The call is still needed to cancel timers and pending dissolves of the earlier
        // selection.
        stopPlayback(!dissolve, !dissolve);
        if (dissolve) {
            // The surface fades this player out as the split dissolves in.
            splitBoundaryOutgoingAudioPlayer = outgoingPlayer;
            // Set after stopPlayback, which empties the transition id. The version rises last,
            // when id and duration are in place.
            unifiedVisualTransitionItemId = item.id;
            unifiedVisualTransitionDuration = d;
            unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
        }
        mixItemsById.clear();
        selectedChildIndex = std::nullopt;
        selectedChildItemId = std::nullopt;
        // A split commits its selection here and returns, since the media path's commit below
        // needs a media record.
        selectedIndex = index;
        selectedItemId = item.id;
        selectedItem = item;
        selectedMedia = std::nullopt;
        userPaused = false;
        showHUD = false;
        currentImageURL = std::nullopt;
        if (countPlay)
            recordPlay(item);
        if (automatic) {
            focusAfterAutomaticMove(std::nullopt);
        } else {
            hideOverlays();
        }
        updateInfoOverlayForItem();
        updateNowPlayingInfo();
        // The snapshot is built with this version number, so the rise has to come first.
        visualPlaybackVersion = visualPlaybackVersion.get() + 1;
        selectedSplitSnapshot =
            SplitCompositeSnapshot::make(item, itemsById.get(), mediaById.get(), visualPlaybackVersion.get());
        schedulePrepareNextItem();
        return;
    }

    // Media path.
    mixItemsById.clear();
    const auto found = mediaFor(item);
    if (!found)
        return;
    const Media media = *found;
    const bool dissolve =
        canDissolve(itemChange, ptr(transitionSource), ptr(outgoingMedia), &media, !childIndex);
    auto& parent = *parentPlayerState.get();
    auto& child = *childPlayerState.get();
    playbackLog(*this, "select item=" + item.id + " index=" + std::to_string(index) +
                           " auto=" + describeBool(automatic) + " dissolve=" + describeBool(dissolve) + " " +
                           playerDescription(parent.currentPlayer));

    // Held here because the load below may put another player into the wrapper. A hard cut has no
    // outgoing player to look after.
    const std::shared_ptr<Player> outgoingPlayer = dissolve ? parent.currentPlayer : nullptr;
    if (preparedNextItemId.get() != item.id)
        discardPreparedNext();
    bool preparedLayerReady = false;
    std::shared_ptr<Player> adopted;
    if (dissolve) {
        // Readiness is read before the adoption, which takes the prepared player over and may
        // reset what is known about it.
        preparedLayerReady = preparedNextItemId.get() == item.id && preparedNextLayerIsReady;
        adopted = adoptPreparedForDissolve(item.id);
    }

    const auto visualChild = firstVisualChild(item);
    // Tells whether the new item brings a picture to fade in. An audio file without a visual child
    // does not, so just its sound is crossfaded.
    const bool visualDissolve =
        dissolve && (visualChild || media.isStream() || isCacheableOfType(media, MediaType::image) ||
                     isCacheableOfType(media, MediaType::video));
    // True when the picture being left belongs to the item itself and not to a child or a mix
    // track.
    const bool outgoingIsTopLevel = (outgoingVisual ? std::optional(outgoingVisual->id) : std::nullopt) ==
                                    (previous ? std::optional(previous->id) : std::nullopt);

    if (dissolve) {
        // Leaving a mix, its visual track's item sets the length; otherwise the transition source
        // does.
        const double d = previous && isMix(*previous) ? dissolveDuration(ptr(outgoingVisual))
                                                      : dissolveDuration(ptr(transitionSource));
        activeDissolveDuration = d;
        // With a visual child it is the child's picture that appears, so the transition is tied to
        // the child's id and not to the parent item's.
        unifiedVisualTransitionItemId = visualChild ? visualChild->id : item.id;
        unifiedVisualTransitionDuration = d;
        unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
    }

    // A change of child inside the same item dissolves when the child being left asks for it.
    bool childReplace = true;
    if (childChange) {
        if (auto leaving = itemForSelectedChildId(); leaving && leaving->transition) {
            const double d2 = dissolveDuration(&*leaving);
            // Picture and player of the child being left are saved now, since the start further
            // down overwrites both.
            childDissolveOutgoingImageURL = currentImageURL.get();
            childDissolveOutgoingPlayer = child.currentPlayer;
            const auto& ids = item.childItemIds.value_or(std::vector<std::string>{});
            if (*childIndex >= 0 && *childIndex < static_cast<std::int64_t>(ids.size())) {
                unifiedVisualTransitionItemId = ids[static_cast<std::size_t>(*childIndex)];
                unifiedVisualTransitionDuration = d2;
                unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
            }
            // Makes the load below create a fresh child player and leave the old one running, so
            // the two can overlap.
            childReplace = false;
        }
    }

    const bool sameIndex = currentIndex && *currentIndex == index;
    if (dissolve) {
        // Observation ends before the fade, so that the outgoing item reaching its end does not
        // trigger its next action on top of this change.
        removePlayerObservers(parent);
        removePlayerObservers(child);
        // The child player is kept for the fade when it supplied the old picture or when a new
        // picture is coming. Going from one plain audio item to another, neither holds, and the
        // child is stopped.
        if (!outgoingIsTopLevel || visualDissolve) {
            childDissolveOutgoingPlayer = child.currentPlayer;
        } else {
            childDissolveOutgoingPlayer = nullptr;
            stopPlayerState(child, true, true);
        }
        if (automatic) {
            focusAfterAutomaticMove(std::nullopt);
        } else {
            hideOverlays();
        }
    } else if (!sameIndex) {
        // A hard cut to another index stops everything but keeps the wrappers' players for reuse.
        // For the same index nothing is stopped here, which lets an audio item play on while its
        // child changes.
        stopPlayback(false, true);
        if (automatic) {
            focusAfterAutomaticMove(childItemId);
        } else {
            hideOverlays();
        }
    }

    // Cleared after the last use of the outgoing child above. The audio case sets both again once
    // it has found a child it can show.
    selectedChildIndex = std::nullopt;
    selectedChildItemId = std::nullopt;
    if (countPlay)
        recordPlay(item);

    // 11. Start by media kind.
    const bool hardCut = !dissolve;
    if (const auto* stream = media.stream()) {
        stopImageTimer(true);
        bool feedShown = false;
        // Image and web page feeds are shown through their cached file. Without such a file the
        // stream counts as having no picture, and the old one is removed.
        if (stream->type == StreamType::Image || stream->type == StreamType::WebPage) {
            // The file the feed's refresh downloads to, so that what is shown is what was fetched.
            if (auto file = feedCacheFile(files(), *stream)) {
                currentImageURL = "file://" + file->string();
                refreshImageFeed(*stream);
                feedShown = true;
            }
        }
        if (!feedShown)
            currentImageURL = std::nullopt;
        requestImageTimer(item, false);
        loadOnPlayerState(item, media, false, hardCut, hardCut, hardCut);
        visualPlaybackVersion = visualPlaybackVersion.get() + 1;
    } else if (const auto* file = media.cacheable()) {
        // Without a file address nothing is started, yet the commit below still makes this the
        // selected item.
        if (mediaFileAddress(files(), file->fileId, file->fileType)) {
            switch (file->mediaType) {
                case MediaType::audio: {
                    currentImageURL = std::nullopt;
                    stopImageTimer(true);
                    // Another child of the audio item playing: the audio plays on.
                    if (!(sameIndex && childIndex))
                        loadOnPlayerState(item, media, false, hardCut, hardCut, hardCut);
                    const auto& ids = item.childItemIds;
                    if (!ids)
                        break;
                    // Without a requested child the first one is shown. An index out of range or a
                    // child without usable file media leaves the switch, and the audio item is
                    // committed without a child.
                    const std::int64_t shownIndex = childIndex.value_or(0);
                    if (shownIndex < 0 || shownIndex >= static_cast<std::int64_t>(ids->size()))
                        break;
                    const std::string childId = (*ids)[static_cast<std::size_t>(shownIndex)];
                    auto childEntry = itemsById.get().find(childId);
                    if (childEntry == itemsById.get().end())
                        break;
                    const PlaylistItem childItem = childEntry->second;
                    // A child's stream is not shown over audio; only its file media count.
                    const auto& childKey = childItem.mediaId ? childItem.mediaId : childItem.externalMediaId;
                    if (!childKey)
                        break;
                    auto childMediaEntry = mediaById.get().find(*childKey);
                    if (childMediaEntry == mediaById.get().end() || !childMediaEntry->second.cacheable())
                        break;
                    const Media childMedia = childMediaEntry->second;
                    const auto& childFile = *childMedia.cacheable();
                    if (childFile.mediaType == MediaType::audio ||
                        childFile.mediaType == MediaType::document) {
                        consoleLine("ERROR: Child media not an supporte type");
                        return;
                    }
                    selectedChildIndex = shownIndex;
                    selectedChildItemId = childId;
                    if (childFile.mediaType == MediaType::video) {
                        currentImageURL = std::nullopt;
                        stopImageTimer(true);
                        // The parent has to be set before the load, because the load reads it to
                        // decide which of the two players sounds.
                        setPlayerParent(child, parent.currentPlayer);
                        // The same value serves as replace and as pausePrevious: during a dissolve
                        // the old child player is neither reused nor paused.
                        const bool replace = childReplace && hardCut;
                        loadVideoPlayer(child, childItem, childMedia, replace, true, false, replace);
                        if (dissolve && visualDissolve && child.currentPlayer)
                            armVisualDissolveReadiness(childId, child.currentPlayer);
                    } else {
                        currentImageURL = mediaFileAddress(files(), childFile.fileId, childFile.fileType);
                        // An image makes no sound, so the parent gets its full level back; an
                        // earlier video child may have muted it.
                        if (parent.currentPlayer) {
                            parent.currentPlayer->setVolume(1.0f);
                            parent.currentPlayer->setMuted(false);
                        }
                        stopPlayerState(child, true, true);
                        // The dwell follows the child's duration and next action, not those of the
                        // audio item around it.
                        requestImageTimer(childItem, false);
                    }
                    visualPlaybackVersion = visualPlaybackVersion.get() + 1;
                    break;
                }
                case MediaType::image:
                    if (dissolve) {
                        stopImageTimer(true);
                    } else {
                        // Has to precede the new picture, because stopping with clear set empties
                        // currentImageURL. In a dissolve just the timer stops, so the outgoing
                        // player can fade.
                        stopPlayback(true, true);
                    }
                    currentImageURL = mediaFileAddress(files(), file->fileId, file->fileType);
                    requestImageTimer(item, false);
                    visualPlaybackVersion = visualPlaybackVersion.get() + 1;
                    break;
                case MediaType::video:
                    currentImageURL = std::nullopt;
                    stopImageTimer(true);
                    // An adopted player already has its item loaded; loading again would throw
                    // away the preparation.
                    if (adopted) {
                        adoptPreparedPlayer(parent, adopted, item, media);
                    } else {
                        loadOnPlayerState(item, media, false, hardCut, hardCut, hardCut);
                    }
                    visualPlaybackVersion = visualPlaybackVersion.get() + 1;
                    break;
                case MediaType::document:
                    // Committed but not loaded: the surface shows it as media it cannot play.
                    break;
            }
        }
    }

    // 12. Commit.
    const bool hasAudio = media.isPlayerMedia();
    std::optional<float> incomingVolume;
    // The incoming player starts at volume 0 and its target is passed on for the fade: a player at
    // 0.8 is set to 0 but left unmuted, with 0.8 remembered. A target of 0 stays muted. If the
    // wrapper still holds the outgoing player, its volume must not be touched.
    if (dissolve && hasAudio && parent.currentPlayer && parent.currentPlayer != outgoingPlayer) {
        incomingVolume = parent.currentPlayer->volume();
        parent.currentPlayer->setVolume(0);
        parent.currentPlayer->setMuted(*incomingVolume == 0);
    }
    // From here on the state describes the new item, which the now-playing, dissolve and overlay
    // calls below rely on.
    selectedIndex = index;
    selectedItemId = item.id;
    selectedItem = item;
    selectedMedia = media;
    updateNowPlayingInfo();
    if (dissolve) {
        // Cached video and HLS streams need their layer ready before the fade may begin; images
        // and audio have nothing to wait for there.
        const bool waitsForLayer = isCacheableOfType(media, MediaType::video) ||
                                   (media.stream() && media.stream()->type == StreamType::HLS);
        beginPendingDissolve(item.id, outgoingPlayer, !hasAudio, hasAudio, waitsForLayer,
                             isPlayerMedia(ptr(outgoingAudioMedia)), incomingVolume,
                             adopted && preparedLayerReady, visualChild.has_value());
    }
    updateInfoOverlayForItem();
    schedulePrepareNextItem();
}

// Preparation waits half a second, and the selection may change meanwhile, so the callback reads
// index and playlist afresh. Finished work items are dropped first to keep the list from growing
// with each selection.
void AppState::schedulePrepareNextItem() {
    std::erase_if(prepareNextWorkItems, [](const WorkItem& work) { return !work.isActive(); });
    prepareNextWorkItems.push_back(
        loop().postAfter(0.5, weakly([](AppState& state) {
                             // The playlist may have shrunk under the selection since it was made.
                             const auto& index = state.selectedIndex.get();
                             const auto& playlistId = state.selectedPlaylist.get();
                             if (!index || !playlistId)
                                 return;
                             // An index of 4 in a playlist that now has 4 items is past the end
                             // and prepares nothing.
                             auto playlist = state.playlistsById.get().find(*playlistId);
                             if (playlist == state.playlistsById.get().end() || *index < 0 ||
                                 *index >= static_cast<std::int64_t>(playlist->second.itemIds.size())) {
                                 return;
                             }
                             state.prepareNextItem();
                         })));
}

// Ends playback along with every dissolve, fade and preparation tied to it. The flags act on the
// two wrappers, and clear also removes the picture; players already fading out are paused in
// either case. A caller that wants a new transition must set its fields after this call.
void AppState::stopPlayback(bool clear, bool pause) {
    CoordinatorEntry entry(*this, "stopPlayback(" + callText(clear) + ", " + callText(pause) + ")");
    selectedSplitSnapshot = nullptr;
    stopPlayerState(*parentPlayerState.get(), clear, pause);
    stopPlayerState(*childPlayerState.get(), clear, pause);

    takePreparedNext();
    // Nothing is prepared later either: a stopped screen would keep a prerolled player for good.
    prepareNextWorkItems.clear();
    hardCutPreparedRestart.cancel();

    // These waits belong to the dissolve fields reset below; one left active could act on a
    // dissolve that no longer exists.
    dissolveRetirementWorkItems.clear();
    dissolveReadinessObservation.cancel();
    audioDissolveReadinessTimeout.cancel();
    visualDissolveReadinessTimeout.cancel();
    cancelCutReadinessFallback();

    pendingDissolveLayerReady = false;
    pendingDissolveWaitsForLayer = false;
    pendingDissolveItemId = std::nullopt;
    activeDissolveItemId = std::nullopt;
    pendingDissolveOutgoingPlayer = nullptr;
    pendingDissolveClearsCurrentPlayer = false;
    pendingDissolveOutgoingHasAudio = false;
    pendingDissolveIncomingVolume = std::nullopt;
    pendingDissolveAudioStarted = false;
    pendingDissolveIncomingPlayerReady = false;
    pendingDissolveWaitsForVisual = false;
    // This also lifts the block in requestImageTimer, which refuses a dwell for the item named
    // here.
    pendingDissolveImageTimerItemId = std::nullopt;
    unifiedVisualTransitionItemId = std::nullopt;
    visualDissolveReadinessFallbackItemId = std::nullopt;

    finishAudioFades();
    audioDissolveFadeIds.clear();

    childDissolveOutgoingImageURL = std::nullopt;
    // The member is emptied before the pause, so code reached from pause() no longer finds an
    // outgoing player, and the local pointer keeps it alive meanwhile.
    if (auto player = std::exchange(childDissolveOutgoingPlayer, nullptr))
        player->pause();
    for (auto& player : std::exchange(dissolvingPlayers, {}))
        player->pause();

    stopImageTimer(true);
    // Without clear the last picture stays up, so a cut to the next item does not pass through an
    // empty screen.
    if (clear) {
        currentImageURL = std::nullopt;
        clearNowPlaying(*this);
    }
}

// An item with both kinds of media id counts in both tables. Each table is copied, changed and
// assigned back as a whole, so the change is made through the state's own assignment. A missing
// entry starts at 0, which makes the first play 1.
void AppState::recordPlay(const PlaylistItem& item) {
    if (item.mediaId) {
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
