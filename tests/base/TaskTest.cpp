/*
 * Checks coroutine tasks on a simulated main loop whose clock moves only when a test advances it,
 * so waits of many seconds cost no real time. A task starts when it is awaited or when a scope or
 * spawn() runs it on the loop. It then suspends on timers (sleepFor), on callbacks (awaitCallback,
 * fed by FakePort) or on other tasks. Destroying a scope destroys its unfinished tasks, and
 * several tests check that nothing resumes afterwards.
 */
#include "base/Task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/SimMainLoop.h"

namespace tarvello {
namespace {

// A port stand-in: keeps completion callbacks until the test delivers them.
template <class T>
struct FakePort {
    std::vector<std::function<void(T)>> pending;
    CallbackAwaiter<T> call() {
        return awaitCallback<T>([this](std::function<void(T)> done) { pending.push_back(std::move(done)); });
    }
    void deliver(T value) {
        // The list is moved out before any callback runs, because a callback resumes its coroutine
        // directly and that may call the port again. A push into the vector being looped over
        // would break the loop.
        auto callbacks = std::move(pending);
        // A moved-from vector is valid but not guaranteed to be empty.
        pending.clear();
        for (auto& callback : callbacks)
            callback(value);
    }
};

// Runs `task` on the loop until it completes (or fails the test) and gives its result.
template <class T>
T runToCompletion(SimMainLoop& loop, Task<T> task) {
    // An optional cannot hold void, so a bool stands for "finished" in that case.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    // Turns a task of any type into the Task<void> that a scope accepts, and keeps its value or
    // error in the locals above. `inner` is taken by value so that it lives in the coroutine's own
    // frame.
    auto wrap = [&](Task<T> inner) -> Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
                result = true;
            } else {
                result = co_await inner;
            }
        } catch (...) {
            error = std::current_exception();
        }
    };
    // Declared after `result`, `error` and `wrap`, so it is destroyed before them; an unfinished
    // coroutine still refers to all three.
    TaskScope scope(loop);
    scope.spawn(wrap(std::move(task)));
    // Runs what is ready, then jumps straight to the next timer: a task that sleeps 2.5 s needs
    // one advance of 2.5. The limit of 10000 rounds stops a task that keeps setting timers from
    // hanging the test.
    for (int i = 0; i < 10000 && !result && !error; ++i) {
        loop.runUntilIdle();
        if (result || error)
            break;
        // Nothing is due any more, so the task waits for something that cannot come; this ends in
        // the "did not complete" error below.
        auto next = loop.nextDueIn();
        if (!next)
            break;
        loop.advance(*next);
    }
    if (error)
        std::rethrow_exception(error);
    if (!result)
        throw std::runtime_error("task did not complete");
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

Task<int> answer() {
    co_return 42;
}

Task<int> addLater(SimMainLoop& loop, int a, double delay) {
    co_await sleepFor(loop, delay);
    co_return a + co_await answer();
}

// `message` is taken by value because the coroutine uses it after the sleep, when a caller's
// temporary string would be gone.
Task<std::string> fails(SimMainLoop& loop, double delay, std::string message) {
    co_await sleepFor(loop, delay);
    throw std::runtime_error(message);
}

TEST(Task, ChainsValuesVoidAndErrorsThroughAwaiters) {
    SimMainLoop loop;
    // 1 + 42 from answer(), after a sleep of 2.5 s on the virtual clock.
    EXPECT_EQ(runToCompletion(loop, addLater(loop, 1, 2.5)), 43);
    EXPECT_DOUBLE_EQ(loop.uptime(), 2.5);

    std::vector<std::string> steps;
    auto chain = [&]() -> Task<void> {
        steps.push_back("start");
        int value = co_await addLater(loop, 10, 1);
        steps.push_back(std::to_string(value));
        try {
            co_await fails(loop, 1, "boom");
        } catch (const std::runtime_error& e) {
            steps.push_back(e.what());
        }
    };
    runToCompletion(loop, chain());
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "52", "boom"}));
    EXPECT_THROW(runToCompletion(loop, fails(loop, 0, "out")), std::runtime_error);
    auto moveOnly = [](SimMainLoop& loop) -> Task<std::unique_ptr<int>> {
        co_await sleepFor(loop, 0);
        co_return std::make_unique<int>(5);
    };
    // A result that cannot be copied must be moved all the way out.
    EXPECT_EQ(*runToCompletion(loop, moveOnly(loop)), 5);

    // Lazy: nothing runs before the task is awaited.
    bool started = false;
    auto start = [&]() -> Task<void> {
        started = true;
        co_return;
    };
    auto lazy = start();
    loop.advance(1);
    EXPECT_FALSE(started);
    runToCompletion(loop, std::move(lazy));
    EXPECT_TRUE(started);
}

