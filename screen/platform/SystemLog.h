// The system log port: structured entries for the journal, written by the player diagnostics. The
// console lines of the program go to standard output (base/Log.h); this log is for the system's own
// tools (journalctl), so that a player's trouble can be traced after the fact.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

enum class SystemLogLevel { debug, info, notice, error };

struct SystemLogEntry {
    std::string subsystem;  // the application id
    std::string category;   // "Playback", ...
    SystemLogLevel level = SystemLogLevel::info;
    std::string message;

    bool operator==(const SystemLogEntry&) const = default;
};

class SystemLog {
  public:
    virtual ~SystemLog() = default;

    // Whether entries of `level` reach anything; callers skip formatting when not.
    virtual bool isEnabled(SystemLogLevel level) const = 0;
    // Main thread or any other: implementations are thread-safe.
    virtual void write(const SystemLogEntry& entry) = 0;
};

// The application id that log entries carry: the build's bundle identifier, or "app.tarvello.screen"
// when the build has none.
std::string systemLogSubsystem(const std::optional<std::string>& bundleIdentifier);

}  // namespace tarvello
