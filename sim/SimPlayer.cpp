/*
 * Plays scripted media without decoding anything, by computing the position from the loop's
 * uptime. A position and the uptime at which it held are stored; the present time follows from
 * these and the rate. Calls that change a running playback first settle() the stretch played so
 * far, and arm() then sets one wake-up for the next end, failure, stall or boundary. Changes and
 * events reach observers on later turns of the loop, apart from boundaries that the script fires
 * inline. The backend supplies scripts and item serials and keeps the call record.
 */
#include "sim/SimPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Guard.h"

namespace tarvello {
namespace {

// Virtual times are sums of floating-point steps; a wake-up armed for a time may land a hair before it.
constexpr double kEpsilon = 1e-9;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// SimPlayer

SimPlayer::SimPlayer(std::shared_ptr<SimPlayerBackend> backend, std::uint64_t id)
    : backend_(std::move(backend)), loop_(backend_->loop()), id_(id), name_("player-" + std::to_string(id)) {}

SimPlayer::~SimPlayer() {
    record("release");
}

void SimPlayer::record(const char* call, double value, std::string text) {
    backend_->record(SimPlayerCall{loop_.uptime(), id_, name_, call, value, std::move(text)});
}

void SimPlayer::keep(WorkItem work) {
    // Entries no longer active are dropped at each addition; otherwise a long run of seeks would
    // keep growing the list.
    std::erase_if(completions_, [](const WorkItem& item) { return !item.isActive(); });
    completions_.push_back(std::move(work));
}

template <class F>
void SimPlayer::postToSelf(F work) {
    // The player is held weakly, so queued work does not keep it alive. This needs a shared owner,
    // which a player lacks during its constructor and destructor.
    loop_.post(guarded(weak_from_this(), [work = std::move(work)](SimPlayer& self) mutable { work(self); }));
}

MediaDuration SimPlayer::duration() const {
    if (itemStatus_ != PlayerStatus::readyToPlay || !script_)
        return std::nullopt;
    return script_->duration;
}

TimeControlStatus SimPlayer::timeControlStatus() const {
    if (rate_ <= 0)
        return TimeControlStatus::paused;
    return advancing() ? TimeControlStatus::playing : TimeControlStatus::waitingToPlay;
}

std::optional<std::string> SimPlayer::waitingReason() const {
    if (timeControlStatus() != TimeControlStatus::waitingToPlay)
        return std::nullopt;
    if (!item_)
        return "noItemToPlay";
    if (stalled_)
        return "toMinimizeStalls";
    return "evaluatingBufferingRate";
}

bool SimPlayer::advancing() const {
    // True implies a script, because loadFinished() fails an item without one. settle() and arm()
    // read script_ on the strength of this.
    return item_ && itemStatus_ == PlayerStatus::readyToPlay && rate_ > 0 && !ended_ && !stalled_ && !failed_;
}

double SimPlayer::currentTime() const {
    if (!item_)
        return 0;
    double time = position_;
    // Reads ahead from the stored position without settling, so asking for the time triggers
    // nothing. From position 9 at rate 2, one second gives 11, held to 10 in a 10 second item.
    if (advancing())
        time += (loop_.uptime() - anchorUptime_) * rate_;
    if (auto length = duration())
        time = std::min(time, *length);
    return time;
}

// --- observation ---

PlayerObservation SimPlayer::observeStatus(std::function<void(PlayerStatus)> observer) {
    observer(status());
    return statusObservers_.subscribe(std::move(observer));
}

PlayerObservation SimPlayer::observeItemStatus(std::function<void(PlayerStatus)> observer) {
    observer(itemStatus_);
    return itemStatusObservers_.subscribe(std::move(observer));
}

PlayerObservation SimPlayer::observeDuration(std::function<void(MediaDuration)> observer) {
    observer(duration());
    return durationObservers_.subscribe(std::move(observer));
}

PlayerObservation SimPlayer::observeTimeControlStatus(std::function<void(TimeControlStatus)> observer) {
    observer(timeControlStatus());
    return controlObservers_.subscribe(std::move(observer));
}

PlayerObservation SimPlayer::observeEvents(std::function<void(const PlayerEvent&)> observer) {
    return eventObservers_.subscribe(std::move(observer));
}

PlayerObservation SimPlayer::observeFirstFrame(std::function<void(bool)> observer) {
    observer(firstFrame_);
    return firstFrameObservers_.subscribe(std::move(observer));
}

void SimPlayer::setItemStatus(PlayerStatus status) {
    if (status == itemStatus_)
        return;
    auto before = duration();
    itemStatus_ = status;
    postToSelf([status](SimPlayer& self) { self.itemStatusObservers_.emit(status); });
    auto after = duration();
    if (before != after) {
        postToSelf([after](SimPlayer& self) { self.durationObservers_.emit(after); });
    }
}

void SimPlayer::setFirstFrame(bool ready) {
    if (ready == firstFrame_)
        return;
    firstFrame_ = ready;
    postToSelf([ready](SimPlayer& self) { self.firstFrameObservers_.emit(ready); });
}

void SimPlayer::publishControl() {
    auto control = timeControlStatus();
    // Compared with the last status queued, so a method may change several fields and call this
    // once at its end.
    if (control == lastControl_)
        return;
    lastControl_ = control;
    postToSelf([control](SimPlayer& self) { self.controlObservers_.emit(control); });
}

void SimPlayer::postEvent(PlayerEventKind kind, std::string error) {
    // The serial is taken now, so an observer can recognise an event of an item replaced before it
    // arrives.
    PlayerEvent event{kind, itemSerial_, std::move(error)};
    postToSelf([event](SimPlayer& self) { self.eventObservers_.emit(event); });
}

// --- item ---

void SimPlayer::replaceCurrentItem(std::optional<PlayerItem> item) {
    record("replaceCurrentItem", 0, item ? item->url : std::string());
    // Comes first, while the old item and script are in place, so that boundaries and stops
    // reached up to now still count. It must precede the cancels too, because it can start a new
    // stallWork_.
    settle();
    loadWork_.cancel();
    frameWork_.cancel();
    wake_.cancel();
    stallWork_.cancel();
    if (auto completion = std::exchange(pendingSeekCompletion_, nullptr)) {
        postToSelf([completion](SimPlayer&) { completion(false); });
    }
    pendingSeek_.reset();
    // Makes seek and preroll completions still under way report false.
    ++seekGeneration_;

    item_ = std::move(item);
    script_ = item_ ? backend_->scriptFor(item_->url) : std::nullopt;
    itemSerial_ = item_ ? backend_->nextItemSerial() : 0;
    position_ = 0;
    anchorUptime_ = loop_.uptime();
    // The rate and the boundaries are left alone: with a rate above zero the new item starts by
    // itself once it is ready, and the boundaries apply to it as well.
    ended_ = stalled_ = stallDone_ = failed_ = false;
    error_.reset();
    setFirstFrame(false);
    setItemStatus(PlayerStatus::unknown);
    if (item_) {
        double latency = script_ ? script_->loadLatency : 0.1;
        loadWork_ = loop_.postAfter(
            latency, guarded(weak_from_this(),
                             [serial = itemSerial_](SimPlayer& self) { self.loadFinished(serial); }));
    }
    publishControl();
}

void SimPlayer::loadFinished(std::uint64_t serial) {
    if (serial != itemSerial_ || !item_)
        return;
    if (!script_ || script_->failAtLoad) {
        error_ = script_ ? *script_->failAtLoad : "unknown media: " + item_->url;
        setItemStatus(PlayerStatus::failed);
        if (auto completion = std::exchange(pendingSeekCompletion_, nullptr)) {
            postToSelf([completion](SimPlayer&) { completion(false); });
        }
        pendingSeek_.reset();
        publishControl();
        return;
    }
    // A seek asked for before the item was ready takes effect now, before the first frame exists.
    if (pendingSeek_ && script_->duration) {
        position_ = std::clamp(*pendingSeek_, 0.0, *script_->duration);
    }
    pendingSeek_.reset();
    if (auto completion = std::exchange(pendingSeekCompletion_, nullptr)) {
        postToSelf([completion](SimPlayer&) { completion(true); });
    }
    // Playback counts from now, so loading time is not played. The status must be set before
    // arm(), which does nothing until the item is ready.
    anchorUptime_ = loop_.uptime();
    setItemStatus(PlayerStatus::readyToPlay);
    if (script_->hasVideo) {
        frameWork_ =
            loop_.postAfter(script_->firstFrameLatency, guarded(weak_from_this(), [serial](SimPlayer& self) {
                                if (serial == self.itemSerial_)
                                    self.setFirstFrame(true);
                            }));
    }
    arm();
    publishControl();
}

// --- transport ---

void SimPlayer::setRate(double rate) {
    settle();
    // The time so far was settled at the old rate; changing the rate first would count it at the
    // new one. A negative rate becomes 0.
    rate_ = std::max(0.0, rate);
    anchorUptime_ = loop_.uptime();
    arm();
    publishControl();
}

void SimPlayer::play() {
    record("play", 1.0);
    // An ended item stays at its end: no rewind and no second end notification.
    if (ended_)
        return;
    setRate(1.0);
}

void SimPlayer::playImmediately(double rate) {
    record("playImmediately", rate);
    if (ended_)
        return;
    setRate(rate);
}

void SimPlayer::pause() {
    record("pause");
    setRate(0);
}

void SimPlayer::preroll(double rate, std::function<void(bool)> completion) {
    record("preroll", rate);
    if (!completion)
        completion = [](bool) {};
    if (itemStatus_ != PlayerStatus::readyToPlay || !script_) {
        backend_->fault(name_ + ": preroll before the item is ready");
        postToSelf([completion](SimPlayer&) { completion(false); });
        return;
    }
    keep(loop_.postAfter(script_->prerollLatency,
                         guarded(weak_from_this(), [serial = itemSerial_, generation = seekGeneration_,
                                                    completion](SimPlayer& self) {
                             // True when neither the item nor the seek count changed since the
                             // call. With a count of 3 at the preroll, a seek makes it 4 and the
                             // answer is false. The rate is recorded and starts nothing.
                             completion(serial == self.itemSerial_ && generation == self.seekGeneration_);
                         })));
}

void SimPlayer::seek(double seconds, std::function<void(bool)> completion) {
    record("seek", seconds);
    if (!completion)
        completion = [](bool) {};
    if (!item_ || itemStatus_ == PlayerStatus::failed ||
        (script_ && !script_->duration && itemStatus_ == PlayerStatus::readyToPlay)) {
        // Nothing to seek in: no item, a failed one, or a live stream.
        postToSelf([completion](SimPlayer&) { completion(false); });
        return;
    }
    // From here older seek and preroll completions will report false; the refusals above leave
    // them untouched.
    ++seekGeneration_;
    if (itemStatus_ != PlayerStatus::readyToPlay) {
        // While loading, one target is kept, the latest. In a 10 second item, a seek to 3 and then
        // to 7 answers the first with false, and loadFinished() starts at 7.
        if (auto previous = std::exchange(pendingSeekCompletion_, completion)) {
            postToSelf([previous](SimPlayer&) { previous(false); });
        }
        pendingSeek_ = seconds;
        return;
    }
    settle();
    position_ = std::clamp(seconds, 0.0, *script_->duration);
    anchorUptime_ = loop_.uptime();
    // Lets play() work again after an end. The end set the rate to 0 and seeking leaves it so,
    // hence no restart without a call.
    ended_ = false;
    failed_ = false;
    postEvent(PlayerEventKind::timeJumped);
    keep(loop_.postAfter(script_->seekLatency, guarded(weak_from_this(), [generation = seekGeneration_,
                                                                          completion](SimPlayer& self) {
                             completion(generation == self.seekGeneration_);
                         })));
    arm();
    publishControl();
}

// --- time ---

PlayerObservation SimPlayer::addBoundaryTimeObserver(double seconds, std::function<void()> fire) {
    record("addBoundaryTimeObserver", seconds);
    // Without this a boundary inside time already played would count as crossed: with the last
    // settling at 4 and playback now at 5.2, a new one at 5 would fire.
    settle();
    auto id = ++lastBoundaryId_;
    boundaries_[id] = Boundary{seconds, std::make_shared<std::function<void()>>(std::move(fire))};
    arm();
    // A boundary stays until its token ends, so it fires again when playback crosses it once more
    // after a seek back.
    return PlayerObservation(
        guarded(weak_from_this(), [id](SimPlayer& self) { self.boundaries_.erase(id); }));
}

void SimPlayer::settle(bool onItsOwn) {
    double now = loop_.uptime();
    if (!advancing()) {
        // Time spent standing still is skipped, so it does not count once playback resumes.
        anchorUptime_ = now;
        return;
    }
    double from = position_;
    // Position 2 at rate 1.5, settled 2 seconds later, gives 5.
    double to = from + (now - anchorUptime_) * rate_;
    anchorUptime_ = now;

    // The first point where playback stops going forward: the end, a failure or a stall.
    enum class Stop { none, end, failure, stall } stop = Stop::none;
    double stopAt = std::numeric_limits<double>::infinity();
    auto consider = [&](std::optional<double> at, Stop kind) {
        // Takes the earliest point within the stretch. At equal times the one considered first
        // stays, so the end goes before a failure and a failure before a stall.
        if (at && *at > from - kEpsilon && *at <= to + kEpsilon && *at < stopAt) {
            stopAt = *at;
            stop = kind;
        }
    };
    consider(script_->duration, Stop::end);
    consider(script_->failAt, Stop::failure);
    if (!stallDone_)
        consider(script_->stallAt, Stop::stall);
    // With an end at 10 and a stall at 6, a move to 12 stops at 6, and a boundary at 8 is not
    // crossed. The time past the stop is dropped, since the anchor already stands at now.
    if (stop != Stop::none)
        to = stopAt;
    position_ = to;

    // Boundaries crossed on the way, in time order.
    std::vector<std::pair<double, std::uint64_t>> crossed;
    for (const auto& [id, boundary] : boundaries_) {
        // The lower limit leaves out a boundary at the starting position; the upper one takes in a
        // boundary that the sum just misses.
        if (boundary.time > from + kEpsilon / 2 && boundary.time <= to + kEpsilon)
            crossed.emplace_back(boundary.time, id);
    }
    std::sort(crossed.begin(), crossed.end());
    const bool inline_ = onItsOwn && script_->firesBoundariesInline;
    // Queued before the stop's event below, so a boundary at the end is heard ahead of
    // playedToEnd.
    if (!inline_) {
        for (const auto& [time, id] : crossed) {
            auto fire = boundaries_[id].fire;
            postToSelf([id, fire](SimPlayer& self) {
                // Dropped when its token ended meanwhile.
                if (self.boundaries_.count(id))
                    (*fire)();
            });
        }
    }

    switch (stop) {
        case Stop::none:
            break;
        case Stop::end:
            ended_ = true;
            rate_ = 0;
            postEvent(PlayerEventKind::playedToEnd);
            break;
        case Stop::failure:
            failed_ = true;
            rate_ = 0;
            error_ = script_->failError;
            postEvent(PlayerEventKind::failedToPlayToEnd, script_->failError);
            break;
        case Stop::stall:
            // The rate is kept, so the status reads as waiting and playback goes on by itself
            // afterwards. stallDone_ keeps the same point from stalling again on resuming there; a
            // new item clears it, a seek does not.
            stalled_ = true;
            stallDone_ = true;
            postEvent(PlayerEventKind::stalled);
            stallWork_ =
                loop_.postAfter(script_->stallDuration, guarded(weak_from_this(), [](SimPlayer& self) {
                                    self.stalled_ = false;
                                    // The stall itself is not played. No wake-up was armed while
                                    // stalled, so one is armed here.
                                    self.anchorUptime_ = self.loop_.uptime();
                                    self.arm();
                                    self.publishControl();
                                }));
            break;
    }
    // Inline, after the stop has taken effect: a boundary at the end may start the item again.
    if (inline_)
        fireInline(crossed);
}

void SimPlayer::fireInline(const std::vector<std::pair<double, std::uint64_t>>& crossed) {
    // A boundary may seek or replace the item; the later ones then were not reached.
    const auto serial = itemSerial_;
    const auto generation = seekGeneration_;
    for (const auto& [time, id] : crossed) {
        if (itemSerial_ != serial || seekGeneration_ != generation)
            return;
        auto found = boundaries_.find(id);
        if (found == boundaries_.end())
            continue;
        auto fire = found->second.fire;
        (*fire)();
    }
}

void SimPlayer::arm() {
    // A wake-up fits one position and rate, so callers bring position_ and anchorUptime_ up to now
    // first.
    wake_.cancel();
    if (!advancing())
        return;
    double next = std::numeric_limits<double>::infinity();
    auto consider = [&](std::optional<double> at) {
        // Points at the present position are left out. A boundary stays registered after it fires,
        // so taking it again would wake the player with no delay over and over.
        if (at && *at > position_ + kEpsilon / 2)
            next = std::min(next, *at);
    };
    consider(script_->duration);
    consider(script_->failAt);
    if (!stallDone_)
        consider(script_->stallAt);
    for (const auto& [id, boundary] : boundaries_)
        consider(boundary.time);
    if (!std::isfinite(next))
        return;
    // From position 4 to an end at 10, rate 2 takes 3 seconds of loop time. The rate is above 0
    // here because advancing() is true.
    double delay = (next - position_) / rate_;
    wake_ = loop_.postAfter(delay, guarded(weak_from_this(), [](SimPlayer& self) {
                                // Passing true lets boundaries fire inline. Such a handler may
                                // itself seek or change the rate; arming and publishing afterwards
                                // use the state it left.
                                self.settle(true);
                                self.arm();
                                self.publishControl();
                            }));
}

// --- sound ---

void SimPlayer::setVolume(float volume) {
    record("setVolume", volume);
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void SimPlayer::setMuted(bool muted) {
    record("setMuted", muted ? 1 : 0);
    muted_ = muted;
}

// ---------------------------------------------------------------------------------------------------------
// SimVideoSurface

std::optional<PlayerObservation> SimVideoSurface::observeFirstFrameOf(Player& player,
                                                                      std::function<void(bool)> observer) {
    auto* sim = dynamic_cast<SimPlayer*>(&player);
    if (!sim)
        return std::nullopt;
    return sim->observeFirstFrame(std::move(observer));
}

std::optional<VideoFrame> SimVideoSurface::latestFrame() const {
    auto shown = player();
    if (!isReadyForDisplay() || !shown)
        return std::nullopt;
    VideoFrame frame;
    frame.pts = shown->currentTime();
    frame.itemSerial = shown->currentItemSerial();
    return frame;
}

// ---------------------------------------------------------------------------------------------------------
// SimPlayerBackend

std::shared_ptr<SimPlayerBackend> SimPlayerBackend::create(MainLoop& loop) {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required,
    // because makePlayer() calls shared_from_this().
    return std::shared_ptr<SimPlayerBackend>(new SimPlayerBackend(loop));
}

void SimPlayerBackend::setScript(std::string url, SimMediaScript script) {
    scripts_[std::move(url)] = std::move(script);
}

std::optional<SimMediaScript> SimPlayerBackend::scriptFor(const std::string& url) const {
    auto found = scripts_.find(url);
    if (found == scripts_.end())
        return std::nullopt;
    // A copy, so a later setScript() affects items set afterwards, not one already in a player.
    return found->second;
}

std::shared_ptr<Player> SimPlayerBackend::makePlayer(std::optional<PlayerItem> item) {
    auto player = std::make_shared<SimPlayer>(shared_from_this(), ++lastPlayerId_);
    players_[player->id()] = player;
    record(SimPlayerCall{loop_.uptime(), player->id(), player->name(), "create", 0, item ? item->url : ""});
    // Must wait until make_shared has returned: the load is tied to the player through
    // weak_from_this(), which is empty during construction.
    if (item)
        player->replaceCurrentItem(std::move(item));
    return player;
}

std::shared_ptr<VideoSurface> SimPlayerBackend::makeVideoSurface() {
    return std::make_shared<SimVideoSurface>(loop_, ++lastSurfaceId_);
}

std::shared_ptr<SimPlayer> SimPlayerBackend::player(std::uint64_t id) const {
    auto found = players_.find(id);
    return found == players_.end() ? nullptr : found->second.lock();
}

bool SimPlayerBackend::isReleased(std::uint64_t id) const {
    auto found = players_.find(id);
    return found != players_.end() && found->second.expired();
}

std::vector<std::shared_ptr<SimPlayer>> SimPlayerBackend::livePlayers() const {
    std::vector<std::shared_ptr<SimPlayer>> result;
    for (const auto& [id, weak] : players_) {
        if (auto player = weak.lock())
            result.push_back(std::move(player));
    }
    return result;
}

void SimPlayerBackend::forgetReleasedPlayers() {
    std::erase_if(players_, [](const auto& entry) { return entry.second.expired(); });
}

std::vector<SimPlayerCall> SimPlayerBackend::callsOf(std::uint64_t playerId) const {
    std::vector<SimPlayerCall> result;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(result),
                 [playerId](const SimPlayerCall& call) { return call.playerId == playerId; });
    return result;
}

}  // namespace tarvello
