#include "engine/SavedStateWriter.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarvello {

SavedStateWriter::SavedStateWriter(SavedStateStore& store, MainLoop& loop) : store_(store), loop_(loop) {}

SavedStateWriter::~SavedStateWriter() {
    (void)finish();
}

void SavedStateWriter::save(PersistedData data) {
    thread_.check("the saved-state writer");
    std::optional<PersistedData> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(waiting_, std::move(data));
        ++asked_;
        if (writing_)
            return;
        writing_ = true;
    }
    if (!worker_.submit([this] { writeWaiting(); }))
        writeWaiting();
}

CallbackAwaiter<bool> SavedStateWriter::saved() {
    return awaitCallback<bool>([this](std::function<void(bool)> done) { whenSaved(std::move(done)); });
}

void SavedStateWriter::whenSaved(std::function<void(bool)> done) {
    thread_.check("the saved-state writer");
    std::unique_lock lock(mutex_);
    if (settled_ == asked_) {
        const bool written = lastWritten_;
        lock.unlock();
        done(written);
        return;
    }
    waiters_.push_back(Waiter{asked_, std::move(done), loop_.expectPost()});
}

bool SavedStateWriter::finish() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !writing_; });
    return lastWritten_;
}

void SavedStateWriter::writeWaiting() {
    std::unique_lock lock(mutex_);
    while (waiting_) {
        PersistedData data = std::move(*waiting_);
        waiting_.reset();
        const std::uint64_t save = asked_;
        lock.unlock();
        const bool written = write(std::move(data));
        lock.lock();
        lastWritten_ = written;
        settled_ = save;
        // This save stands for every older one that waited with it. Waiters come in the order of their saves.
        const auto newer = std::find_if(waiters_.begin(), waiters_.end(),
                                        [save](const Waiter& waiter) { return waiter.save > save; });
        std::vector<Waiter> told(std::make_move_iterator(waiters_.begin()), std::make_move_iterator(newer));
        waiters_.erase(waiters_.begin(), newer);
        lock.unlock();
        for (Waiter& waiter : told) {
            loop_.post([done = std::move(waiter.done), written] { done(written); });
            waiter.expected.cancel();
        }
        lock.lock();
    }
    writing_ = false;
    idle_.notify_all();
}

// Takes the copy by value so that it is freed here, on the worker.
bool SavedStateWriter::write(PersistedData data) {
    try {
        Result<std::string> encoded = encodePersistedData(data);
        // A state that cannot be encoded keeps the previous saved state.
        return encoded && store_.save(*encoded);
    } catch (const std::exception&) {
        return false;  // out of memory: the previous saved state stays
    }
}

}  // namespace tarvello
