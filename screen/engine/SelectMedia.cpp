// The selection of an item that plays media of its own (a video, an image, a stream, or an audio with its
// children shown over it): what it leaves, how it starts by the kind of media, and the commit.
#include "base/Log.h"
#include "base/ValueText.h"
#include "engine/AppStateParts.h"
#include "engine/ImageFeeds.h"
#include "engine/MixTracks.h"
#include "engine/PlayerItems.h"
#include "engine/SelectionRequest.h"

namespace tarvello {

namespace {

// False for media without a cacheable file, so callers need no null check of their own.
bool isCacheableOfType(const Media& media, MediaType type) {
    return media.cacheable() && media.cacheable()->mediaType == type;
}

}  // namespace

// What prepareMediaSelection decides before anything is stopped, for the later steps to read. It
// has to be kept because those steps stop, replace or adopt the very players the decisions were
// based on.
struct AppState::MediaSelection {
    Media media;
    bool dissolve = false;
    // The dissolve shows something new: a visual child, a stream, an image or a video.
    bool visualDissolve = false;
    // A change of child loads its player afresh, unless the child being left dissolves.
    bool childReplace = true;
    std::optional<PlaylistItem> visualChild{};
    // The player a dissolve fades out, and the prepared player it adopts as the incoming one.
    std::shared_ptr<Player> outgoingPlayer{};
    std::shared_ptr<Player> adopted{};
    bool preparedLayerReady = false;

