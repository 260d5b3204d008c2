/*
 * Runs submitted jobs on a fixed set of threads that share one queue, guarded by the mutex. Jobs
 * start in the order submitted, but may finish in another.
 */
#include "base/WorkerPool.h"

#include <algorithm>

namespace tarvello {

WorkerPool::WorkerPool(std::size_t threads) {
    threads = std::clamp<std::size_t>(threads, 1, 8);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are discarded unrun, and destroyed only after the joins, outside the lock. A
        // job already running is waited for.
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so other workers can proceed and a job may call submit.
        job();
    }
}

}  // namespace tarvello
