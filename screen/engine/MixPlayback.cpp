// A mix plays its children on two tracks: the audio track on the parent player, the visual track on the
// child player or as a still image. The driver track decides when the mix as a whole moves on; the other
// track cycles through its children by itself.
#include "base/ValueText.h"
#include "engine/AppStateParts.h"
#include "engine/MixTracks.h"
#include "engine/PlayerItems.h"
#include "model/MediaCacheFiles.h"

namespace tarvello {

namespace {

// The text goes only into the visual load's trace line. Whatever transition the item has prints as
// the dissolve; a missing item or one without a transition prints as "nil".
std::string describeTransition(const std::optional<PlaylistItem>& item) {
    return item && item->transition ? "Optional(screen.PlaybackTransition.dissolve)" : "nil";
}

}  // namespace

// Gives nothing when no file name can be formed. The path is appended as it stands, which is one
// of the spellings downloadFeed compares with the image on screen.
std::optional<std::string> mediaFileAddress(const Files& files, std::string_view fileId,
                                            std::string_view fileType) {
    auto path = mediaFileURL(files, fileId, fileType);
    if (!path.ok())
        return std::nullopt;
    return "file://" + path.value().string();
}

void AppState::startMix(const PlaylistItem& item, std::int64_t index, MixStartOptions options) {
    // Selecting the running mix again with one of its children only moves the driver to that child.
    const auto& childItemId = options.childItemId;
    // jumpToMixChild changes nothing when the child is not on the driver track; the false it then
    // returns lets the full start below run.
    if (selectedItem.get() && selectedItem.get()->id == item.id && isMixActive() && childItemId &&
        jumpToMixChild(*childItemId)) {
        return;
    }

    const auto children = itemsForIds(item.childItemIds.value_or(std::vector<std::string>{}));
    auto audioOrder = mixTrackItemIds(MixTrack::audio, children);
    // Shuffled before mix_ takes the order, so the search for childItemId below already runs over
    // the shuffled list.
    if (item.shuffleAudio.value_or(false))
        audioOrder = shuffledMixAudioOrder(std::move(audioOrder));
    mix_.start(children, std::move(audioOrder), mixTrackItemIds(MixTrack::visual, children));

    if (childItemId) {
        if (auto driver = effectiveMixDriver(item.mixDriver, children)) {
            const auto& ids = mix_.order(*driver);
            auto found = std::find(ids.begin(), ids.end(), *childItemId);
            // With a driver order of c, a, b and childItemId a, the driver starts at position 1. A
            // child that is not on the driver track leaves the starting position alone.
            if (found != ids.end())
                mix_.moveTo(*driver, found - ids.begin());
        }
    }

    // The selection must name this mix before the tracks load, because loadMixVisual looks at
    // selectedItem. The mix is shown without media of its own; its children bring theirs.
    selection_.show(index, item, std::nullopt);
    selection_.clearChild();

    // The audio goes first, so a silent start that has to wait for the picture is already armed
    // when the visual load begins its dissolve.
    loadMixTrack(MixTrack::audio, {.outgoing = options.audio.outgoing,
                                   .dissolve = options.audio.dissolve,
                                   .dissolveDuration = options.audio.dissolveDuration,
                                   .waitsForVisual = options.visual.dissolve});
    loadMixTrack(MixTrack::visual, {.outgoing = options.visual.outgoing,
                                    .dissolve = options.visual.dissolve,
                                    .dissolveDuration = options.visual.dissolveDuration});

    syncSelectedChildFromDriver();
    updateNowPlayingInfo();
    updateInfoOverlayForItem();
}

// Loads the child at the track's current position, so callers move mix_ first. An empty track, or
// a child whose media is not found, returns early and leaves the trace without its load-end line.
void AppState::loadMixTrack(MixTrack track, MixTrackLoadOptions options) {
    const bool visualTrack = track == MixTrack::visual;
    mixTrace(std::string("load-begin track=") + mixTrackName(track) + " autoPlay=" +
             describeBool(options.autoPlay) + " recordPlay=" + describeBool(options.recordPlay));
    // Cleared before any early return. A mark left from the previous image would keep
    // requestImageTimer from starting that image's dwell and make mixTrackEnded ignore every end
    // on the visual track.
    if (visualTrack)
        dissolve_.setImageAwaitingCrossfade(std::nullopt);

    const auto current = mix_.current(track);
    if (!current)
        return;
    const PlaylistItem child = *current;
    const auto media = mediaFor(child);
    if (!media)
        return;
    if (visualTrack) {
        loadMixVisual(child, *media, *mix_.position(track), options);
    } else {
        loadMixAudio(child, *media, options);
    }
    mixTrace(std::string("load-end track=") + mixTrackName(track) + " item=" + child.id);
}

// Settles first whether to dissolve, then saves the outgoing picture, and only then replaces the
// image or the child player. The order matters, because the replacement overwrites the very state
// the dissolve fades from.
void AppState::loadMixVisual(const PlaylistItem& child, const Media& media, std::int64_t position,
                             const MixTrackLoadOptions& options) {
    const auto& outgoing = options.outgoing;
    bool dissolve = false;
    // An explicit choice by the caller wins. Otherwise the outgoing child's transition decides,
    // and a document on either side forces a cut, as does a call without an outgoing child.
    if (options.dissolve) {
        dissolve = *options.dissolve;
    } else if (outgoing && outgoing->transition) {
        auto outgoingMedia = mediaFor(*outgoing);
        const auto isDocument = [](const Media& m) {
            return m.cacheable() && m.cacheable()->mediaType == MediaType::document;
        };
        dissolve = outgoingMedia && !isDocument(*outgoingMedia) && !isDocument(media);
    }

    if (selectedItem.get() && isMix(*selectedItem.get())) {
        playbackLine(loop(), "mix visual load outgoing=" + (outgoing ? outgoing->id : "none") +
                                 " transition=" + describeTransition(outgoing) + " incoming=" + child.id +
                                 " index=" + std::to_string(position) +
                                 " dissolve=" + describeBool(dissolve));
    }
    if (dissolve) {
        const double d = options.dissolveDuration ? *options.dissolveDuration
                                                  : dissolveDuration(outgoing ? &*outgoing : nullptr);
        // Must precede the changes to currentImageURL and the child player below, or the dissolve
        // would hold the incoming picture as its outgoing one.
        dissolve_.setChildOutgoing({currentImageURL.get(), childPlayerState.get()->currentPlayer});
        unifiedVisualTransitionItemId = child.id;
        unifiedVisualTransitionDuration = d;
        // Raised last, when the item id and the duration that belong to this version are already
        // in place.
        unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
    }

    if (options.recordPlay)
        recordPlay(child);

    const auto* file = media.cacheable();
    if (file && file->mediaType == MediaType::image) {
        // On a cut the old video goes at once. In a dissolve it is still the outgoing picture and
        // has to stay.
        if (!dissolve)
            childPlayerState.get()->stop({.clear = true, .pause = true});
        currentImageURL = mediaFileAddress(files(), file->fileId, file->fileType);
        if (dissolve) {
            // While this mark names the child, requestImageTimer turns its request away, so the
            // dwell does not run during the fade.
            dissolve_.setImageAwaitingCrossfade(child.id);
            armPictureDissolveReadiness(child.id);
            if (options.autoPlay)
                playbackLine(loop(), "image timer deferred item=" + child.id + " reason=visual-dissolve");
        } else if (options.autoPlay) {
            // A following visual track must keep cycling, so its images are timed whatever their
            // next action. Take a 10 s image set to pause: with audio as the driver it moves on
            // after 10 s, but with visual as the driver no timer starts and it stays.
            requestImageTimer(child, mixDriverTrack() != MixTrack::visual);
        }
        visualPlaybackVersion = visualPlaybackVersion.get() + 1;
    } else if (file && file->mediaType == MediaType::video) {
        currentImageURL = std::nullopt;
        // The reset also forgets the dwell's item. If it stayed, mixTrackEnded would take the end
        // of this video for a stray one and the track would stand still.
        stopImageTimer(true);
        auto& childState = *childPlayerState.get();
        childState.parentPlayer = nullptr;  // the visual track of a mix is always silent
        // During a dissolve the previous video is not paused, so it keeps moving while it fades
        // out.
        childState.loadVideoPlayer(child, media, {.muted = true, .pausePrevious = !dissolve});
        if (options.autoPlay && !userPaused.get() && childState.currentPlayer)
            childState.currentPlayer->playImmediately(1.0);
        if (dissolve && childState.currentPlayer)
            armVisualDissolveReadiness(child.id, childState.currentPlayer);
        visualPlaybackVersion = visualPlaybackVersion.get() + 1;
    }
    // A stream, an audio file or a document shows nothing new on the visual track.
}

// Either starts the child at its own volume, or loads it silent and leaves the rise in volume to a
// pending dissolve, armed here under the child's id.
void AppState::loadMixAudio(const PlaylistItem& child, const Media& media,
                            const MixTrackLoadOptions& options) {
    // The audio cross-fades from the outgoing child; or it waits, silent, for the visual dissolve.
    const auto& outgoing = options.outgoing;
    const bool waitsForVisual = options.waitsForVisual;
    bool crossfade = false;
    if (options.dissolve) {
        crossfade = *options.dissolve;
    } else if (outgoing && outgoing->transition) {
        auto outgoingMedia = mediaFor(*outgoing);
        crossfade = isPlayerMedia(outgoingMedia ? &*outgoingMedia : nullptr) && isPlayerMedia(&media);
    }
    std::shared_ptr<Player> outgoingPlayer;
    if (crossfade) {
        // Taken before loadVideoPlayer, which may put another player in currentPlayer.
        outgoingPlayer = parentPlayerState.get()->currentPlayer;
        activeDissolveDuration = options.dissolveDuration ? *options.dissolveDuration
                                                          : dissolveDuration(outgoing ? &*outgoing : nullptr);
    }

    if (options.recordPlay)
        recordPlay(child);

    mix_.noteAudioHeard(child.id);
    // The item's volume is a percentage: 40 becomes 0.4, and an item without one plays at 1.0.
    const float volume = child.volume ? static_cast<float>(*child.volume) / 100.0f : 1.0f;
    const bool silentStart = crossfade || waitsForVisual;
    auto& parent = *parentPlayerState.get();
    // Without a cross-fade the next child reuses the player: a fade-in of the child before must not carry
    // on over this child's volume.
    if (!crossfade && parent.currentPlayer)
        endVolumeFade(*parent.currentPlayer);
    // A cross-fade needs both players at once, so the old one is neither replaced nor paused.
    // Autoplay is held back for every silent start.
    parent.loadVideoPlayer(
        child, media,
        {.replace = !crossfade, .autoPlay = options.autoPlay && !silentStart, .pausePrevious = !crossfade});
    auto player = parent.currentPlayer;
    if (!player)
        return;
    if (!silentStart) {
        player->setVolume(volume);
        player->setMuted(volume <= 0);
        return;
    }
    player->setVolume(0);
    // Muting follows the target volume, not the momentary zero: a child at 40 is unmuted so that
    // the fade can be heard, while a child at 0 stays muted throughout.
    player->setMuted(volume <= 0);
    // A failed load leaves the outgoing player current: once retired, the wrapper lets go of it, or its
    // watchdog would start it again.
    const bool noIncomingPlayer = crossfade && player == outgoingPlayer;
    // Has to come before awaitMixAudioReadiness, which looks the pending dissolve up by this child
    // id.
    armPendingDissolve(child.id, {.outgoingPlayer = crossfade ? outgoingPlayer : nullptr,
                                  .clearsCurrentPlayer = noIncomingPlayer,
                                  .waitsForIncomingPlayer = crossfade,
                                  .outgoingHasAudio = crossfade,
                                  .incomingVolume = volume,
                                  .waitsForVisual = waitsForVisual});
    // A start that waits only for the picture does not watch its player, in line with
    // waitsForIncomingPlayer above.
    if (crossfade)
        awaitMixAudioReadiness(player, child.id, waitsForVisual);
}

// Brings each state of the incoming player to an end: no item, ready, failed, or still unknown,
// where a time-out backs up the observer. The callbacks hold the player weakly, so waiting does
// not keep it alive.
void AppState::awaitMixAudioReadiness(const std::shared_ptr<Player>& player, const std::string& childId,
                                      bool waitsForVisual) {
    std::weak_ptr<Player> weakPlayer = player;
    auto ready = [weakPlayer, childId](AppState& state) {
        state.pendingDissolvePlayerReady(weakPlayer.lock(), childId);
    };
    if (!player->currentItem()) {
        // Nothing will ever report ready: start at once, so that the outgoing sound is faded and retired.
        if (auto* pending = dissolve_.pendingFor(childId))
            pending->incomingPlayerReady = true;
        // Posted rather than called, so the load in progress finishes first. When the picture is
        // awaited too, only the ready flag is set here.
        if (!waitsForVisual)
            loop().post(weakly([childId](AppState& state) { state.startPendingDissolve(childId); }));
        return;
    }
    switch (player->itemStatus()) {
        case PlayerStatus::readyToPlay:
            pendingDissolvePlayerReady(player, childId);
            return;
        case PlayerStatus::failed:
            // A failed incoming player is treated as ready, so the fade still runs and retires the old one.
            loop().post(weakly(ready));
            return;
        case PlayerStatus::unknown:
            break;
    }
    auto* pending = dissolve_.pendingFor(childId);
    if (!pending)
        return;
    // A player that stays unknown is reported as ready after this delay, so the outgoing sound is
    // not left waiting for it.
    pending->incomingTimeout = loop().postAfter(dissolveReadinessTimeout, weakly(ready));
    auto first = std::make_shared<bool>(true);
    pending->incomingObservation =
        player->observeItemStatus(guarded(lifetime_, [this, weakPlayer, childId, first](PlayerStatus status) {
            // The first call finds true and is dropped; later ones find false and pass. The flag
            // is shared so that it outlives this function and stays one flag even if the callback
            // is copied.
            if (std::exchange(*first, false))
                return;  // changes only
            // A failure counts as ready here as well, as in the switch above.
            if (status != PlayerStatus::unknown)
                pendingDissolvePlayerReady(weakPlayer.lock(), childId);
        }));
}

// The driver's end follows its child's next action; the other track's end just moves that track
// round. Without a selected mix or a driver, the end is ignored.
void AppState::mixTrackEnded(MixTrack track, bool automatic) {
    const auto& selected = selectedItem.get();
    if (!selected || !isMix(*selected))
        return;
    auto driver = mixDriverTrack();
    if (!driver)
        return;
    // imageTimerFired resets the dwell before it calls here, so the image's own time-out passes
    // this test. A paused image keeps its item id and is still protected.
    if (track == MixTrack::visual && (dissolve_.imageAwaitingCrossfade() || imageDwell_.itemId())) {
        // A shown image moves on only through its dwell timer, never through a stray player end.
        mixTrace("track-ended-ignored track=visual reason=image-dwell auto=" + describeBool(automatic));
        return;
    }
    if (track != *driver && mix_.order(track).empty()) {
        mixTrace(std::string("track-ended-ignored track=") + mixTrackName(track) +
                 " reason=no-active-items auto=" + describeBool(automatic));
        return;
    }
    mixTrace(std::string("track-ended track=") + mixTrackName(track) + " auto=" + describeBool(automatic));
    if (track != *driver) {
        // Wrapping keeps the following track inside the mix: at its last child it returns to the
        // first instead of moving the playlist on.
        advanceMixTrack(track, {.wrap = true, .automatic = automatic});
        return;
    }
    auto current = currentDriverItem();
    if (!current)
        return;
    switch (current->nextAction) {
        case NextAction::pause:
            if (auto state = driverPlayerState())
                state->stop({.pause = true});
            // No reset, so the dwell keeps its item and the time already shown.
            stopImageTimer(false);
            break;
        case NextAction::next:
            advanceMixTrack(track, {.automatic = automatic});
            break;
        case NextAction::loop:
            // The position stays, and the child is its own outgoing item, so one with a transition
            // can dissolve into its own beginning.
            loadMixTrack(track, {.outgoing = mixItem(track)});
            break;
    }
}

// Steps a track by one child. Past the last child it either starts the track over or hands over to
// nextItem, which then leaves the mix without loading a child here.
void AppState::advanceMixTrack(MixTrack track, MixStepOptions options) {
    const bool wrap = options.wrap;
    const bool automatic = options.automatic;
    mixTrace(std::string("advance-begin track=") + mixTrackName(track) + " wrap=" + describeBool(wrap) +
             " auto=" + describeBool(automatic));
    const bool visualTrack = track == MixTrack::visual;
    const auto size = static_cast<std::int64_t>(mix_.order(track).size());
    if (size == 0) {
        // With wrap, an empty track has nothing to cycle through and the call does nothing.
        if (!wrap)
            nextItem({.wrap = true, .skipChildren = true, .automatic = automatic});
        return;
    }
    // Read before the order or the position changes, so that it still names the child now playing.
    const auto outgoing = mixItem(track);
    // A track without a position starts at 0. With three children, position 2 gives 3, which is
    // past the end.
    std::int64_t next = mix_.position(track).value_or(-1) + 1;
    const bool isDriver = mixDriverTrack() == track;
    if (next >= size) {
        if (visualTrack && isDriver) {
            // A visual driver stays on a mix that is the playlist's only playable item.
            if (!wrap && !playlistWrapLandsOnSelf()) {
                nextItem({.wrap = true, .skipChildren = true, .automatic = automatic});
                return;
            }
        } else {
            if (!wrap) {
                nextItem({.wrap = true, .skipChildren = true, .automatic = automatic});
                return;
            }
            // Each new round of a shuffled audio track gets a fresh order, set before the position
            // returns to 0.
            if (!visualTrack && selectedItem.get() && selectedItem.get()->shuffleAudio.value_or(false))
                mix_.reorder(track, shuffledMixAudioOrder(mix_.order(track)));
        }
        next = 0;
    }
    mix_.moveTo(track, next);
    mixTrace(std::string("advance-selected track=") + mixTrackName(track) +
             " nextIndex=" + std::to_string(next));
    loadMixTrack(track, {.outgoing = outgoing});
    // Only the driver decides the selected child, so a step of the other track leaves the
    // selection, now-playing info and preview focus as they are.
    if (isDriver) {
        syncSelectedChildFromDriver();
        updateNowPlayingInfo();
        updateInfoOverlayForItem();
        if (showPreviewOverlay.get()) {
            if (auto focus = previewIndex(selectedIndex.get(), selectedChildItemId.get()))
                previewFocusedIndex = *focus;
        }
    }
    mixTrace(std::string("advance-end track=") + mixTrackName(track) +
             " nextIndex=" + std::to_string(mix_.position(track).value_or(next)));
}

// Returns false before touching anything when there is no driver or the child is not on its track,
// so startMix can safely go on to a full start.
bool AppState::jumpToMixChild(const std::string& childItemId) {
    auto driver = mixDriverTrack();
    if (!driver)
        return false;
    const auto& ids = mix_.order(*driver);
    auto found = std::find(ids.begin(), ids.end(), childItemId);
    if (found == ids.end())
        return false;
    const std::int64_t position = found - ids.begin();
    // A jump to the child already shown reloads it with a hard cut.
    std::optional<PlaylistItem> outgoing;
    if (mix_.position(*driver) != position)
        outgoing = mixItem(*driver);
    mix_.moveTo(*driver, position);
    // Without an outgoing child and with no explicit choice, both loaders settle on a cut.
    loadMixTrack(*driver, {.outgoing = outgoing});
    syncSelectedChildFromDriver();
    updateNowPlayingInfo();
    updateInfoOverlayForItem();
    return true;
}

}  // namespace tarvello
