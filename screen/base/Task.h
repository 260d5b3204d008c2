// Coroutines on the main loop: `Task<T>` for asynchronous flows, the adapter that turns a port's completion
// callback into something to `co_await`, sleeping on loop time, running tasks side by side, and owners of
// fire-and-forget tasks.
//
// Everything here runs on the main thread. A task is lazy: it starts when awaited (or spawned) and resumes
// its awaiter when it completes. Destroying a task destroys its frame and every task it awaits; completions
// that arrive later for a destroyed frame are dropped.
//
// Two rules for writing coroutines with g++ 12:
// - Never build a lambda with captures, or a braced aggregate, inside a co_await expression:
//       co_await pool.run(loop, [path] { return hash(path); });      // WRONG: the closure is destroyed twice
//       auto job = [path] { return hash(path); };
//       co_await pool.run(loop, std::move(job));                      // right
//   g++ 12 destroys such temporaries twice (a double free once a capture owns memory). Temporaries of
//   classes with constructors (std::string, Task, awaiters) are not affected.
// - A coroutine lambda's captures live in the lambda object, not in the frame: keep the lambda alive while
//   its task runs (name it), or pass what it needs as parameters, which the frame copies.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/MainLoop.h"

namespace tarvello {

template <class T = void>
class Task;

namespace detail {

struct TaskPromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept {
            auto next = done.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
    std::optional<T> value;

    Task<T> get_return_object() noexcept;
    template <class U = T>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T take() {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() {
        if (error)
            std::rethrow_exception(error);
    }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
  public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;
    using ValueType = T;

    Task() = default;
    explicit Task(Handle handle) : handle_(handle) {}
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    // Holds a coroutine (a default-constructed or moved-from task holds none).
    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return handle_ && handle_.done(); }

    // `co_await task` starts the task (when not yet started) and gives its result or rethrows its error.
    auto operator co_await() const noexcept { return Awaiter{handle_}; }

  private:
    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return !handle || handle.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
            handle.promise().continuation = awaiting;
            return handle;
        }
        T await_resume() {
            if (!handle)
                throw std::logic_error("awaiting an empty task");
            return handle.promise().take();
        }
    };

    void reset() {
        if (handle_)
            std::exchange(handle_, {}).destroy();
    }

    Handle handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

// ---- Completion callbacks -------------------------------------------------------------------------------

namespace detail {
// The function a callback operation is given to report its result: with the result, or with nothing.
template <class T>
struct Completion {
    using type = std::function<void(T)>;
};
template <>
struct Completion<void> {
    using type = std::function<void()>;
};
}  // namespace detail

// Awaits an operation that reports through a callback: `start` is called when the coroutine suspends and is
// given the function to call with the result (on the main thread). The first call resumes the coroutine, on
// the caller's stack; later calls are ignored, and so are calls after the awaiting frame was destroyed. A
// call made before `start` returns (a completion delivered at once) continues the coroutine without
// suspending it.
template <class T>
class [[nodiscard]] CallbackAwaiter {
    static constexpr bool isVoid = std::is_void_v<T>;
    using Value = std::conditional_t<isVoid, std::monostate, T>;  // what a completion carries
    struct Shared {
        bool done = false;
        bool suspended = false;
        std::coroutine_handle<> handle;
        std::optional<Value> value;
    };

  public:
    using Complete = typename detail::Completion<T>::type;
    explicit CallbackAwaiter(std::function<void(Complete)> start) : start_(std::move(start)) {}
    CallbackAwaiter(CallbackAwaiter&&) = default;
    CallbackAwaiter& operator=(CallbackAwaiter&&) = delete;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        shared_ = std::make_shared<Shared>();
        shared_->handle = handle;
        auto start = std::move(start_);
        if constexpr (isVoid)
            start([shared = shared_, frame = frame_.watch()] { deliver(*shared, frame, Value{}); });
        else
            start([shared = shared_, frame = frame_.watch()](T value) {
                deliver(*shared, frame, std::move(value));
            });
        if (shared_->done)
            return false;
        shared_->suspended = true;
        return true;
    }
    T await_resume() noexcept(isVoid) {
        if constexpr (!isVoid)
            return std::move(*shared_->value);
    }

  private:
    // Only the first completion for a frame that still exists counts; it resumes the frame once that has
    // suspended (before that, await_suspend sees `done` and does not suspend).
    static void deliver(Shared& shared, const CancelWatch& frame, Value value) {
        if (frame.cancelled() || shared.done)
            return;
        shared.done = true;
        shared.value.emplace(std::move(value));
        if (shared.suspended)
            shared.handle.resume();
    }

    std::function<void(Complete)> start_;
    std::shared_ptr<Shared> shared_;
    CancelToken frame_ = CancelToken::alive();  // ends with the awaiting frame
};

//     auto call = [this, url](std::function<void(Response)> done) { http.get(url, std::move(done)); };
//     Response response = co_await awaitCallback<Response>(std::move(call));
template <class T>
CallbackAwaiter<T> awaitCallback(std::function<void(std::function<void(T)>)> start) {
    return CallbackAwaiter<T>(std::move(start));
}
inline CallbackAwaiter<void> awaitCallback(std::function<void(std::function<void()>)> start) {
    return CallbackAwaiter<void>(std::move(start));
}

