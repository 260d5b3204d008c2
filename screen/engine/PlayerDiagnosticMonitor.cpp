/*
 * Turns a player's observations into log entries that describe its state at the moment of writing.
 * Attaching records the player, its item's serial and the log, then registers callbacks that all
 * pass through one guard, which drops an event once the player is gone or holds another item.
 * Stopping ends the observations and clears the watched item, and each new attachment starts with
 * it.
 */
#include "engine/PlayerDiagnosticMonitor.h"

#include "engine/PlayerItems.h"

namespace tarvello {

void AVPlayerDiagnosticMonitor::attach(const std::shared_ptr<Player>& player, std::string itemID,
                                       SystemLog* log, std::string subsystem) {
    // Runs before the null check too, so attaching without a player or a log still ends the
    // previous attachment.
    stop();
    if (!player || !log)
        return;
    player_ = player;
    itemSerial_ = player->currentItemSerial();
    itemID_ = std::move(itemID);
    log_ = log;
    subsystem_ = std::move(subsystem);
    // The baseline for the control callback: a reason that already holds now is not logged as a
    // change later.
    lastWaitingReason_ = player->waitingReason();

    // The observers report the current value first; only changes are logged. The tokens end in stop(),
    // which the destructor calls, so `this` outlives every callback.
    auto changesOnly = [](auto handler) {
        // The flag is held through a shared pointer so that the non-mutable lambda can clear it
        // and copies of the handler agree that the first value was used up.
        return [handler, first = std::make_shared<bool>(true)](auto value) {
            if (std::exchange(*first, false))
                return;
            handler(value);
        };
    };
    observations_.push_back(player->observeTimeControlStatus(changesOnly([this](TimeControlStatus) {
        logEvent("timeControlStatusChanged");
        // The port has no observation of the waiting reason of its own: it changes with the control.
        auto player = player_.lock();
        auto reason = player ? player->waitingReason() : std::nullopt;
        if (reason != lastWaitingReason_) {
            lastWaitingReason_ = reason;
            logEvent("waitingReasonChanged");
        }
    })));
    observations_.push_back(
        player->observeItemStatus(changesOnly([this](PlayerStatus) { logEvent("itemStatusChanged"); })));
    observations_.push_back(player->observeEvents([this](const PlayerEvent& event) {
        // Another item of the same player carries a different serial, so its stalls and failures
        // are not logged under this item's id.
        if (event.itemSerial != itemSerial_)
            return;
        switch (event.kind) {
            case PlayerEventKind::stalled:
                logEvent("playbackStalled");
                break;
            case PlayerEventKind::timeJumped:
                logEvent("timeJumped");
                break;
            case PlayerEventKind::failedToPlayToEnd:
                logEvent("failedToPlayToEnd",
                         event.error.empty() ? std::nullopt : std::optional<std::string>(event.error));
                break;
            case PlayerEventKind::playedToEnd:
                break;
        }
    }));
    logEvent("itemLoaded");
}

void AVPlayerDiagnosticMonitor::stop() {
    // The observations go first, because their callbacks read the fields that are reset below.
    observations_.clear();
    player_.reset();
    itemSerial_ = 0;
    itemID_.reset();
    lastWaitingReason_.reset();
}

void AVPlayerDiagnosticMonitor::logEvent(const std::string& event, const std::optional<std::string>& error) {
    auto player = player_.lock();
    // Serial 0 stands for no watched item, so it is refused even if the player reports 0 as well.
    if (!player || !log_ || !itemID_ || itemSerial_ == 0 || player->currentItemSerial() != itemSerial_)
        return;
    log(*log_, subsystem_, event, *player, *itemID_, error);
}

std::string AVPlayerDiagnosticMonitor::logMessage(const std::string& event, const Player& player,
                                                  const std::string& itemID,
                                                  const std::optional<std::string>& error) {
    auto waiting = player.waitingReason();
    return "player event=" + event + " itemID=" + itemID +
           " timeControlStatus=" + toString(player.timeControlStatus()) +
           " waitingReason=" + waiting.value_or("none") + " itemStatus=" + toString(player.itemStatus()) +
           " error=" + errorCodeDescription(error ? error : player.itemError()) +
           // This desktop has no external playback routes.
           " externalPlaybackActive=false";
}

void AVPlayerDiagnosticMonitor::log(SystemLog& log, const std::string& subsystem, const std::string& event,
                                    const Player& player, const std::string& itemID,
                                    const std::optional<std::string>& error) {
    // Checked before the message is built, so a disabled level costs no queries to the player.
    if (!log.isEnabled(SystemLogLevel::info))
        return;
    log.write(SystemLogEntry{subsystem, "Playback", SystemLogLevel::info,
                             logMessage(event, player, itemID, error)});
}

}  // namespace tarvello
