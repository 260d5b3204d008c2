/*
 * Builds a player for an item's media address, applies its in point, volume and out point, and
 * sets up the observers and timers that lead to a dissolve, a hard cut or the item's next action.
 * Loading or adopting a player first cancels what was armed for the one before, then arms the new
 * one. A dissolve may not be computable until the duration is known, so status and duration
 * changes post another attempt to the main loop. Callbacks hold the player weakly, and those that
 * act on playback compare it with `currentPlayer`, so a late call for a player since exchanged
 * does nothing.
 */
#include "engine/AVPlayerState.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/Guard.h"
#include "base/Log.h"
#include "base/Url.h"
#include "base/ValueText.h"
#include "engine/AppStateParts.h"
#include "engine/PlayerItems.h"
#include "model/MediaCacheFiles.h"
#include "platform/Info.h"

namespace tarvello {
namespace {

// Boundary times go to the player in 1/600 s units, like the timescale that media times are kept in.
double onTimescale600(double seconds) {
    // Rounds to the nearest 1/600 s: 1.234 s is 740.4 units, becomes 740, and comes back as about
    // 1.2333 s.
    return std::round(seconds * 600.0) / 600.0;
}

// The address of a media: a live stream's own http(s) address, or the cached file's "file://" address.
std::optional<std::string> mediaAddress(const Media& media, const Files& files) {
    if (const auto* stream = media.stream()) {
        // Only web addresses are played: anything else from the service is not a stream.
        if (!parseHttpUrl(stream->url))
            return std::nullopt;
        return stream->url;
    }
    const auto* cacheable = media.cacheable();
    auto file = mediaFileURL(files, cacheable->fileId, cacheable->fileType);
    // No file address makes the load fail with "no-url". Whether the file is really on disk is not
    // tested here; the load merely logs it.
    if (!file)
        return std::nullopt;
    return fileUrl(*file);
}

std::optional<std::filesystem::path> captionsAddress(const PlaylistItem& item, const Media& media,
                                                     const Files& files) {
    // One failed condition is enough to leave captions out, and the media then plays without them.
    // Media that is not cacheable has none.
    const auto* cacheable = media.cacheable();
    if (!cacheable || item.showSubtitles != true || !cacheable->hasSubtitle || !cacheable->isSubtitleCached)
        return std::nullopt;
    auto file = captionsFileURL(files, cacheable->fileId);
    if (!file)
        return std::nullopt;
    return *file;
}

bool fileExistsAt(const std::string& url) {
    auto path = filePathOfUrl(url);
    // The error-code form of `exists` does not throw: a file system error counts as "not there".
    // The answer goes into a log line and does not stop a load.
    std::error_code error;
    return path && std::filesystem::exists(*path, error);
}

const char* actionName(NextAction action) {
    switch (action) {
        case NextAction::pause:
            return "pause";
        case NextAction::next:
            return "next";
        case NextAction::loop:
            return "loop";
    }
    // Reached just for a value outside the enumerators, so that every path returns a name.
    return "next";
}

}  // namespace

// A value outside the rule is replaced, not clamped or rounded: 2.5 doubles to 5, a whole number,
// and is kept; 2.3 doubles to 4.6 and gives 0.5; 12 gives 0.5, not 10.
double dissolveDurationOf(const std::optional<double>& transitionDuration) {
    double duration = transitionDuration.value_or(0.5);
    if (!std::isfinite(duration) || duration < 0.5 || duration > 10.0 ||
        std::floor(duration * 2) != duration * 2)
        return 0.5;
    return duration;
}

const std::string& playbackLogSubsystem() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::string subsystem = systemLogSubsystem(Info::fromBuild().bundleIdentifier);
    return subsystem;
}

AVPlayerState::AVPlayerState()
    : selectedItem(this, std::nullopt),
      currentURL(this, std::nullopt),
      parentPlayer(this, nullptr),
      currentPlayer(nullptr) {}

AVPlayerState::~AVPlayerState() {
    // Cancels while the members are still intact, rather than leaving it to the order in which
    // they are destroyed.
    removeObservers();
}