// ---- Sleeping -------------------------------------------------------------------------------------------

// `co_await sleepFor(loop, 5.0)`: resumes after `seconds` of loop (monotonic) time. The delayed work is
// cancelled when the sleeping frame is destroyed.
class [[nodiscard]] SleepAwaiter {
  public:
    SleepAwaiter(MainLoop& loop, double seconds) : loop_(loop), seconds_(seconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        wake_ = loop_.postAfter(seconds_, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}

  private:
    MainLoop& loop_;
    double seconds_;
    WorkItem wake_;
};

inline SleepAwaiter sleepFor(MainLoop& loop, double seconds) {
    return SleepAwaiter(loop, seconds);
}

// ---- Running side by side -------------------------------------------------------------------------------

namespace detail {

struct WhenAllState {
    std::size_t remaining = 0;
    std::coroutine_handle<> waiter;
    std::exception_ptr firstError;
};

// One branch of whenAll: awaits its task, records the outcome and, as the last to finish, resumes the
// waiting frame. Its frame is owned (and destroyed) by the whenAll frame.
struct WhenAllPart {
    struct promise_type {
        WhenAllState* state = nullptr;
        WhenAllPart get_return_object() noexcept {
            return WhenAllPart{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Finish {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> part) noexcept {
                WhenAllState& state = *part.promise().state;
                if (--state.remaining == 0 && state.waiter)
                    return state.waiter;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Finish final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {
            if (!state->firstError)
                state->firstError = std::current_exception();
        }
    };

    explicit WhenAllPart(std::coroutine_handle<promise_type> handle) : handle(handle) {}
    WhenAllPart(WhenAllPart&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    WhenAllPart& operator=(WhenAllPart&&) = delete;
    ~WhenAllPart() {
        if (handle)
            handle.destroy();
    }
    std::coroutine_handle<promise_type> handle;
};

// Starts every part, then suspends the whenAll frame unless all of them finished at once.
struct WhenAllStart {
    WhenAllState& state;
    std::vector<WhenAllPart>& parts;
    bool await_ready() const noexcept { return parts.empty(); }
    bool await_suspend(std::coroutine_handle<> waiting) {
        for (auto& part : parts) {
            part.handle.promise().state = &state;
            part.handle.resume();
        }
        if (state.remaining == 0)
            return false;
        state.waiter = waiting;
        return true;
    }
    void await_resume() noexcept {}
};

template <class T>
WhenAllPart whenAllPart(Task<T>& task, std::optional<T>& out) {
    out.emplace(co_await task);
}
inline WhenAllPart whenAllPart(Task<void>& task) {
    co_await task;
}

}  // namespace detail

// Runs the tasks side by side and completes when all have finished, with their results in the order of the
// tasks. When some fail, the error that happened first is rethrown once all have finished.
template <class T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
    detail::WhenAllState state;
    state.remaining = tasks.size();
    std::vector<std::optional<T>> results(tasks.size());
    std::vector<detail::WhenAllPart> parts;
    parts.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i)
        parts.push_back(detail::whenAllPart(tasks[i], results[i]));
    co_await detail::WhenAllStart{state, parts};
    if (state.firstError)
        std::rethrow_exception(state.firstError);
    std::vector<T> values;
    values.reserve(results.size());
    for (auto& result : results)
        values.push_back(std::move(*result));
    co_return values;
}

inline Task<void> whenAll(std::vector<Task<void>> tasks) {
    detail::WhenAllState state;
    state.remaining = tasks.size();
    std::vector<detail::WhenAllPart> parts;
    parts.reserve(tasks.size());
    for (auto& task : tasks)
        parts.push_back(detail::whenAllPart(task));
    co_await detail::WhenAllStart{state, parts};
    if (state.firstError)
        std::rethrow_exception(state.firstError);
}

// ---- Fire-and-forget ------------------------------------------------------------------------------------

namespace detail {
struct TaskScopeState;
// Prints an error that escaped a detached task as one line.
void reportUncaught(std::exception_ptr error);
// Starts `task` on a later turn of `loop`; with a scope, the scope owns the frame until it completes.
void startDetached(MainLoop& loop, Task<void> task, const std::shared_ptr<TaskScopeState>& scope);
}  // namespace detail

// Starts `task` on a later turn of the loop and keeps its frame until it completes. An error escaping it is
// printed, never thrown. Prefer a TaskScope when the task uses an owner that may go away first.
void spawn(MainLoop& loop, Task<void> task);

// Owns a group of fire-and-forget tasks: destroying the scope (or cancelAll) destroys the frames of those
// not yet finished, so none of them runs again. A task must not destroy the scope that runs it.
class TaskScope {
  public:
    explicit TaskScope(MainLoop& loop);
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    // Starts `task` on a later turn of the loop.
    void spawn(Task<void> task);
    void cancelAll();
    // Tasks spawned and not yet finished.
    std::size_t size() const;
    bool empty() const { return size() == 0; }

  private:
    MainLoop& loop_;
    std::shared_ptr<detail::TaskScopeState> state_;
};

}  // namespace tarvello
