#include "state/SavedStateWriter.h"

#include <utility>

namespace tarvello {

SavedStateWriter::SavedStateWriter(SavedStateStore& store) : store_(store) {}

SavedStateWriter::~SavedStateWriter() {
    (void)finish();
}

void SavedStateWriter::save(PersistedData data) {
    std::optional<PersistedData> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(waiting_, std::move(data));
        if (writing_)
            return;
        writing_ = true;
    }
    if (!worker_.submit([this] { writeWaiting(); }))
        writeWaiting();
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
        lock.unlock();
        const bool written = write(std::move(data));
        lock.lock();
        lastWritten_ = written;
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