void AVPlayerState::line(const std::string& text) const {
    // The loop that takes the line comes from the owner, so without one the text is dropped.
    if (auto* app = appState.get())
        playbackLine(app->loop(), text);
}

void AVPlayerState::startWatchdog() {
    auto* app = appState.get();
    if (!app)
        return;
    // The timer refers to the wrapper weakly and does not keep it alive. Both callers run
    // `removeObservers` first, so the handle overwritten here is of a timer already cancelled.
    stateMonitor = app->loop().scheduleTimer(
        watchdogInterval, true,
        guarded(weak_from_this(), [](AVPlayerState& self) { self.resumeIfStalled(); }));
}

std::function<void()> AVPlayerState::dissolveRearm(const std::shared_ptr<Player>& player,
                                                   const PlaylistItem& item, const Media& media) {
    // The closure ends up stored in the player's own observers, where a strong reference would
    // keep the player alive through itself. Item and media are copied because it runs after the
    // caller's references may have gone.
    std::weak_ptr<Player> weakPlayer = player;
    return guarded(weak_from_this(), [weakPlayer, item, media](AVPlayerState& self) {
        auto player = weakPlayer.lock();
        if (!player || player != self.currentPlayer)
            return;
        // May be called repeatedly: it returns at once while a dissolve boundary is pending.
        self.scheduleDissolveBoundary(item, media);
    });
}

void AVPlayerState::loadVideoPlayer(const PlaylistItem& item, const Media& media, VideoLoadOptions options) {
    const bool replace = options.replace;
    const bool autoPlay = options.autoPlay;
    const bool muted = options.muted;
    const bool pausePrevious = options.pausePrevious;
    auto* app = appState.get();
    if (!app)
        return;
    MainLoop& loop = app->loop();
    consoleLine("Load video player " + media.name());
    line("load item=" + item.id + " replace=" + describeBool(replace) +
         " autoPlay=" + describeBool(autoPlay) + " media=" + media.name());

    // Must come before the new item is set, or a boundary armed for the old item could still fire
    // and act on the new one.
    removeObservers();
    // Set before the address is known to be usable, so after a failed load this names the
    // requested item while `currentPlayer` and `currentURL` still belong to the previous one.
    selectedItem = item;

    auto address = mediaAddress(media, app->files());
    auto captions = captionsAddress(item, media, app->files());

    // The watchdog runs even when this load fails: the previous player stays current and is kept going.
    startWatchdog();

    PlayerFactory* factory = app->playerFactory();
    if (!address) {
        line("load failed item=" + item.id + " reason=no-url");
        return;
    }
    if (!factory) {
        line("load failed item=" + item.id + " reason=no-player");
        return;
    }
    line("load source item=" + item.id + " url=" + lastPathComponent(*address) +
         " exists=" + describeBool(fileExistsAt(*address)));
    currentURL = *address;

    PlayerItem playerItem = makePlayerItem(*address, captions, !muted);
    std::shared_ptr<Player> existing = currentPlayer;
    // `replace` needs a player to reuse; on a first load there is none and a new one is made. In
    // that branch the old player has to be paused before `currentPlayer` is overwritten, since the
    // wrapper's reference to it is lost there.
    if (existing && replace) {
        line("replace item=" + item.id + " " + playerDebugDescription(existing));
        existing->replaceCurrentItem(playerItem);
    } else {
        if (pausePrevious && existing)
            existing->pause();
        currentPlayer = factory->makePlayer(playerItem);
    }
    std::shared_ptr<Player> player = currentPlayer;

    // Milliseconds to seconds: an in point of 1500 seeks to 1.5 s. The seek precedes `play`, so
    // playback does not start from the beginning of the media.
    if (item.inPoint)
        player->seek(static_cast<double>(*item.inPoint) / 1000.0);

    // Three cases set the sound. A muted load is silent and leaves the parent alone. An item
    // without a volume plays in full, or silently when there is a parent, which keeps its own
    // sound. An item with a volume uses it as a percentage: 35 gives 0.35 and silences the parent,
    // 0 mutes this player and turns the parent up again.
    const std::shared_ptr<Player>& parent = parentPlayer.get();
    if (muted) {
        player->setVolume(0);
        player->setMuted(true);
    } else if (!item.volume) {
        float volume = parent ? 0.0f : 1.0f;
        player->setVolume(volume);
        player->setMuted(volume <= 0);
    } else {
        float volume = static_cast<float>(*item.volume) / 100.0f;
        player->setVolume(volume);
        player->setMuted(volume <= 0);
        if (parent) {
            // A child with sound of its own silences the parent's; a silent child gives it back.
            parent->setVolume(volume > 0 ? 0.0f : 1.0f);
            parent->setMuted(volume > 0);
        }
    }

    if (autoPlay) {
        player->play();
        line("play requested item=" + item.id + " " + playerDebugDescription(player));
    }

    std::weak_ptr<Player> weakPlayer = player;
    const std::string itemId = item.id;
    auto rearm = dissolveRearm(player, item, media);
    // Being ready is one of the two moments at which the duration may become known, so the
    // dissolve is tried again then. This method does not arm it directly and relies on this
    // observation and the next. The loop is captured by reference and must outlive them.
    debugItemStatusObservation =
        player->observeItemStatus([&loop, weakPlayer, itemId, rearm](PlayerStatus status) {
            auto player = weakPlayer.lock();
            if (!player)
                return;
            playbackLine(loop, "item status item=" + itemId +
                                   " status=" + std::to_string(static_cast<int>(status)) +
                                   " time=" + describeDouble(player->currentTime()));
            if (status == PlayerStatus::readyToPlay)
                loop.post(rearm);
        });
    // Covers a duration that arrives or changes separately from the ready status. With a boundary
    // already pending the extra attempt has no effect.
    dissolveDurationObservation =
        player->observeDuration([&loop, rearm](MediaDuration) { loop.post(rearm); });
    debugTimeControlObservation =
        player->observeTimeControlStatus([&loop, weakPlayer, itemId](TimeControlStatus) {
            auto player = weakPlayer.lock();
            if (!player)
                return;
            playbackLine(loop, "control item=" + itemId +
                                   " waiting=" + describeOptional(player->waitingReason()) + " " +
                                   playerDebugDescription(player.get()));
        });

    diagnosticMonitor.attach(player, item.id, app->systemLog(), playbackLogSubsystem());

    // Assigned even when empty, so the previous item's out point does not linger. The re-arms
    // above are posted, so they run after this line and see the new value.
    outPoint = item.outPoint;
    if (outPoint) {
        // An out point of 12500 fires at 12.5 s and is handled as the end of the item, although
        // the media itself goes on.
        timeObserverToken = player->addBoundaryTimeObserver(
            static_cast<double>(*outPoint) / 1000.0,
            guarded(weak_from_this(), [](AVPlayerState& self) { self.handleItemEnd(); }));
    }
}

