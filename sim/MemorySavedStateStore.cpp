/*
 * Keeps the saved document in memory and lets another thread steer how a save goes. A save passes
 * the delay, the hold and the failure switch, in that order, before it changes anything. One mutex
 * guards the fields, and one condition variable signals both that a save is held and that holding
 * was switched.
 */
#include "sim/MemorySavedStateStore.h"

#include <thread>

namespace tarvello {

Result<std::optional<std::string>> MemorySavedStateStore::load() const {
    std::lock_guard lock(mutex_);
    if (unreadable_)
        return makeError("the saved state could not be read");
    return document_;
}

bool MemorySavedStateStore::save(std::string_view document) {
    std::unique_lock lock(mutex_);
    if (const auto duration = saveDuration_; duration.count() > 0) {
        // Sleeping without the lock leaves the document readable and the switches changeable
        // meanwhile.
        lock.unlock();
        std::this_thread::sleep_for(duration);
        lock.lock();
    }
    if (hold_) {
        ++heldSaves_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_; });
        --heldSaves_;
    }
    // Checked after the hold, so a failure switched on while a save is held still fails that save.
    if (failSaves_)
        return false;
    document_ = std::string(document);
    history_.push_back(*document_);
    return true;
}

std::optional<std::string> MemorySavedStateStore::document() const {
    std::lock_guard lock(mutex_);
    return document_;
}

std::vector<std::string> MemorySavedStateStore::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

void MemorySavedStateStore::clearHistory() {
    std::lock_guard lock(mutex_);
    history_.clear();
}

void MemorySavedStateStore::setFailSaves(bool fail) {
    std::lock_guard lock(mutex_);
    failSaves_ = fail;
}

void MemorySavedStateStore::setUnreadable(bool unreadable) {
    std::lock_guard lock(mutex_);
    unreadable_ = unreadable;
}

void MemorySavedStateStore::holdSaves(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    changed_.notify_all();
}

void MemorySavedStateStore::setSaveDuration(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    saveDuration_ = duration;
}

void MemorySavedStateStore::waitForHeldSave() {
    std::unique_lock lock(mutex_);
    // The count makes this return at once when a save is already held, so no signal is missed.
    changed_.wait(lock, [&] { return heldSaves_ > 0; });
}

}  // namespace tarvello
