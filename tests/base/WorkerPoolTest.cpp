/*
 * Runs coroutines that hand callables to a worker pool and continue on a simulated main loop,
 * which moves on when a test pumps it. Covered are the round trip of values and exceptions, a task
 * that is gone before its work ends, and a pool destroyed with work both running and queued.
 */
#include "base/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "sim/SimMainLoop.h"

namespace tarvello {
namespace {

// Runs the loop until `done` holds, waiting for the workers' posts in between.
bool pump(SimMainLoop& loop, const std::function<bool()>& done) {
    // 500 rounds of up to 10 ms bound the wait to about 5 s, so a lost post fails the test instead
    // of hanging it.
    for (int i = 0; i < 500 && !done(); ++i) {
        loop.waitForPosted(std::chrono::milliseconds(10));
        loop.runUntilIdle();
    }
    return done();
}

TEST(WorkerPool, RunsOnAWorkerAndResumesOnTheLoopWithValuesAndErrors) {
    SimMainLoop loop;
    WorkerPool pool(2);
    TaskScope scope(loop);
    auto mainThread = std::this_thread::get_id();
    std::vector<std::string> steps;
    auto flow = [&]() -> Task<void> {
        auto worker = co_await pool.run(loop, [] { return std::this_thread::get_id(); });
        steps.push_back(worker != mainThread ? "worker" : "main?");
        steps.push_back(std::this_thread::get_id() == mainThread ? "back on main" : "elsewhere");
        std::string text = co_await pool.run(loop, [] { return std::string(100000, 'x'); });
        steps.push_back(std::to_string(text.size()));
        co_await pool.run(loop, [] {});
        try {
            co_await pool.run(loop, []() -> int { throw std::runtime_error("disk gone"); });
        } catch (const std::runtime_error& e) {
            steps.push_back(e.what());
        }
    };
    scope.spawn(flow());
    ASSERT_TRUE(pump(loop, [&] { return scope.empty(); }));
    EXPECT_EQ(steps, (std::vector<std::string>{"worker", "back on main", "100000", "disk gone"}));
}

TEST(WorkerPool, DropsTheResultWhenTheAwaitingTaskIsGone) {
    SimMainLoop loop;
    WorkerPool pool(1);
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<bool> finished = false;
    bool resumed = false;
    {
        TaskScope scope(loop);
        auto flow = [&]() -> Task<void> {
            // Named, not written inside the co_await expression: see the note in Task.h.
            auto blocking = [gate, &finished] {
                gate.wait();
                finished = true;
                return 1;
            };
            co_await pool.run(loop, std::move(blocking));
            resumed = true;
        };
        scope.spawn(flow());
        // Lets the flow reach its await, so that closing the scope drops a suspended task while
        // the worker is still held at the gate.
        loop.runUntilIdle();
    }
    release.set_value();
    ASSERT_TRUE(loop.waitForPosted(std::chrono::seconds(5)));
    loop.runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(resumed);
}

TEST(WorkerPool, DestructionWaitsForRunningWorkAndDropsQueuedWork) {
    // A sum that tells the jobs apart: 1 is the running job alone, 101 would mean the queued one
    // ran too.
    std::atomic<int> ran = 0;
    std::atomic<bool> started = false;
    {
        WorkerPool pool(1);
        // Runs until the pool refuses new work, that is until its destructor has begun.
        pool.submit([&] {
            started = true;
            while (pool.submit([] {}))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
        });
        // Without this wait the destructor could begin before the worker took the first job, and
        // that job might be dropped as queued work.
        while (!started)
            std::this_thread::yield();
        pool.submit([&] { ran += 100; });
    }
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace tarvello