void AVPlayerState::adoptPreparedPlayer(std::shared_ptr<Player> player, const PlaylistItem& item,
                                        const Media& media) {
    removeObservers();
    currentPlayer = std::move(player);
    selectedItem = item;
    outPoint = item.outPoint;
    startWatchdog();
    auto* app = appState.get();
    const auto& current = currentPlayer;
    // With no player, or one without an item, the wrapper has still taken over the item and out
    // point, but no dissolve is armed.
    if (!app || !current || !current->currentItem())
        return;
    MainLoop& loop = app->loop();
    auto rearm = dissolveRearm(current, item, media);
    dissolveDurationObservation =
        current->observeDuration([&loop, rearm](MediaDuration) { loop.post(rearm); });
    // Tried directly as well, because a prepared player may already know its duration and then
    // report no change. If it is still unknown, the observation above tries again later.
    scheduleDissolveBoundary(item, media);
}

void AVPlayerState::stop(StopOptions options) {
    line("stop clear=" + describeBool(options.clear) + " " + playerDebugDescription(currentPlayer));
    if (options.pause && currentPlayer)
        currentPlayer->pause();
    // Done whatever the options say. After a pause this matters most: a watchdog left running
    // would start the player again at its next tick.
    removeObservers();
    if (options.clear) {
        currentPlayer = nullptr;
        currentURL = std::nullopt;
        selectedItem = std::nullopt;
    }
}

