// A few threads for blocking work (hashing files, large file operations) so the main loop stays responsive.
// `co_await pool.run(loop, fn)` runs `fn` on a worker and continues the awaiting task on the main loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/MainLoop.h"
#include "base/Task.h"

namespace tarvello {

class WorkerPool {
  public:
    explicit WorkerPool(std::size_t threads = 2);
    // Work not yet started is dropped (its awaiting task never resumes); running work is waited for.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `fn` on a worker thread; the result (or the exception `fn` threw) comes back through
    // `loop.post`. When the awaiting frame was destroyed meanwhile the result is dropped. The loop must
    // outlive the work. `fn` must not touch main-loop state.
    template <class F>
    Task<std::invoke_result_t<F&>> run(MainLoop& loop, F fn) {
        using R = std::invoke_result_t<F&>;
        ResultAwaiter<R> awaiter(*this, loop, std::function<R()>(std::move(fn)));
        co_return co_await awaiter;
    }

    // Queues a job for a worker thread (lower level than run()). False once the pool is stopping.
    bool submit(std::function<void()> job);
    std::size_t threadCount() const { return threads_.size(); }

  private:
    template <class R>
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
        void set(std::function<R()>& fn) { value.emplace(fn()); }
        R take() {
            if (error)
                std::rethrow_exception(error);
            return std::move(*value);
        }
    };

    template <class R>
    class ResultAwaiter {
        struct Shared {
            std::coroutine_handle<> handle;
            Outcome<R> outcome;
        };

      public:
        ResultAwaiter(WorkerPool& pool, MainLoop& loop, std::function<R()> fn)
            : pool_(pool), loop_(loop), fn_(std::move(fn)), shared_(std::make_shared<Shared>()) {}
        ResultAwaiter(const ResultAwaiter&) = delete;
        ResultAwaiter& operator=(const ResultAwaiter&) = delete;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            shared_->handle = handle;
            pool_.submit(
                [shared = shared_, frame = frame_.watch(), fn = std::move(fn_), &loop = loop_]() mutable {
                    try {
                        shared->outcome.set(fn);
                    } catch (...) {
                        shared->outcome.error = std::current_exception();
                    }
                    // Release what `fn` captured on the worker, not on the main loop.
                    fn = nullptr;
                    loop.post([shared = std::move(shared), frame = std::move(frame)] {
                        if (!frame.cancelled())
                            shared->handle.resume();
                    });
                });
        }
        R await_resume() { return shared_->outcome.take(); }

      private:
        WorkerPool& pool_;
        MainLoop& loop_;
        std::function<R()> fn_;
        std::shared_ptr<Shared> shared_;
        CancelToken frame_ =
            CancelToken::alive();  // ends with the awaiting frame; read on the main loop only
    };

    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

template <>
struct WorkerPool::Outcome<void> {
    std::exception_ptr error;
    void set(std::function<void()>& fn) { fn(); }
    void take() {
        if (error)
            std::rethrow_exception(error);
    }
};

}  // namespace tarvello
