/*
 * Pins down the simulated main loop: an uptime and a wall clock that move only on request, and a
 * queue run in deadline order. Work is posted for the current instant, delayed by uptime or tied
 * to a wall date, and destroying a handle cancels its work. The tests mostly advance the loop and
 * then compare the recorded order, or the uptime at which a callback ran. The last ones cover
 * teardown with work pending, posts from other threads and work that reposts itself without end.
 */
#include "sim/SimMainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarvello {
namespace {

// Records what ran, with the loop's uptime at the time.
struct Trace {
    SimMainLoop& loop;
    std::vector<std::string> lines;
    // The callback captures this, so the Trace must still exist whenever the loop runs it. An
    // uptime of 1.5 is written as "@1500".
    std::function<void()> note(std::string name) {
        return [this, name] { lines.push_back(name + "@" + std::to_string(int(loop.uptime() * 1000))); };
    }
};

TEST(SimMainLoop, RunsWorkInDeadlineOrderWithTiesInSchedulingOrder) {
    SimMainLoop loop;
    Trace trace{loop, {}};
    Date start = loop.now();
    auto late = loop.postAfter(2.0, trace.note("late"));
    auto tieA = loop.postAfter(1.0, trace.note("tieA"));
    auto timer = loop.scheduleTimer(1.0, false, trace.note("timer"));
    // Lives outside the callback because a handle local to it would cancel "zero" on return.
    WorkItem tieC;
    auto tieB = loop.postAfter(1.0, [&] {
        trace.note("tieB")();
        // Posted work runs at this instant, before anything later.
        loop.post(trace.note("posted"));
        tieC = loop.postAfter(0, trace.note("zero"));
    });
    auto wall = loop.scheduleTimerAt(start.adding(1.5), trace.note("wall"));
    loop.post(trace.note("first"));
    // "posted" and "zero" are not counted yet: they are queued only when tieB runs.
    EXPECT_EQ(loop.pendingCount(), 6u);

    loop.advance(3.0);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"first@0", "tieA@1000", "timer@1000", "tieB@1000",
                                                     "posted@1000", "zero@1000", "wall@1500", "late@2000"}));
    EXPECT_DOUBLE_EQ(loop.uptime(), 3.0);
    EXPECT_DOUBLE_EQ(loop.now().secondsSince(start), 3.0);
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_FALSE(late.isActive());
}

TEST(SimMainLoop, RepeatingTimerRearmsAtFireTimePlusInterval) {
    SimMainLoop loop;
    Trace trace{loop, {}};
    Timer timer = loop.scheduleTimer(0.25, true, trace.note("tick"));
    loop.advance(0.2);
    EXPECT_TRUE(trace.lines.empty());
    // Uptime goes from 0.2 to 1.1, and each tick in between runs at its own due time, not at the
    // end of the step.
    loop.advance(0.9);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"tick@250", "tick@500", "tick@750", "tick@1000"}));
    EXPECT_TRUE(timer.isActive());
    // The next tick is due at 1.25 and uptime is 1.1. Rearming from the end of the advance would
    // leave 0.25 instead.
    EXPECT_NEAR(*loop.nextDueIn(), 0.15, 1e-9);
    timer.cancel();
    loop.advance(10);
    EXPECT_EQ(trace.lines.size(), 4u);
}

TEST(SimMainLoop, RunUntilIdleDrainsPostedWorkWithoutMovingTime) {
    SimMainLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] {
            order.push_back(3);
            loop.post([&] { order.push_back(4); });
        });
    });
    // Queued before the loop runs, so it precedes 3, which is posted only while 1 is running.
    loop.post([&] { order.push_back(2); });
    auto later = loop.postAfter(0.001, [&] { order.push_back(99); });
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(loop.uptime(), 0.0);
    EXPECT_TRUE(later.isActive());
}

