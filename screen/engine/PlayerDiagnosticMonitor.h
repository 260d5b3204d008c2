// Writes one system-log entry per event of the player a wrapper has loaded: control and item status
// changes, stalls, time jumps and failures, so that trouble on a screen can be traced in the journal
// afterwards. Holds the player weakly: a released player (or an item replaced behind its back) silences
// it without any further call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Player.h"
#include "platform/SystemLog.h"

namespace tarvello {

class AVPlayerDiagnosticMonitor {
  public:
    AVPlayerDiagnosticMonitor() = default;
    ~AVPlayerDiagnosticMonitor() { stop(); }
    AVPlayerDiagnosticMonitor(const AVPlayerDiagnosticMonitor&) = delete;
    AVPlayerDiagnosticMonitor& operator=(const AVPlayerDiagnosticMonitor&) = delete;

    // Watches `player` and its current item for `itemID`, replacing any previous attachment, and logs
    // "itemLoaded". Without a log nothing is watched.
    void attach(const std::shared_ptr<Player>& player, std::string itemID, SystemLog* log,
                std::string subsystem);
    void stop();
    bool isAttached() const { return !observations_.empty(); }

    // "player event=... itemID=... timeControlStatus=... waitingReason=... itemStatus=... error=...
    // externalPlaybackActive=false"; the error is the given one or else the item's own.
    static std::string logMessage(const std::string& event, const Player& player, const std::string& itemID,
                                  const std::optional<std::string>& error);
    static void log(SystemLog& log, const std::string& subsystem, const std::string& event,
                    const Player& player, const std::string& itemID,
                    const std::optional<std::string>& error = std::nullopt);

  private:
    void logEvent(const std::string& event, const std::optional<std::string>& error = std::nullopt);

    std::weak_ptr<Player> player_;
    std::uint64_t itemSerial_ = 0;  // the item watched: alive while it is still the player's item
    std::optional<std::string> itemID_;
    std::vector<PlayerObservation> observations_;
    std::optional<std::string> lastWaitingReason_;
    SystemLog* log_ = nullptr;
    std::string subsystem_;
};

}  // namespace tarvello
