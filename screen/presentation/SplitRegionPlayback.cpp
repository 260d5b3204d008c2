// A split region's playback: starting the current item by kind, the player's reports, feed pictures,
// "Stream unavailable" and the move to the next item.
#include <filesystem>
#include <system_error>

#include "base/Url.h"
#include "engine/AppState.h"
#include "engine/ImageFeeds.h"
#include "engine/PlayerItems.h"
#include "model/MediaCacheFiles.h"
#include "presentation/SplitPlaybackRegionView.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

namespace {

// With the error_code overload a path that cannot be examined counts as missing instead of
// throwing.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// These streams are shown as a picture read from the feed's cache file; no player is made for
// them.
bool isFeed(const StreamMedia& stream) {
    return stream.type == StreamType::Image || stream.type == StreamType::WebPage;
}

}  // namespace

SplitPlaybackRegionView::SplitPlaybackRegionView(const ViewEnvironment& env)
    : env_(env), app_(env.appState), loop_(env.appState.loop()) {
    // Handled on a later turn: a feed state is assigned inside the engine's own operations.
    feedStateChanges_ = app_.feedStateById.subscribe([this](const std::map<std::string, FeedState>& states) {
        // The states are copied into the closure, so the later turn works on the map as it was
        // when the change was told.
        later([states](SplitPlaybackRegionView& region) { region.feedStatesChanged(states); });
    });
}

SplitPlaybackRegionView::~SplitPlaybackRegionView() = default;

// Until onAppear has run, the pause is simply taken over. After that a change goes to
// pausedChanged on a later turn, so for a moment inputs_.paused is already new while isPaused_
// still holds the old value.
void SplitPlaybackRegionView::setInputs(Inputs inputs) {
    const bool pausedChange = started_ && inputs.paused != inputs_.paused;
    if (!started_)
        isPaused_ = inputs.paused;
    inputs_ = std::move(inputs);
    if (pausedChange)
        later([paused = inputs_.paused](SplitPlaybackRegionView& region) { region.pausedChanged(paused); });
}

void SplitPlaybackRegionView::later(std::function<void(SplitPlaybackRegionView&)> work) {
    loop_.post(guarded(lifetime_, [this, work = std::move(work)] { work(*this); }));
}

// Returns a reference into the snapshot, valid as long as inputs_ holds that snapshot; the static
// empty list gives the other cases something lasting to refer to.
const std::vector<PlaylistItem>& SplitPlaybackRegionView::items() const {
    static const std::vector<PlaylistItem> none;
    if (!inputs_.snapshot)
        return none;
    const auto& regions = inputs_.snapshot->regionItems();
    auto found = regions.find(inputs_.region);
    return found == regions.end() ? none : found->second;
}

// Null for an empty list or an index past its end, which can happen when new inputs bring a
// shorter list.
const PlaylistItem* SplitPlaybackRegionView::currentItem() const {
    const auto& list = items();
    return itemIndex_ < list.size() ? &list[itemIndex_] : nullptr;
}

const Media* SplitPlaybackRegionView::currentMedia() const {
    const PlaylistItem* item = currentItem();
    return item && inputs_.snapshot ? mediaFor(*item, inputs_.snapshot->mediaById()) : nullptr;
}

// Null also for an item that has no stream id, so currentIsHLS is false for files.
const StreamMedia* SplitPlaybackRegionView::currentStream() const {
    const PlaylistItem* item = currentItem();
    if (!item || !item->streamId || !inputs_.snapshot)
        return nullptr;
    const auto& media = inputs_.snapshot->mediaById();
    auto found = media.find(*item->streamId);
    return found == media.end() ? nullptr : found->second.stream();
}

bool SplitPlaybackRegionView::currentIsHLS() const {
    const StreamMedia* stream = currentStream();
    return stream && stream->type == StreamType::HLS;
}