TEST(SimMainLoop, CancellationIsSafeFromEveryWhere) {
    SimMainLoop loop;
    int ran = 0;

    // Before it falls due; by destroying the handle; by move-assigning over it.
    auto cancelled = loop.postAfter(1, [&] { ++ran; });
    cancelled.cancel();
    {
        auto dropped = loop.postAfter(1, [&] { ++ran; });
    }
    auto replaced = loop.postAfter(1, [&] { ran += 100; });
    // Move assignment cancels the work the handle held. The amounts differ so that a final 1000
    // rules out the other callbacks.
    replaced = loop.postAfter(1, [&] { ran += 1000; });
    EXPECT_EQ(loop.pendingCount(), 1u);

    // A repeating timer that cancels itself from its own callback, and one that cancels another.
    Timer self;
    int selfRuns = 0;
    self = loop.scheduleTimer(0.5, true, [&] {
        if (++selfRuns == 2)
            self.cancel();
    });
    WorkItem victim = loop.postAfter(2, [&] { ran += 10000; });
    // Runs at 1.5, before the victim falls due at 2; assigning an empty handle cancels it.
    WorkItem killer = loop.postAfter(1.5, [&] { victim = WorkItem(); });
    // Resetting its own handle from inside its callback destroys nothing still running.
    WorkItem resetSelf;
    // The callback itself owns keep, so if the reset freed the running callback, the read after it
    // would touch freed memory.
    resetSelf = loop.postAfter(0.1, [&, keep = std::make_shared<int>(7)] {
        resetSelf = WorkItem();
        EXPECT_EQ(*keep, 7);
    });

    loop.advance(5);
    EXPECT_EQ(ran, 1000);
    EXPECT_EQ(selfRuns, 2);
    EXPECT_FALSE(self.isActive());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(SimMainLoop, WallClockStepsMoveWallTimersOnly) {
    struct Case {
        const char* name;
        double timerAt;    // wall seconds from start
        double step;       // wall clock step before advancing
        double advanceBy;  // then advance
        double firesAt;    // uptime when it fired, or -1
    };
    // A wall timer fires at its distance minus the step, but not before 0: 100 with a step of 60
    // fires at 40, and 10 with a step of -30 also at 40. In the fifth row 40 lies beyond the 20
    // advanced, so firedAt stays -1.
    const Case cases[] = {
        {"due without a step", 10, 0, 20, 10},
        {"sleep past the date fires at once", 10, 3600, 0, 0},
        {"forward step shortens the wait", 100, 60, 50, 40},
        {"backward step lengthens the wait", 10, -30, 60, 40},
        {"backward step keeps it pending", 10, -30, 20, -1},
        {"date already past when armed", -5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimMainLoop loop;
        double firedAt = -1;
        double monoFiredAt = -1;
        auto wall = loop.scheduleTimerAt(loop.now().adding(c.timerAt), [&] { firedAt = loop.uptime(); });
        // Waits on uptime, so the step must not move it.
        auto mono = loop.postAfter(10, [&] { monoFiredAt = loop.uptime(); });
        loop.stepWallClock(c.step);
        if (c.advanceBy == 0) {
            loop.runUntilIdle();
        } else {
            loop.advance(c.advanceBy);
        }
        EXPECT_DOUBLE_EQ(firedAt, c.firesAt);
        if (c.advanceBy >= 10) {
            EXPECT_DOUBLE_EQ(monoFiredAt, 10);
        }
    }
}

TEST(SimMainLoop, SetWallClockAndClocksAdvanceTogether) {
    SimMainLoop loop(Date::fromUnix(0));
    EXPECT_EQ(loop.now(), Date::fromUnix(0));
    loop.advance(1.5);
    EXPECT_EQ(loop.now(), Date::fromUnix(1.5));
    loop.setWallClock(Date::fromUnix(1000));
    loop.advance(1);
    EXPECT_EQ(loop.now(), Date::fromUnix(1001));
    EXPECT_DOUBLE_EQ(loop.uptime(), 2.5);
    // A default loop starts at a fixed wall time, which keeps dates in tests repeatable.
    EXPECT_EQ(SimMainLoop().now().unixTime(), 1767603600.0);
}

TEST(SimMainLoop, DestroyingTheLoopWithPendingWorkIsSafe) {
    WorkItem outlives;
    int ran = 0;
    {
        SimMainLoop loop;
        outlives = loop.postAfter(5, [&] { ++ran; });
        // Work whose captures cancel other handles and post more while the loop goes away.
        auto inner = std::make_shared<WorkItem>(loop.postAfter(7, [&] { ++ran; }));
        struct PostsOnDestroy {
            SimMainLoop* loop;
            std::shared_ptr<WorkItem> inner;
            // Runs when a copy of the struct dies, possibly while the loop is being destroyed, so
            // the loop must still accept calls at that point.
            ~PostsOnDestroy() {
                inner.reset();
                loop->post([] {});
                auto more = loop->postAfter(1, [] {});
            }
        };
        auto guard = std::make_shared<PostsOnDestroy>(PostsOnDestroy{&loop, inner});
        inner.reset();
        loop.post([guard] {});
        loop.advance(1);
        // This copy stays queued. Locals die in reverse order, so the queue holds the last
        // reference and the guard's destructor runs during the loop's own destruction.
        loop.post([guard] {});
    }
    outlives.cancel();
    EXPECT_EQ(ran, 0);
}

TEST(SimMainLoop, TakesWorkPostedFromOtherThreads) {
    SimMainLoop loop;
    int ran = 0;
    std::thread other([&] { loop.post([&] { ++ran; }); });
    EXPECT_TRUE(loop.waitForPosted(std::chrono::seconds(5)));
    other.join();
    // Waiting only sees the work arrive; it is due at once but has not run yet.
    EXPECT_EQ(loop.nextDueIn(), 0.0);
    loop.runUntilIdle();
    EXPECT_EQ(ran, 1);
}

TEST(SimMainLoop, AnnouncedPostsFromOtherThreadsTakeNoVirtualTime) {
    SimMainLoop loop;
    Trace trace{loop, {}};
    auto timer = loop.postAfter(0.5, trace.note("timer"));
    loop.post(trace.note("due now"));
    // The token is taken on the test's thread before the worker starts, so advance already knows
    // that a post is coming and holds uptime at 0 instead of moving on to the timer.
    std::thread worker([&loop, &trace, expected = loop.expectPost()]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.post(trace.note("worker"));
        // Released after the post; the other way round, the loop could move to 0.5 in the gap.
        expected.cancel();
    });
    loop.advance(1);
    worker.join();
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"due now@0", "worker@0", "timer@500"}));
}

TEST(SimMainLoop, WorkThatKeepsPostingItselfIsStopped) {
    SimMainLoop loop;
    // Each run queues another at the same instant, so the queue would not empty; the loop throws
    // instead of hanging.
    std::function<void()> again = [&] { loop.post(again); };
    loop.post(again);
    EXPECT_THROW(loop.runUntilIdle(), std::logic_error);
}

}  // namespace
}  // namespace tarvello