// `scheduleEarlyHardCut` and `scheduleDissolveBoundary` read their tokens as "already armed", so a
// cancelled token has to test false or nothing would be armed for the next item. A new observation
// or timer of the wrapper belongs in this list too.
void AVPlayerState::removeObservers() {
    debugItemStatusObservation.cancel();
    debugTimeControlObservation.cancel();
    dissolveDurationObservation.cancel();
    diagnosticMonitor.stop();
    stateMonitor.cancel();
    timeObserverToken.cancel();
    preparedHardCutObserverToken.cancel();
    hardCutAtEnd.cancel();
    dissolveBoundaryObserverToken.cancel();
}

void AVPlayerState::resumeIfStalled() {
    auto* app = appState.get();
    const auto& player = currentPlayer;
    if (!player || !app)
        return;
    // Any status other than playing counts as stalled, including a deliberate pause, which is why
    // the checks below are needed before restarting.
    if (player->timeControlStatus() == TimeControlStatus::playing)
        return;
    // Blocked output too: the output controller paused playback until the output is shown, and a
    // restarted player would play unseen (and be heard).
    if (app->showHUD.get() || app->userPaused.get() || app->playbackBlockedByOutput())
        return;
    player->play();
}

void AVPlayerState::scheduleEarlyHardCut() {
    const auto& player = currentPlayer;
    if (preparedHardCutObserverToken || !player || !player->currentItem())
        return;
    auto duration = player->duration();
    // An unknown or unusable duration arms nothing and leaves the token empty, so a later call can
    // try again.
    if (!duration || !std::isfinite(*duration) || *duration <= 0)
        return;
    double total = *duration;
    // The lead is 1/15 s, but at most a quarter of a very short item. For 10 s the boundary is
    // about 9.9333 s; for 0.2 s the lead is 0.05 s and the boundary 0.15 s.
    double boundary = onTimescale600(total - std::min(0.25 * total, 1.0 / 15.0));
    std::weak_ptr<Player> weakPlayer = player;
    preparedHardCutObserverToken = player->addBoundaryTimeObserver(
        boundary, guarded(weak_from_this(), [weakPlayer, boundary, total](AVPlayerState& self) {
            auto player = weakPlayer.lock();
            if (!player || player != self.currentPlayer)
                return;
            self.line("early hard cut boundary time=" + fixed3(boundary) + " " +
                      playerDebugDescription(player));
            auto* app = self.appState.get();
            if (!app)
                return;
            // The prepared player shows its first frame as soon as it starts, so starting it here would
            // hide the outgoing item's last frames: it starts when the outgoing item ends, measured from
            // where it is now.
            const double rate = player->rate() > 0 ? player->rate() : 1.0;
            // Media time left, converted to real time: at 9.94 s of 10 s and rate 2, 0.06 s of
            // media takes 0.03 s. A rate of zero or below counts as 1 to keep the division
            // meaningful, and a position past the end gives no wait.
            const double remaining = std::max(0.0, (total - player->currentTime()) / rate);
            // Kept in a member so that `removeObservers` can cancel the cut during the wait. The
            // player is compared once more when it runs, since it may have been exchanged
            // meanwhile.
            self.hardCutAtEnd = app->loop().postAfter(
                remaining, guarded(self.weak_from_this(), [weakPlayer](AVPlayerState& self) {
                    auto player = weakPlayer.lock();
                    if (!player || player != self.currentPlayer)
                        return;
                    auto* app = self.appState.get();
                    if (!app || !app->performHardCut()) {
                        // The item then ends through its ordinary end-of-item path.
                        if (auto* owner = self.appState.get())
                            playbackLine(owner->loop(),
                                         "early hard cut unavailable; waiting for end notification");
                    }
                }));
        }));
    line("scheduled early hard cut duration=" + fixed3(total) + " boundary=" + fixed3(boundary));
}

