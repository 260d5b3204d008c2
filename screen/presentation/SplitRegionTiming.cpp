// A split region's clocks: the dwell of pictures and timed streams (kept across pauses), the readiness
// time-outs, the retry after every item failed, and the teardown that stops them all.
#include <algorithm>

#include "presentation/SplitPlaybackRegionView.h"

namespace tarvello {

// A picture counts as timed whatever its duration; a stream, or the notice shown in its place,
// only with a duration of at least 1. Other video is not timed here.
bool SplitPlaybackRegionView::isTimedContent() const {
    if (imageURL_)
        return true;
    const PlaylistItem* item = currentItem();
    const bool longEnough = item && item->duration && *item->duration >= 1;
    return longEnough && (currentIsHLS() || streamUnavailable_);
}

// Runs the remainder saved by a pause, otherwise the item's duration, or defaultDwell when it has
// none. A 10-second item paused after 4 seconds stores 6, and the next start waits 6. The
// remainder is consumed here, so a later start does not reuse it.
void SplitPlaybackRegionView::startDwellTimer() {
    timerTask_.cancel();
    const PlaylistItem* item = currentItem();
    std::optional<double> seconds;
    if (!item || !item->duration)
        seconds = imageRemaining_.value_or(defaultDwell);
    else if (*item->duration > 0)
        seconds = imageRemaining_.value_or(static_cast<double>(*item->duration));
    imageRemaining_.reset();
    imageDeadline_.reset();
    if (!seconds)
        return;  // a duration of 0 keeps the item on screen
    const double deadline = loop_.uptime() + std::max(*seconds, 0.0);
    imageDeadline_ = deadline;
    timerTask_ = loop_.postAfter(std::max(deadline - loop_.uptime(), 0.0),
                                 guarded(lifetime_, [this] { advance(false); }));
}

void SplitPlaybackRegionView::pausedChanged(bool paused) {
    isPaused_ = paused;
    const auto shown = activeSlotPlayer();
    if (paused) {
        if (player_)
            player_->pause();
        if (shown)
            shown->pause();
    } else {
        // The current player resumes only when it is the ready one and no seek is running. While a
        // cut waits, the active slot may still hold the previous player, which is resumed
        // separately.
        if (player_ && player_ == readyPlayer_ && !isSeeking_)
            player_->play();
        if (shown && shown != player_)
            shown->play();
    }
    if (!isTimedContent())
        return;
    if (!paused) {
        startDwellTimer();
        return;
    }
    // A second pause finds no deadline and so keeps the remainder already saved.
    if (imageDeadline_) {
        imageRemaining_ = std::max(*imageDeadline_ - loop_.uptime(), 0.0);
        imageDeadline_.reset();
    }
    timerTask_.cancel();
}

void SplitPlaybackRegionView::armReadinessTimeout(bool streamForm) {
    const std::weak_ptr<Player> weak = player_;
    readinessTimeoutTask_ = loop_.postAfter(
        readinessTimeout,
        guarded(lifetime_, [this, generation = playbackGeneration_.current, weak, streamForm] {
            readinessTimedOut(generation, weak, streamForm);
        }));
}

// Ignores a timer armed for an earlier generation. In the file form, a current player that has not
// become ready leads to advance(true); in the stream form the notice appears unless a ready stream
// or a picture is there.
void SplitPlaybackRegionView::readinessTimedOut(std::int64_t generation, const std::weak_ptr<Player>& weak,
                                                bool streamForm) {
    if (generation != playbackGeneration_.current)
        return;
    if (!streamForm) {
        auto player = weak.lock();
        if (player && player == player_ && readyPlayer_ != player)
            advance(true);
        return;
    }
    if (streamUnavailable_)
        return;
    bool ready = false;
    if (currentIsHLS())
        ready = readyPlayer_ && player_ && player_->currentItem() &&
                player_->itemStatus() == PlayerStatus::readyToPlay;
    else
        ready = imageURL_.has_value();
    if (!ready)
        markStreamUnavailable();
}

void SplitPlaybackRegionView::retryAfterDelay() {
    retryTask_ = loop_.postAfter(retryDelay, guarded(lifetime_, [this] {
                                     retryTask_ = WorkItem{};
                                     recovery_.failedItemIds.clear();
                                     // Raised before the restart, so that itemContent builds
                                     // contents with a new version.
                                     ++surfaceVersion_;
                                     startCurrentItem();
                                 }));
}

void SplitPlaybackRegionView::teardown() {
    retryTask_.cancel();
    readinessTimeoutTask_.cancel();
    // A time-out that carries the old generation now returns early.
    ++playbackGeneration_.current;
    statusObservation_.cancel();
    itemEvents_.cancel();
    timerTask_.cancel();
    boundaryObserver_.cancel();
    dissolveFinishes_.clear();
    if (player_)
        player_->pause();
    // During a cut or dissolve the slots can hold a player other than player_, so theirs are
    // paused too.
    for (const auto* slot : {&transition_.slots.firstSurface, &transition_.slots.secondSurface}) {
        if (*slot && (*slot)->player)
            (*slot)->player->pause();
    }
    player_ = nullptr;
    readyPlayer_ = nullptr;
    imageURL_.reset();
    awaitedPicture_.reset();
}

}  // namespace tarvello