// started_ must be set first: feedStatesChanged ignores everything until then.
void SplitPlaybackRegionView::onAppear() {
    started_ = true;
    startCurrentItem();
}

void SplitPlaybackRegionView::onDisappear() {
    teardown();
}

// Not limited to one report; the split view filters the repeats.
void SplitPlaybackRegionView::reportExhausted() {
    if (inputs_.onExhausted)
        inputs_.onExhausted();
}

// Sent once in the life of the region, not once per item. The flag is set before the callback, so
// a nested call cannot send it twice.
void SplitPlaybackRegionView::reportReady() {
    if (didReportReady_)
        return;
    didReportReady_ = true;
    if (inputs_.onReady)
        inputs_.onReady();
}

// One count per showing, even if the player reports readyToPlay several times; startCurrentItem
// clears the flag, so the same item counts again on its next round.
void SplitPlaybackRegionView::countPlay() {
    if (didRecordCurrentItem_)
        return;
    didRecordCurrentItem_ = true;
    if (const PlaylistItem* item = currentItem())
        app_.splitRegionShowedItem(*item);
}

// Common entry for the first item and for each one advance() moves to. It clears what belonged to
// the previous showing, then branches by kind: cacheable files go to startFile, the rest to
// startStream.
void SplitPlaybackRegionView::startCurrentItem() {
    didRecordCurrentItem_ = false;
    statusObservation_.cancel();
    streamUnavailable_ = false;
    readinessTimeoutTask_.cancel();
    setNeedsUpdate();

    const PlaylistItem* item = currentItem();
    const Media* media = currentMedia();
    // An empty list or an item without media ends here, and both reports go out so that the split
    // does not wait for this region.
    if (!item || !media) {
        reportExhausted();
        reportReady();
        return;
    }
    // Copies: advancing from inside may move on to another item.
    const PlaylistItem current = *item;
    const Media currentMediaRecord = *media;
    if (const CacheableMedia* file = currentMediaRecord.cacheable())
        startFile(current, currentMediaRecord, *file);
    else
        startStream(current, currentMediaRecord, *currentMediaRecord.stream());
}

// A file that is missing, unreadable as a picture or of a kind a region cannot show counts as a
// failure: advance(true) remembers the item and tries the next one.
void SplitPlaybackRegionView::startFile(const PlaylistItem& item, const Media& media,
                                        const CacheableMedia& file) {
    // Names from the service become paths only when they are plain names; anything else is a missing file.
    auto path = mediaFileURL(app_.files(), file.fileId, file.fileType);
    if (!path || !fileExists(path.value())) {
        advance(true);
        return;
    }
    switch (file.mediaType) {
        case MediaType::video:
            startVideo(item, media, file, fileUrl(path.value()));
            return;
        case MediaType::image: {
            auto picture = services().images.image(path.value());
            if (!picture) {
                advance(true);
                return;
            }
            imageURL_ = fileUrl(path.value());
            presentPicture(item, media, picture);
            if (!inputs_.paused)
                startDwellTimer();
            return;
        }
        // A region is silent and draws only pictures and video, so these are skipped as failed.
        case MediaType::audio:
        case MediaType::document:
            break;
    }
    advance(true);
}

