/*
 * Runs coroutines that nobody awaits, each started on a later turn of the main loop. Starting one
 * wraps the task in a suspended outer frame, records that frame in its scope if there is one, and
 * posts the first resume. The frame frees itself on completion and removes its own entry from the
 * scope, while cancelling a scope destroys the frames still listed. Errors that escape a task are
 * written to standard error and go no further.
 */
#include "base/Task.h"

#include <cstdint>
#include <iostream>
#include <unordered_map>

namespace tarvello {

namespace detail {

struct TaskScopeState {
    std::unordered_map<std::uint64_t, std::coroutine_handle<>> running;
    std::uint64_t nextId = 0;
    bool closed = false;
};

namespace {

// The frame that carries a detached task: frees itself when the task completes, and tells its scope.
struct Detached {
    struct promise_type {
        std::weak_ptr<TaskScopeState> scope;
        std::uint64_t id = 0;
        CancelToken alive = CancelToken::alive();  // cancelled with the frame

        Detached get_return_object() noexcept {
            return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        // Suspended at first, so that the scope and id can be filled in before the body runs.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { reportUncaught(std::current_exception()); }
        ~promise_type() {
            alive.cancel();
            if (auto owner = scope.lock())
                owner->running.erase(id);
        }
    };
    std::coroutine_handle<promise_type> handle;
};

Detached runDetached(Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

// Owns a detached frame until the loop starts it, so a loop destroyed with the start still queued frees it.
struct PendingStart {
    std::coroutine_handle<Detached::promise_type> handle;
    CancelWatch frame;
    bool started = false;

    PendingStart(std::coroutine_handle<Detached::promise_type> handle, CancelWatch frame)
        : handle(handle), frame(std::move(frame)) {}
    PendingStart(const PendingStart&) = delete;
    PendingStart& operator=(const PendingStart&) = delete;
    ~PendingStart() {
        // A started frame frees itself, and a cancelled watch means the frame is already gone;
        // only a frame in neither state is still ours to free.
        if (!started && !frame.cancelled())
            handle.destroy();
    }
};

}  // namespace

void reportUncaught(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::cerr << "Task ended with an unhandled error: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Task ended with an unhandled error of unknown type" << std::endl;
    }
}

void startDetached(MainLoop& loop, Task<void> task, const std::shared_ptr<TaskScopeState>& scope) {
    if (!task.valid())
        return;
    if (scope && scope->closed)
        return;
    auto handle = runDetached(std::move(task)).handle;
    auto& promise = handle.promise();
    if (scope) {
        promise.scope = scope;
        // Ids are not reused, so a frame's late erase cannot hit the entry of another task.
        promise.id = scope->nextId++;
        scope->running.emplace(promise.id, handle);
    }
    auto pending = std::make_shared<PendingStart>(handle, promise.alive.watch());
    loop.post([pending] {
        if (pending->frame.cancelled())
            return;
        // Set before resuming: the task may suspend and outlive this closure, whose destruction
        // must not then free the frame.
        pending->started = true;
        pending->handle.resume();
    });
}

}  // namespace detail

void spawn(MainLoop& loop, Task<void> task) {
    detail::startDetached(loop, std::move(task), nullptr);
}

TaskScope::TaskScope(MainLoop& loop) : loop_(loop), state_(std::make_shared<detail::TaskScopeState>()) {}

TaskScope::~TaskScope() {
    // Closed first, so that a task spawned while the frames are being destroyed is dropped instead
    // of registered.
    state_->closed = true;
    cancelAll();
}

void TaskScope::spawn(Task<void> task) {
    detail::startDetached(loop_, std::move(task), state_);
}

void TaskScope::cancelAll() {
    // One at a time: destroying a frame may finish or spawn others in this scope.
    while (!state_->running.empty()) {
        auto first = state_->running.begin();
        auto handle = first->second;
        // Erased before the destroy, because the promise's destructor erases the same id; that
        // second erase then finds nothing.
        state_->running.erase(first);
        handle.destroy();
    }
}

std::size_t TaskScope::size() const {
    return state_->running.size();
}

}  // namespace tarvello
