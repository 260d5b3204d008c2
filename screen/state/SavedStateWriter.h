// Writes the saved state off the main loop. Each save hands over its own copy of the state, which a worker
// thread encodes and puts in place; the main loop pays only for the copy.
//
// Saves are written one at a time, in the order asked for. Saves asked for while one is being written wait,
// and of those only the newest is written (it would replace the others at once). So the store always holds
// a whole saved state, never an older one after a newer one.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/WorkerPool.h"
#include "model/PersistedData.h"
#include "platform/SavedStateStore.h"

namespace tarvello {

class SavedStateWriter {
  public:
    // `store` must outlive the writer.
    explicit SavedStateWriter(SavedStateStore& store);
    // Waits until every save asked for is written: a save asked for at quit is not lost.
    ~SavedStateWriter();
    SavedStateWriter(const SavedStateWriter&) = delete;
    SavedStateWriter& operator=(const SavedStateWriter&) = delete;

    void save(PersistedData data);
    // Blocks until every save asked for so far is written or has failed. True when the newest one is in
    // place (also when none was asked for).
    bool finish();

  private:
    // Runs on the worker until nothing waits.
    void writeWaiting();
    bool write(PersistedData data);

    SavedStateStore& store_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::optional<PersistedData> waiting_;
    bool writing_ = false;
    bool lastWritten_ = true;
    // Last, so that it stops before the fields its work uses go away.
    WorkerPool worker_{1};
};

}  // namespace tarvello