// Sets up a muted player, presents its content as not yet ready, and then attaches the observers.
// The content stays under the current one until the player is ready for display. The readiness
// timeout is armed last, to bound that wait.
void SplitPlaybackRegionView::startVideo(const PlaylistItem& item, const Media& media,
                                         const CacheableMedia& file, const std::string& address) {
    PlayerFactory* factory = app_.playerFactory();
    if (!factory) {
        advance(true);
        return;
    }
    std::optional<std::filesystem::path> captions;
    // Captions are attached only if the item asks for them and the file is already cached; without
    // them the video plays all the same.
    if (item.showSubtitles.value_or(false) && file.hasSubtitle && file.isSubtitleCached) {
        if (auto vtt = captionsFileURL(app_.files(), file.fileId))
            captions = vtt.value();
    }
    auto player = factory->makePlayer(makePlayerItem(address, captions, false));
    player->setVolume(0);
    player->setMuted(true);
    player_ = player;
    readyPlayer_ = nullptr;
    presentContent(item, media, false);

    const std::weak_ptr<Player> weak = player;
    const std::int64_t generation = playbackGeneration_.current;
    // Points are stored in milliseconds and the player takes seconds: an outPoint of 12500 fires
    // at 12.5 s.
    if (item.outPoint) {
        boundaryObserver_ = player->addBoundaryTimeObserver(
            static_cast<double>(*item.outPoint) / 1000.0,
            guarded(lifetime_, [this, generation, weak] { outPointReached(generation, weak); }));
    }
    followPlayer(player, false);
    if (item.inPoint) {
        // Set before the seek starts, so that a completion arriving at once still finds the flag
        // to clear. While it is set, onReadyForDisplay does not start playback, which keeps frames
        // before the in point from running.
        isSeeking_ = true;
        player->seek(static_cast<double>(*item.inPoint) / 1000.0,
                     guarded(lifetime_, [this, generation, weak](bool finished) {
                         seekCompleted(generation, weak, finished);
                     }));
    }
    armReadinessTimeout(false);
}

void SplitPlaybackRegionView::startStream(const PlaylistItem& item, const Media& media,
                                          const StreamMedia& stream) {
    if (stream.type == StreamType::HLS) {
        // An address that does not parse as HTTP never gets a player; the notice is shown in its
        // place.
        if (!parseHttpUrl(stream.url)) {
            markStreamUnavailable();
            return;
        }
        startHLS(item, media, stream);
    } else {
        app_.splitRegionShowsFeed(stream);
        // What the feed state is now counts too, not only its later changes.
        later([](SplitPlaybackRegionView& region) {
            region.feedStatesChanged(region.app_.feedStateById.get());
        });
    }
    armReadinessTimeout(true);
}

// Like startVideo but without captions, in point or out point. Passing true to followPlayer makes
// a failure show the notice instead of skipping to the next item.
void SplitPlaybackRegionView::startHLS(const PlaylistItem& item, const Media& media,
                                       const StreamMedia& stream) {
    PlayerFactory* factory = app_.playerFactory();
    if (!factory) {
        markStreamUnavailable();
        return;
    }
    auto player = factory->makePlayer(makePlayerItem(stream.url, std::nullopt, false));
    player->setVolume(0);
    player->setMuted(true);
    player_ = player;
    readyPlayer_ = nullptr;
    presentContent(item, media, false);
    followPlayer(player, true);
}

// Ties the reports to the present player, generation and item serial. The player is held weakly in
// the callbacks, so that its own observers do not keep it alive. Status reports are posted, while
// events are handled directly.
void SplitPlaybackRegionView::followPlayer(const std::shared_ptr<Player>& player, bool streamForm) {
    const std::weak_ptr<Player> weak = player;
    const std::int64_t generation = playbackGeneration_.current;
    const std::uint64_t serial = player->currentItemSerial();
    // Each report is handled on a later turn, as it stands then.
    statusObservation_ = player->observeItemStatus(
        guarded(lifetime_, [this, generation, weak, serial, streamForm](PlayerStatus status) {
            loop_.post(guarded(lifetime_, [this, generation, weak, serial, streamForm, status] {
                statusChanged(generation, weak, serial, status, streamForm);
            }));
        }));
    itemEvents_ = player->observeEvents(
        guarded(lifetime_, [this, weak](const PlayerEvent& event) { itemEvent(weak, event); }));
}

