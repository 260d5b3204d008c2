/*
 * Drives GlibMainLoop on a private GLib context and checks the order, timing, cancelling and
 * calling thread of the work given to it. Nothing runs until a test turns the loop with runUntil
 * or runFor, so a test first sets up timers, posts or tasks and then waits for a condition with a
 * time limit. Callbacks record into locals of the test, which therefore have to outlive the turns
 * of the loop. The last two tests bring in other threads and check that their results still arrive
 * on the thread that turns the loop.
 */
#include "linux/GlibMainLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/Task.h"
#include "base/WorkerPool.h"

namespace tarvello {
namespace {

// Each test runs on its own context so sources left by one cannot reach another.
class GlibMainLoopTest : public testing::Test {
  protected:
    GlibMainLoopTest() : context_(g_main_context_new()), loop_(context_) {
        // The push and the pop in the destructor must pair up on the same thread, and the pop
        // comes before the fixture gives up its reference.
        g_main_context_push_thread_default(context_);
    }
    ~GlibMainLoopTest() override {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    GMainContext* context_;
    GlibMainLoop loop_;
};

TEST_F(GlibMainLoopTest, RunsTimersInDeadlineOrder) {
    std::vector<std::string> order;
    // Each callback holds its own copy of the name but only a reference to order.
    auto note = [&](std::string name) { return [&order, name] { order.push_back(name); }; };
    double start = loop_.uptime();
    Date wallStart = loop_.now();
    auto late = loop_.postAfter(0.20, note("late"));
    auto a = loop_.postAfter(0.05, note("a"));
    auto oneShot = loop_.scheduleTimer(0.05, false, note("timer"));
    auto wall = loop_.scheduleTimerAt(wallStart.adding(0.12), note("wall"));
    auto cancelled = loop_.postAfter(0.02, note("cancelled"));
    // It had the earliest deadline of all, 0.02, so a cancel without effect would put a sixth name
    // near the front of order.
    cancelled.cancel();
    int ticks = 0;
    // Declared before it is assigned because the callback captures it by reference and cancels
    // through it.
    Timer repeating;
    repeating = loop_.scheduleTimer(0.03, true, [&] {
        // Cancels itself from its own callback on the third tick.
        if (++ticks == 3)
            repeating.cancel();
    });
    loop_.post(note("posted"));

    ASSERT_TRUE(loop_.runUntil([&] { return order.size() == 5 && ticks == 3; }, 5));
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "a", "timer", "wall", "late"}));
    // The last entry is due at 0.20; the bound leaves 10 ms of tolerance.
    EXPECT_GE(loop_.uptime() - start, 0.19);
    EXPECT_FALSE(late.isActive());
    EXPECT_FALSE(repeating.isActive());
    // Long enough for three more periods of 0.03, so a timer that survived its own cancel would
    // raise ticks.
    loop_.runFor(0.1);
    EXPECT_EQ(ticks, 3);
}

TEST_F(GlibMainLoopTest, WallTimerInThePastFiresOnTheNextTurn) {
    bool fired = false;
    auto timer = loop_.scheduleTimerAt(loop_.now().adding(-60), [&] { fired = true; });
    EXPECT_TRUE(loop_.runUntil([&] { return fired; }, 1));
    EXPECT_FALSE(timer.isActive());
}

// Dates from outside can lie beyond what microseconds hold (an idle time-out of INT64_MAX minutes): such a
// timer must wait, not come due at once.
TEST_F(GlibMainLoopTest, WallTimersBeyondAnyRealDateNeverFire) {
    const Date now = loop_.now();
    // INT64_MAX minutes are about 5.5e20 seconds. Even 1e13 seconds are 1e19 microseconds, just
    // above the 9.2e18 a signed 64-bit count holds.
    const Date dates[] = {now.adding(static_cast<double>(std::numeric_limits<std::int64_t>::max()) * 60),
                          now.adding(1e13), Date::fromReference(std::numeric_limits<double>::infinity()),
                          Date::fromReference(std::numeric_limits<double>::quiet_NaN())};
    int fired = 0;
    std::vector<Timer> timers;
    for (Date date : dates)
        timers.push_back(loop_.scheduleTimerAt(date, [&] { ++fired; }));
    // Wall timers are looked at again every 10 s: wait past the first look.
    bool reached = false;
    // One second past the 10 s look, so the four timers have been looked at again by the time the
    // marker fires.
    auto marker = loop_.scheduleTimerAt(now.adding(11), [&] { reached = true; });
    ASSERT_TRUE(loop_.runUntil([&] { return reached; }, 20));
    EXPECT_EQ(fired, 0);
    for (const Timer& timer : timers)
        EXPECT_TRUE(timer.isActive());
}

TEST_F(GlibMainLoopTest, TakesPostsFromOtherThreadsInOrderOnTheLoopThread) {
    std::vector<int> got;
    auto mainThread = std::this_thread::get_id();
    // Plain variables without a lock will do, since the other thread only posts and the callbacks
    // touch them on the loop thread.
    bool allOnMain = true;
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) {
            loop_.post([&, i] {
                got.push_back(i);
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
            });
        }
    });
    // EXPECT rather than ASSERT: returning early would destroy a joinable std::thread, which
    // terminates the process.
    EXPECT_TRUE(loop_.runUntil([&] { return got.size() == 200; }, 5));
    other.join();
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i)
        expected[i] = i;
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(allOnMain);
}

TEST_F(GlibMainLoopTest, WorkerPoolResultsResumeTasksOnTheLoopThread) {
    WorkerPool pool(2);
    TaskScope scope(loop_);
    auto mainThread = std::this_thread::get_id();
    std::vector<int> results;
    // The coroutine reaches its captures through this closure object, so the closure has a name
    // and stays alive until the scope is empty.
    auto job = [&]() -> Task<void> {
        auto workerThread = co_await pool.run(loop_, [] { return std::this_thread::get_id(); });
        EXPECT_NE(workerThread, mainThread);
        // The resumption after co_await is back on the loop thread, though the value came from a
        // worker.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        results.push_back(co_await pool.run(loop_, [] { return 7; }));
        co_await sleepFor(loop_, 0.01);
        results.push_back(1);
    };
    scope.spawn(job());
    EXPECT_TRUE(loop_.runUntil([&] { return scope.empty(); }, 5));
    EXPECT_EQ(results, (std::vector<int>{7, 1}));
}

}  // namespace
}  // namespace tarvello
