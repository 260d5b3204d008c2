// The system log for tests: keeps every entry written.
#pragma once

#include <mutex>
#include <vector>

#include "platform/SystemLog.h"

namespace tarvello {

// Collects log entries from several threads: a mutex guards the vector, and entries() and
// messages() return copies, so a list already handed out is unaffected by later writes or clear().
// The enabled flag is only reported through isEnabled(); write() stores its entry whatever the
// flag says.
class RecordingSystemLog final : public SystemLog {
  public:
    explicit RecordingSystemLog(bool enabled = true) : enabled_(enabled) {}

    bool isEnabled(SystemLogLevel) const override { return enabled_; }
    void write(const SystemLogEntry& entry) override {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }

    void setEnabled(bool enabled) { enabled_ = enabled; }
    std::vector<SystemLogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& entry : entries_)
            out.push_back(entry.message);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

  private:
    bool enabled_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<SystemLogEntry> entries_;
};

}  // namespace tarvello
