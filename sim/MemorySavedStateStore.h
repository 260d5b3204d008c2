// The saved state kept in memory, for tests and headless runs. Tests can make saves fail, and hold saves
// back to see what a crash at that moment would leave.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/SavedStateStore.h"

namespace tarvello {

class MemorySavedStateStore : public SavedStateStore {
  public:
    MemorySavedStateStore() = default;
    explicit MemorySavedStateStore(std::string document) : document_(std::move(document)) {}

    Result<std::optional<std::string>> load() const override;
    // A failing save changes nothing, like a file that could not be replaced.
    bool save(std::string_view document) override;

    // The document in place now, as a crash at this moment would leave it.
    std::optional<std::string> document() const;
    // Every document put in place, in order.
    std::vector<std::string> history() const;
    // Keeps the document in place; for runs that save for days.
    void clearHistory();
    void setFailSaves(bool fail);
    void setUnreadable(bool unreadable);
    // While held, a save blocks before it puts its document in place. `waitForHeldSave` returns once one
    // does. A held save that a flow awaits keeps the simulated loop waiting: release it from another thread.
    void holdSaves(bool hold);
    void waitForHeldSave();
    // Each save takes this long (real time), like one on a slow disk.
    void setSaveDuration(std::chrono::milliseconds duration);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> document_;
    std::vector<std::string> history_;
    bool failSaves_ = false;
    bool unreadable_ = false;
    bool hold_ = false;
    int heldSaves_ = 0;
    std::chrono::milliseconds saveDuration_{0};
};

}  // namespace tarvello