TEST(Task, CallbackAwaiterResumesOnceWhetherDeliveredLaterOrAtOnce) {
    SimMainLoop loop;
    FakePort<int> port;
    std::vector<int> got;
    auto user = [&]() -> Task<void> {
        got.push_back(co_await port.call());
        // Delivered inside start: continues without suspending, however many times in a row.
        for (int i = 0; i < 100000; ++i) {
            // If each immediate completion resumed the coroutine from within the callback, this
            // many rounds would pile up on the stack.
            co_await awaitCallback<int>([](std::function<void(int)> done) { done(1); });
        }
        got.push_back(co_await awaitCallback<int>([](std::function<void(int)> done) {
            done(7);
            done(8);  // a second completion is ignored
        }));
        co_await awaitCallback([](std::function<void()> done) { done(); });
    };
    TaskScope scope(loop);
    scope.spawn(user());
    loop.runUntilIdle();
    ASSERT_EQ(port.pending.size(), 1u);
    // Copied before deliver() empties the list, so that the same completion can be called a second
    // time.
    auto stale = port.pending.front();
    port.deliver(5);
    stale(6);  // the same callback again: ignored
    // The loop has not run since the delivery: the callback itself resumed the coroutine, which
    // went on to its end.
    EXPECT_EQ(got, (std::vector<int>{5, 7}));
    EXPECT_TRUE(scope.empty());
}

TEST(Task, DestroyedWhileAwaitingACallbackNeverResumes) {
    SimMainLoop loop;
    FakePort<std::string> port;
    int resumed = 0;
    auto inner = [&]() -> Task<std::string> {
        auto text = co_await port.call();
        ++resumed;
        co_return text;
    };
    auto outer = [&]() -> Task<void> {
        co_await inner();
        ++resumed;
    };
    {
        TaskScope scope(loop);
        scope.spawn(outer());
        loop.runUntilIdle();
        // The outer task waits inside the inner one, yet the scope counts only what was spawned
        // into it.
        EXPECT_EQ(scope.size(), 1u);
    }
    // The port completes after its caller went away.
    port.deliver("late");
    EXPECT_EQ(resumed, 0);

    // Same for a task object destroyed by its owner while sleeping.
    {
        // Declared before `scope`, so the coroutine waiting for it is destroyed first and the task
        // itself afterwards.
        Task<int> sleeping = addLater(loop, 1, 10);
        TaskScope scope(loop);
        auto awaitIt = [&]() -> Task<void> { co_await sleeping; };
        scope.spawn(awaitIt());
        loop.advance(1);
        EXPECT_EQ(loop.pendingCount(), 1u);
    }
    // The timer went away with the task; left in the loop, it would fire into a destroyed frame
    // during the advance below.
    EXPECT_EQ(loop.pendingCount(), 0u);
    loop.advance(20);
}

TEST(Task, SleepForFollowsVirtualTime) {
    SimMainLoop loop;
    std::vector<double> wakes;
    auto sleeper = [&]() -> Task<void> {
        co_await sleepFor(loop, 15);
        wakes.push_back(loop.uptime());
        co_await sleepFor(loop, 5);
        wakes.push_back(loop.uptime());
    };
    TaskScope scope(loop);
    scope.spawn(sleeper());
    loop.advance(14.9);
    EXPECT_TRUE(wakes.empty());
    loop.advance(0.1);
    EXPECT_EQ(wakes, (std::vector<double>{15}));
    // The clock goes to 25 in one call, but the wake-up is recorded at 20: the loop stops at each
    // due time on the way.
    loop.advance(10);
    EXPECT_EQ(wakes, (std::vector<double>{15, 20}));
    EXPECT_TRUE(scope.empty());
}