    bool hardCut() const { return !dissolve; }
    // The three options go together. A hard cut replaces the old player, pauses it and starts the
    // new one. A dissolve asks for none of these, because the outgoing player must go on until the
    // dissolve has faded it out.
    LoadOptions loadOptions() const {
        return {.replace = hardCut(), .autoPlay = hardCut(), .pausePrevious = hardCut()};
    }
};

// Runs in a fixed order: decide, announce the dissolve, leave the old playback, start the new
// media, commit. The mix can be left first because takeOutgoing has already copied its outgoing
// children into the request. An item without media ends here, before the players are touched or a
// play is counted.
void AppState::selectMedia(const SelectionRequest& request) {
    mix_.leave();
    const auto media = mediaFor(request.item);
    if (!media)
        return;
    auto selection = prepareMediaSelection(request, *media);
    // Must come before leaveForMedia and clearChild: it still reads the selected child, its player
    // and the picture on screen.
    announceMediaDissolve(request, selection);
    leaveForMedia(request, selection);

    // Only startAudio selects a child again, so for the other kinds no child of the old item stays
    // selected.
    selection_.clearChild();
    if (request.options.recordPlay)
        recordPlay(request.item);

    // False comes only from startAudio, for a child that is itself audio or a document. The commit
    // is then skipped, so neither the selection nor a pending dissolve is set up for this item.
    if (!startMediaByKind(request, selection))
        return;
    commitMediaSelection(request, selection);
}

AppState::MediaSelection AppState::prepareMediaSelection(const SelectionRequest& request,
                                                         const Media& media) {
    const auto& item = request.item;
    MediaSelection selection{.media = media};
    selection.dissolve = canDissolve(request.itemChange, valueOrNull(request.transitionSource),
                                     valueOrNull(request.outgoingMedia), &media, !request.options.childIndex);
    const auto& parent = *parentPlayerState.get();
    playbackLine(loop(), "select item=" + item.id + " index=" + std::to_string(request.index) +
                             " auto=" + describeBool(request.options.automatic) +
                             " dissolve=" + describeBool(selection.dissolve) + " " +
                             playerDebugDescription(parent.currentPlayer));

    // Noted now because adopting or loading changes the parent's current player;
    // commitMediaSelection compares the two to tell whether a new player came in.
    if (selection.dissolve)
        selection.outgoingPlayer = parent.currentPlayer;
    // A player prepared for another item is of no use to this selection, whether it dissolves or
    // cuts.
    if (preparedNextItemId.get() != item.id)
        discardPreparedNext();
    if (selection.dissolve) {
        // Read before the adoption below takes the prepared player over. The commit passes it on
        // only if a player really was adopted.
        selection.preparedLayerReady = preparedNextItemId.get() == item.id && preparedNext_.layerReady();
        selection.adopted = adoptPreparedForDissolve(item.id);
    }

    selection.visualChild = firstVisualChild(item);
    // Narrower than dissolve: an audio file without a visual child can dissolve in sound while
    // bringing nothing new to look at. leaveForMedia uses the difference to decide whether the old
    // child player stays on screen.
    selection.visualDissolve = selection.dissolve && (selection.visualChild || media.isStream() ||
                                                      isCacheableOfType(media, MediaType::image) ||
                                                      isCacheableOfType(media, MediaType::video));
    return selection;
}

void AppState::announceMediaDissolve(const SelectionRequest& request, MediaSelection& selection) {
    const auto& previous = request.previous;
    if (selection.dissolve) {
        // When a mix is left, the length comes from its visual child, even if the mix has a
        // transition of its own. Otherwise it comes from the transition source, which is the
        // previous item if that has a transition and else the outgoing visual.
        const double d = previous && isMix(*previous)
                             ? dissolveDuration(valueOrNull(request.outgoingVisual))
                             : dissolveDuration(valueOrNull(request.transitionSource));
        activeDissolveDuration = d;
        // The target is what will be seen: for audio with pictures over it that is the child, not
        // the audio item.
        unifiedVisualTransitionItemId = selection.visualChild ? selection.visualChild->id : request.item.id;
        unifiedVisualTransitionDuration = d;
        // Raised last, when the id and the duration that belong to this version are already in
        // place.
        unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
    }

    // A change of child inside the same item dissolves when the child being left asks for it.
    if (!request.childChange)
        return;
    // The selection still names the old child here. With no child selected, or one without a
    // transition, childReplace stays true and the new child loads afresh.
    auto leaving = itemForSelectedChildId();
    if (!leaving || !leaving->transition)
        return;
    // Safe to dereference: resolveSelection sets childChange only when a child index was given.
    const auto childIndex = *request.options.childIndex;
    // Keeps both the picture address and the player, since the child being left may have been
    // either an image or a video. startAudio overwrites the address afterwards.
    dissolve_.setChildOutgoing({currentImageURL.get(), childPlayerState.get()->currentPlayer});
    // value_or returns a temporary, and binding it to a const reference keeps it alive to the end
    // of the method.
    const auto& ids = request.item.childItemIds.value_or(std::vector<std::string>{});
    // With three children, indexes 0 to 2 announce a transition. Index 3 announces none, but
    // childReplace still becomes false below.
    if (childIndex >= 0 && childIndex < static_cast<std::int64_t>(ids.size())) {
        unifiedVisualTransitionItemId = ids[static_cast<std::size_t>(childIndex)];
        unifiedVisualTransitionDuration = dissolveDuration(&*leaving);
        unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
    }
    // startAudio then loads the next child's video without replacing or pausing the one that is
    // fading.
    selection.childReplace = false;
}

// Has three outcomes. A dissolve keeps the outgoing players going, a hard cut to another index
// stops playback, and a cut within the same index stops nothing here, so that audio can play on
// while its children change.
void AppState::leaveForMedia(const SelectionRequest& request, const MediaSelection& selection) {
    if (selection.dissolve) {
        auto& child = *childPlayerState.get();
        parentPlayerState.get()->removeObservers();
        child.removeObservers();
        const auto& outgoingVisual = request.outgoingVisual;
        const auto& previous = request.previous;
        // Compares optional ids, so two empty ones also count as equal. It is true when what was
        // on screen was the previous item itself and not one of its children.
        const bool outgoingIsTopLevel = (outgoingVisual ? std::optional(outgoingVisual->id) : std::nullopt) ==
                                        (previous ? std::optional(previous->id) : std::nullopt);
        // The child on screen stays for the dissolve unless it is the item itself and nothing new shows.
        if (!outgoingIsTopLevel || selection.visualDissolve) {
            dissolve_.setChildOutgoingPlayer(child.currentPlayer);
        } else {
            // The dissolve's hold on the player is dropped before the child is stopped, so that it
            // does not keep a player that has just been cleared.
            dissolve_.setChildOutgoingPlayer(nullptr);
            child.stop({.clear = true, .pause = true});
        }
        settleOverlaysAfterMove(request, std::nullopt);
    } else if (!request.sameIndex()) {
        stopPlayback({.pause = true});
        settleOverlaysAfterMove(request, request.options.childItemId);
    }
}

// True means that the commit may go on, not that something was loaded: a file without an address
// also returns true. Streams are checked first because they have no file to look up.
bool AppState::startMediaByKind(const SelectionRequest& request, const MediaSelection& selection) {
    const auto& media = selection.media;
    if (const auto* stream = media.stream()) {
        startStream(request.item, *stream, selection);
        return true;
    }
    const auto* file = media.cacheable();
    if (!file || !mediaFileAddress(files(), file->fileId, file->fileType))
        return true;
    switch (file->mediaType) {
        case MediaType::audio:
            return startAudio(request, selection);
        case MediaType::image:
            startImage(request.item, *file, selection);
            return true;
        case MediaType::video:
            startVideo(request.item, selection);
            return true;
        case MediaType::document:
            // Committed but not loaded: the surface shows it as media it cannot play.
            return true;
    }
    // Each case above returns, so this is reached only by a value outside the listed kinds.
    return true;
}

void AppState::startStream(const PlaylistItem& item, const StreamMedia& stream,
                           const MediaSelection& selection) {
    // The old item's timer has to end before requestImageTimer below starts the one for this item.
    stopImageTimer(true);
    bool feedShown = false;
    if (stream.type == StreamType::Image || stream.type == StreamType::WebPage) {
        // The file the feed's refresh downloads to, so that what is shown is what was fetched.
        if (auto file = feedCacheFile(files(), stream)) {
            currentImageURL = "file://" + file->string();
            refreshImageFeed(stream);
            feedShown = true;
        }
    }
    // Without this, the previous item's picture would stay set for streams that have no feed file.
    if (!feedShown)
        currentImageURL = std::nullopt;
    requestImageTimer(item, false);
    loadOnPlayerState(item, selection.media, selection.loadOptions());
    visualPlaybackVersion = visualPlaybackVersion.get() + 1;
}

// Loads the audio on the parent player and then, if there is one, shows a child over it. Each
// early return of true leaves the audio playing without a child, for instance when the child or
// its media is unknown.
bool AppState::startAudio(const SelectionRequest& request, const MediaSelection& selection) {
    const auto& item = request.item;
    const auto& childIndex = request.options.childIndex;
    currentImageURL = std::nullopt;
    stopImageTimer(true);
    // Another child of the audio item playing: the audio plays on.
    if (!(request.sameIndex() && childIndex))
        loadOnPlayerState(item, selection.media, selection.loadOptions());

    const auto& ids = item.childItemIds;
    if (!ids)
        return true;
    // Without a requested child the first one is shown. With two children, 0 and 1 pass the check
    // below, and 2 leaves the audio on its own.
    const std::int64_t shownIndex = childIndex.value_or(0);
    if (shownIndex < 0 || shownIndex >= static_cast<std::int64_t>(ids->size()))
        return true;
    const std::string childId = (*ids)[static_cast<std::size_t>(shownIndex)];
    auto childEntry = itemsById.get().find(childId);
    if (childEntry == itemsById.get().end())
        return true;
    // A copy, so that the calls below do not depend on the map staying unchanged.
    const PlaylistItem childItem = childEntry->second;
    // A child's stream is not shown over audio; only its file media count.
    const auto& childKey = childItem.mediaId ? childItem.mediaId : childItem.externalMediaId;
    if (!childKey)
        return true;
    auto childMediaEntry = mediaById.get().find(*childKey);
    if (childMediaEntry == mediaById.get().end() || !childMediaEntry->second.cacheable())
        return true;
    const Media childMedia = childMediaEntry->second;
    const auto& childFile = *childMedia.cacheable();
    if (childFile.mediaType == MediaType::audio || childFile.mediaType == MediaType::document) {
        consoleLine("ERROR: Child media not an supporte type");
        return false;
    }

    selection_.showChild(shownIndex, childId);
    auto& parent = *parentPlayerState.get();
    auto& child = *childPlayerState.get();
    if (childFile.mediaType == MediaType::video) {
        currentImageURL = std::nullopt;
        stopImageTimer(true);
        // Set before the load, so that the child state already knows the audio's player when its
        // video comes in.
        child.parentPlayer = parent.currentPlayer;
        // Either kind of dissolve, of the child or of the whole item, forbids replacing the old
        // player. The video starts by itself in both cases, unlike one loaded with loadOptions.
        const bool replace = selection.childReplace && selection.hardCut();
        child.loadVideoPlayer(childItem, childMedia,
                              {.replace = replace, .autoPlay = true, .pausePrevious = replace});
        if (selection.dissolve && selection.visualDissolve && child.currentPlayer)
            armVisualDissolveReadiness(childId, child.currentPlayer);
    } else {
        currentImageURL = mediaFileAddress(files(), childFile.fileId, childFile.fileType);
        // Under a picture the audio is the only sound, so it is set to full volume. In a dissolve
        // commitMediaSelection then notes this 1.0 as the volume to reach and turns the player
        // down to 0.
        if (parent.currentPlayer) {
            parent.currentPlayer->setVolume(1.0f);
            parent.currentPlayer->setMuted(false);
        }
        child.stop({.clear = true, .pause = true});
        // The time on screen is that of the child, not of the audio item.
        requestImageTimer(childItem, false);
        if (selection.dissolve && selection.visualDissolve)
            armPictureDissolveReadiness(childId);
    }
    visualPlaybackVersion = visualPlaybackVersion.get() + 1;
    return true;
}

// A dissolve ends only the old timer, because the outgoing players must go on. A hard cut clears
// everything, and has to do so before the new address is set, since stopPlayback with clear
// empties currentImageURL.
void AppState::startImage(const PlaylistItem& item, const CacheableMedia& file,
                          const MediaSelection& selection) {
    if (selection.dissolve) {
        stopImageTimer(true);
    } else {
        stopPlayback({.clear = true, .pause = true});
    }
    currentImageURL = mediaFileAddress(files(), file.fileId, file.fileType);
    requestImageTimer(item, false);
    visualPlaybackVersion = visualPlaybackVersion.get() + 1;
}

void AppState::startVideo(const PlaylistItem& item, const MediaSelection& selection) {
    currentImageURL = std::nullopt;
    stopImageTimer(true);
    // Only a dissolve fills adopted, so a hard cut always loads the video, even if a player was
    // prepared for it.
    if (selection.adopted) {
        parentPlayerState.get()->adoptPreparedPlayer(selection.adopted, item, selection.media);
    } else {
        loadOnPlayerState(item, selection.media, selection.loadOptions());
    }
    visualPlaybackVersion = visualPlaybackVersion.get() + 1;
}

void AppState::commitMediaSelection(const SelectionRequest& request, const MediaSelection& selection) {
    const auto& item = request.item;
    const auto& media = selection.media;
    auto& parent = *parentPlayerState.get();
    // The incoming sound starts silent; the dissolve raises it.
    const bool hasAudio = media.isPlayerMedia();
    // Stays empty on a hard cut, and also when the parent still has the outgoing player: silencing
    // that one would cut off the sound that should fade. A new player at 0.8 is noted as 0.8 and
    // set to 0 unmuted; one already at 0 is muted.
    std::optional<float> incomingVolume;
    if (selection.dissolve && hasAudio && parent.currentPlayer &&
        parent.currentPlayer != selection.outgoingPlayer) {
        incomingVolume = parent.currentPlayer->volume();
        parent.currentPlayer->setVolume(0);
        parent.currentPlayer->setMuted(*incomingVolume == 0);
    }
    selection_.show(request.index, item, media);
    updateNowPlayingInfo();
    if (selection.dissolve) {
        // Only video files and HLS streams have a video layer to wait for. An audio file has a
        // player but no layer, and an image has neither.
        const bool waitsForLayer = isCacheableOfType(media, MediaType::video) ||
                                   (media.stream() && media.stream()->type == StreamType::HLS);
        // Media with a player makes the dissolve wait for that player; media without one has it
        // clear the current player instead. The two flags are always opposites.
        beginPendingDissolve(item.id,
                             {.outgoingPlayer = selection.outgoingPlayer,
                              .clearsCurrentPlayer = !hasAudio,
                              .waitsForIncomingPlayer = hasAudio,
                              .waitsForLayer = waitsForLayer,
                              .outgoingHasAudio = isPlayerMedia(valueOrNull(request.outgoingAudioMedia)),
                              .incomingVolume = incomingVolume,
                              .layerReady = selection.adopted && selection.preparedLayerReady,
                              .waitsForVisual = selection.visualChild.has_value(),
                              .incomingIsPicture = media.isPicture()});
    }
    updateInfoOverlayForItem();
    schedulePrepareNextItem();
}

}  // namespace tarvello