void SplitPlaybackRegionView::statusChanged(std::int64_t generation, const std::weak_ptr<Player>& weak,
                                            std::uint64_t itemSerial, PlayerStatus status, bool streamForm) {
    auto player = weak.lock();
    // Each part catches another kind of late report: the region moved on, the player is gone or
    // replaced, or the player now holds a different item.
    if (generation != playbackGeneration_.current || !player || player != player_ ||
        player->currentItemSerial() != itemSerial)
        return;
    if (status == PlayerStatus::readyToPlay) {
        countPlay();
        // Display readiness may come before the status. onReadyForDisplay has then noted the
        // player in readyPlayer_, and this call lets it finish.
        if (readyPlayer_ == player)
            onReadyForDisplay(player);
    } else if (status == PlayerStatus::failed) {
        if (streamForm)
            markStreamUnavailable();
        else
            advance(true);
    }
}

// No generation is needed: advance() clears player_, so an event of an abandoned player fails the
// comparison. The end of an HLS stream does not advance the region, while the end of a file does.
void SplitPlaybackRegionView::itemEvent(const std::weak_ptr<Player>& weak, const PlayerEvent& event) {
    auto player = weak.lock();
    if (!player || player != player_ || event.itemSerial != player->currentItemSerial())
        return;
    if (event.kind == PlayerEventKind::playedToEnd) {
        if (!currentIsHLS())
            advance(false);
    } else if (event.kind == PlayerEventKind::failedToPlayToEnd) {
        if (currentIsHLS())
            markStreamUnavailable();
        else
            advance(true);
    }
}

// May run twice for one player, first when the layer is ready and again from statusChanged.
// readyPlayer_ is therefore stored before the early return for HLS; without it the status report
// would not know to call again.
void SplitPlaybackRegionView::onReadyForDisplay(const std::shared_ptr<Player>& player) {
    if (!player_ || player_ != player)
        return;
    readyPlayer_ = player;
    const bool hls = currentIsHLS();
    if (hls && player->itemStatus() != PlayerStatus::readyToPlay)
        return;  // the status report asks again once it is
    reportReady();
    readinessTimeoutTask_.cancel();
    const PlaylistItem* item = currentItem();
    // Only HLS gets a dwell here; a video file leaves at its end or out point. The check for an
    // active timer keeps a repeated call from restarting the dwell.
    if (hls && item && item->duration && *item->duration > 0 && !timerTask_.isActive() && !isPaused_)
        startDwellTimer();
    if (!isPaused_ && !isSeeking_)
        player->play();
    revealReadyPlayer(player);
}

// Seek and display readiness can finish in either order, and the later of the two starts playback:
// here if the player is already ready, otherwise in onReadyForDisplay once isSeeking_ is false.
void SplitPlaybackRegionView::seekCompleted(std::int64_t generation, const std::weak_ptr<Player>& weak,
                                            bool finished) {
    auto player = weak.lock();
    if (generation != playbackGeneration_.current || !player || player != player_)
        return;
    isSeeking_ = false;
    if (finished && !isPaused_ && readyPlayer_ == player)
        player->play();
}

// Counts as a normal end, so it also clears the remembered failures.
void SplitPlaybackRegionView::outPointReached(std::int64_t generation, const std::weak_ptr<Player>& weak) {
    auto player = weak.lock();
    if (generation == playbackGeneration_.current && player && player == player_)
        advance(false);
}

void SplitPlaybackRegionView::feedStatesChanged(const std::map<std::string, FeedState>& states) {
    const PlaylistItem* item = currentItem();
    const StreamMedia* stream = currentStream();
    // Once imageURL_ is set the picture of this showing is fixed: later refreshes of the feed do
    // not replace it or restart its dwell. Likewise a feed that recovers after the notice is
    // picked up on the item's next showing.
    if (!started_ || !item || !stream || !isFeed(*stream) || imageURL_ || streamUnavailable_)
        return;
    auto state = states.find(stream->id);
    // No state yet, or still loading: keep waiting, with the readiness timeout as the limit.
    if (state == states.end() || state->second == FeedState::loading)
        return;
    if (state->second == FeedState::error) {
        markStreamUnavailable();
        return;
    }
    // The file the feed refresh writes; a name that cannot be formed counts as a missing file.
    auto file = feedCacheFile(app_.files(), *stream);
    auto picture = file ? services().images.image(*file) : nullptr;
    if (!picture) {
        markStreamUnavailable();
        return;
    }
    const PlaylistItem current = *item;
    const Media media = *currentMedia();
    imageURL_ = fileUrl(*file);
    readinessTimeoutTask_.cancel();
    presentPicture(current, media, picture);
    if (!isPaused_)
        startDwellTimer();
}

