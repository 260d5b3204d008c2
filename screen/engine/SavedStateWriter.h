// Writes the saved state off the main loop. Each save hands over its own copy of the state, which a worker
// thread encodes and puts in place; the main loop pays only for the copy.
//
// Saves are written one at a time, in the order asked for. Saves asked for while one is being written wait,
// and of those only the newest is written (it would replace the others at once). So the store always holds
// a whole saved state, never an older one after a newer one.
//
// A flow that must not go on before its save is on disk awaits `saved()`; the main loop keeps running.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/MainLoop.h"
#include "base/Task.h"
#include "base/ThreadCheck.h"
#include "base/WorkerPool.h"
#include "model/PersistedData.h"
#include "platform/SavedStateStore.h"

namespace tarvello {

class SavedStateWriter {
  public:
    // `store` and `loop` must outlive the writer.
    SavedStateWriter(SavedStateStore& store, MainLoop& loop);
    // Waits until every save asked for is written: a save asked for at quit is not lost.
    ~SavedStateWriter();
    SavedStateWriter(const SavedStateWriter&) = delete;
    SavedStateWriter& operator=(const SavedStateWriter&) = delete;

    void save(PersistedData data);
    // Completes on the main loop once the newest save asked for so far is in place (true) or has failed
    // (false); at once when it already has (or none was asked for). Main loop only.
    CallbackAwaiter<bool> saved();
    // Blocks until every save asked for so far is written or has failed. True when the newest one is in
    // place (also when none was asked for).
    bool finish();

  private:
    // An awaiter of `saved()`, told by the write of its save or of a newer one.
    struct Waiter {
        std::uint64_t save;
        std::function<void(bool)> done;
        CancelToken expected;  // the post that tells it
    };

    void whenSaved(std::function<void(bool)> done);
    // Runs on the worker until nothing waits.
    void writeWaiting();
    bool write(PersistedData data);

    SavedStateStore& store_;
    MainLoop& loop_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::optional<PersistedData> waiting_;
    std::uint64_t asked_ = 0;    // saves asked for; `waiting_` is always the newest
    std::uint64_t settled_ = 0;  // the newest save written or failed
    std::vector<Waiter> waiters_;
    bool writing_ = false;
    bool lastWritten_ = true;
    ThreadAffinity thread_;  // save and saved
    // Last, so that it stops before the fields its work uses go away.
    WorkerPool worker_{1};
};

}  // namespace tarvello