void AVPlayerState::scheduleDissolveBoundary(const PlaylistItem& item, const Media& media) {
    if (dissolveBoundaryObserverToken)
        return;
    // An item that pauses at its end has nothing to dissolve into, even if it carries a
    // transition.
    if (!item.transition || item.nextAction == NextAction::pause)
        return;
    if (!media.isPlayerMedia())
        return;
    const auto& player = currentPlayer;
    auto* app = appState.get();
    if (!player || !player->currentItem() || !app)
        return;
    std::optional<double> end;
    // The out point takes precedence over the media's length, because that is where a trimmed item
    // ends. It also allows arming before the duration is known.
    if (outPoint)
        end = static_cast<double>(*outPoint) / 1000.0;
    else
        end = player->duration();
    double dissolve = dissolveDurationOf(item.transitionDuration);
    if (!end || !std::isfinite(*end) || *end <= 0)
        return;
    // An end at 20 s with a 2.5 s dissolve gives 17.5 s. An item shorter than its dissolve, say
    // 1.5 s against 2 s, gives 0 instead of a negative time.
    double boundary = onTimescale600(std::max(*end - dissolve, 0.0));

    std::weak_ptr<Player> weakPlayer = player;
    auto reached = guarded(weak_from_this(), [weakPlayer, item](AVPlayerState& self) {
        auto player = weakPlayer.lock();
        if (!player || player != self.currentPlayer)
            return;
        if (auto* app = self.appState.get())
            app->dissolveBoundaryReached(item);
    });
    // Playback is already at or past the boundary, for example when it is 0, so waiting to cross
    // it could miss the dissolve. The notice is posted instead, and runs after the caller has
    // finished.
    if (player->currentTime() >= boundary) {
        app->loop().post(reached);
        return;
    }
    dissolveBoundaryObserverToken = player->addBoundaryTimeObserver(boundary, reached);
}

void AVPlayerState::handleItemEnd() {
    auto* app = appState.get();
    // An end that arrives while paused or blocked is ignored altogether: no next action is taken
    // or remembered here.
    if (!app || app->userPaused.get() || app->playbackBlockedByOutput())
        return;
    // A prepared cut comes first; when it succeeds, the item's own next action must not run as
    // well, or playback would advance twice.
    if (app->performHardCut())
        return;
    if (!selectedItem.get())
        return;
    // Copied, because the calls below can change the selection while its values are still in use.
    const PlaylistItem loaded = *selectedItem.get();
    if (loaded.mixTrack) {
        app->mixTrackEnded(*loaded.mixTrack, true);
        return;
    }
    // The stored record is preferred over the copy taken at load time, so a next action edited
    // during playback takes effect. If the item has since been removed, the loaded copy decides.
    auto found = app->itemsById.get().find(loaded.id);
    const PlaylistItem item = found != app->itemsById.get().end() ? found->second : loaded;
    auto player = currentPlayer;
    line("end item=" + item.id + " action=" + actionName(item.nextAction) + " " +
         playerDebugDescription(player));
    switch (item.nextAction) {
        case NextAction::pause:
            // Without `clear`, the player and the selected item stay in place; the watchdog is
            // cancelled, so the pause lasts.
            stop({.pause = true});
            break;
        case NextAction::next:
            app->nextItem({.wrap = true, .automatic = true});
            break;
        case NextAction::loop:
            // Without a transition the same player is rewound and its observers stay armed for the
            // next round. With one, the item is selected afresh through the application state,
            // which needs a selected index; without it nothing happens.
            if (!item.transition) {
                // Back to the in point, not to zero: a trimmed item never shows what was cut off.
                if (player) {
                    player->seek(item.inPoint ? static_cast<double>(*item.inPoint) / 1000.0 : 0.0);
                    player->play();
                }
            } else if (auto index = app->selectedIndex.get()) {
                app->selectItem(*index, {.automatic = true, .forceRestart = true, .recordPlay = false});
            }
            break;
    }
}

bool AVPlayerState::mayPlayBeforeOutPoint() const {
    // The position is rounded down: with an out point of 12500, 12.4996 s counts as 12499 and may
    // play on, while 12.5 s may not.
    if (!currentPlayer || !currentPlayer->currentItem() || !outPoint)
        return true;
    // Compared in whole milliseconds, the out-point's own timescale.
    return static_cast<std::int64_t>(std::floor(currentPlayer->currentTime() * 1000.0)) < *outPoint;
}

}  // namespace tarvello