TEST(Task, WhenAllKeepsOrderRunsConcurrentlyAndReportsTheFirstError) {
    SimMainLoop loop;
    std::vector<Task<int>> tasks;
    tasks.push_back(addLater(loop, 1, 3));
    tasks.push_back(addLater(loop, 2, 1));
    tasks.push_back(answer());
    // Results stand in the order of the tasks, not of their completion: the second finishes after
    // 1 s but stays second.
    EXPECT_EQ(runToCompletion(loop, whenAll(std::move(tasks))), (std::vector<int>{43, 44, 42}));
    EXPECT_DOUBLE_EQ(loop.uptime(), 3);  // side by side: the longest wait, not the sum

    EXPECT_TRUE(runToCompletion(loop, whenAll(std::vector<Task<int>>{})).empty());

    int finished = 0;
    auto counted = [&](double delay) -> Task<void> {
        co_await sleepFor(loop, delay);
        ++finished;
    };
    // "First" goes by time and not by position: the task at the back of the list fails at 2 s,
    // before the one in front fails at 5 s.
    std::vector<Task<std::string>> failing;
    failing.push_back(fails(loop, 5, "second"));
    failing.push_back(fails(loop, 2, "first"));
    std::vector<Task<void>> voids;
    voids.push_back(counted(1));
    voids.push_back(counted(4));
    // (Named: a capturing lambda must outlive the coroutine it starts.)
    auto failingBranch = [&]() -> Task<void> {
        try {
            co_await whenAll(std::move(failing));
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "first");
            // Only once every branch has finished.
            EXPECT_DOUBLE_EQ(loop.uptime() - 3, 5);
            ++finished;
        }
    };
    voids.push_back(failingBranch());
    // The earlier part of the test has left the clock at 3, which is also the 3 subtracted in the
    // branch above.
    double before = loop.uptime();
    runToCompletion(loop, whenAll(std::move(voids)));
    // Two counted tasks and the branch that caught the error.
    EXPECT_EQ(finished, 3);
    EXPECT_DOUBLE_EQ(loop.uptime() - before, 5);
}

TEST(Task, WhenAllDestroyedMidwayCancelsEveryBranch) {
    SimMainLoop loop;
    FakePort<int> port;
    int resumed = 0;
    auto branch = [&]() -> Task<int> {
        int v = co_await port.call();
        ++resumed;
        co_return v;
    };
    {
        TaskScope scope(loop);
        auto all = [&]() -> Task<void> {
            std::vector<Task<int>> branches;
            branches.push_back(branch());
            branches.push_back(branch());
            co_await whenAll(std::move(branches));
            ++resumed;
        };
        scope.spawn(all());
        loop.runUntilIdle();
        EXPECT_EQ(port.pending.size(), 2u);
    }
    // Both callbacks are still held by the port and are called here, after the scope has destroyed
    // the branches and the task waiting for them.
    port.deliver(1);
    EXPECT_EQ(resumed, 0);
}

TEST(Task, SpawnReportsErrorsAndScopesCancelTheirTasks) {
    SimMainLoop loop;
    testing::internal::CaptureStderr();
    auto failsLoudly = [&]() -> Task<void> { co_await fails(loop, 1, "nobody listens"); };
    // No scope and no awaiting task can receive this error, so it is written to stderr, which the
    // test captures.
    spawn(loop, failsLoudly());
    loop.advance(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Task ended with an unhandled error: nobody listens\n");

    int ran = 0;
    auto work = [&](double delay) -> Task<void> {
        co_await sleepFor(loop, delay);
        ++ran;
    };
    TaskScope scope(loop);
    scope.spawn(work(1));
    scope.spawn(work(10));
    EXPECT_EQ(ran, 0);  // started on a later turn
    loop.advance(2);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(scope.size(), 1u);
    scope.cancelAll();
    EXPECT_TRUE(scope.empty());
    // Cancelled before it ever started.
    scope.spawn(work(0));
    scope.cancelAll();
    // Long enough for the cancelled 10 s task to have counted as well, had it still been alive.
    loop.advance(20);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(loop.pendingCount(), 0u);

    // A loop destroyed with a start still queued frees the frame.
    {
        // The loop is never run, so the task does not start. Nothing is asserted: a frame left
        // behind would show only under a leak checker.
        SimMainLoop shortLived;
        spawn(shortLived, work(1));
    }
}

}  // namespace
}  // namespace tarvello
