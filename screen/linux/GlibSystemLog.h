// The system log on GLib's structured logging: entries go to the journal when it is there, otherwise
// through the installed GLib log writer (standard error when G_MESSAGES_DEBUG asks for the domain).
#pragma once

#include <string>

#include "platform/SystemLog.h"

namespace tarvello {

class GlibSystemLog final : public SystemLog {
  public:
    // `journalSocket` is where journald listens; tests point it elsewhere.
    explicit GlibSystemLog(std::string journalSocket = "/run/systemd/journal/socket");

    bool isEnabled(SystemLogLevel level) const override;
    void write(const SystemLogEntry& entry) override;

  private:
    bool journalPresent() const;
    std::string journalSocket_;
};

}  // namespace tarvello