// Keeps the current item and puts the notice over it rather than advancing. It reports ready, so a
// dead stream does not hold back the split.
void SplitPlaybackRegionView::markStreamUnavailable() {
    readinessTimeoutTask_.cancel();
    if (player_)
        player_->pause();
    streamUnavailable_ = true;
    setNeedsUpdate();
    reportReady();
    const PlaylistItem* item = currentItem();
    // A dwell that is already running goes on unchanged, so a stream failing halfway does not get
    // its full time again. A duration below 1 starts no timer here.
    if (!timerTask_.isActive() && !isPaused_ && item && item->duration && *item->duration >= 1)
        startDwellTimer();
}

// The single way from one item to the next, after a normal end or a failure. It invalidates the
// old item's callbacks, releases its player and picture, picks the next index and starts it.
void SplitPlaybackRegionView::advance(bool failed) {
    if (retryTask_.isActive())
        return;  // a retry is pending
    readinessTimeoutTask_.cancel();
    streamUnavailable_ = false;
    timerTask_.cancel();
    imageDeadline_.reset();
    imageRemaining_.reset();
    isSeeking_ = false;
    // Raised before anything else is released, so callbacks already posted for the old item find a
    // different count and do nothing.
    ++playbackGeneration_.current;

    // Copied because the transition is read further down, after other state has changed; empty
    // when the list has no current item.
    const std::optional<PlaylistItem> outgoing =
        currentItem() ? std::optional<PlaylistItem>(*currentItem()) : std::nullopt;

    boundaryObserver_.cancel();
    statusObservation_.cancel();
    itemEvents_.cancel();
    // A player on screen keeps playing until its replacement takes over.
    if (player_ && player_ != activeSlotPlayer())
        player_->pause();
    player_ = nullptr;
    imageURL_.reset();
    awaitedPicture_.reset();
    readyPlayer_ = nullptr;
    setNeedsUpdate();

    // Failures add up until one item ends normally. If A and B fail and C plays through, the set
    // is emptied and A and B get another try in the next round.
    if (failed) {
        if (outgoing)
            recovery_.failedItemIds.insert(outgoing->id);
    } else {
        recovery_.failedItemIds.clear();
    }

    std::vector<std::string> ids;
    for (const PlaylistItem& item : items())
        ids.push_back(item.id);
    const auto next = nextIndexSkipping(static_cast<int>(itemIndex_), ids, recovery_.failedItemIds);
    // Nothing is left to try: the index stays, both reports go out and a delayed retry is
    // scheduled. While that retry is pending, further calls return at the top.
    if (!next) {
        reportExhausted();
        reportReady();
        retryAfterDelay();
        return;
    }
    // After a failure the earlier choice stands. If A ends with a dissolve and B's file is
    // missing, C still dissolves in over A.
    if (!failed) {
        // The item being left decides how the next one comes in.
        if (outgoing && outgoing->transition == PlaybackTransition::dissolve)
            pendingDissolveDuration_ = AppState::dissolveDuration(&*outgoing);
        else
            pendingDissolveDuration_.reset();
    }
    itemIndex_ = static_cast<std::size_t>(*next);
    ++surfaceVersion_;
    // May come straight back into advance() if the next item fails at once. Each such failure adds
    // an id to the set, so the chain ends when the list is used up.
    startCurrentItem();
}

}  // namespace tarvello
