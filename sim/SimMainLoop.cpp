/*
 * Runs scheduled work in virtual time on the thread that calls advance() or runUntilIdle(). One
 * queue is ordered by monotonic deadline, the other by wall date, and Core::runUntil repeatedly
 * takes whichever entry is due first, moves both clocks to its time and runs it. Queues and clocks
 * have no lock and belong to the thread that created the loop; posts from other threads go through
 * the mutex-guarded inbox. expectPost() announces such a post, and the clocks do not move on until
 * it is in.
 */
#include "sim/SimMainLoop.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace tarvello {

namespace {

// A repeating timer with no interval would run forever at one instant.
constexpr double minRepeatInterval = 0.001;

struct Entry {
    std::function<void()> fn;
    std::shared_ptr<CancelState> state;  // none for plain posts
    bool wall = false;
    bool repeats = false;
    // True only while the entry sits in a queue, so cancelling one that is running or done does
    // not search for it.
    bool queued = false;
    double interval = 0;
    // Kept so that cancelling can find the entry in its queue.
    std::pair<double, std::uint64_t> key;  // (monotonic deadline or wall date, scheduling order)
};

using Queue = std::map<std::pair<double, std::uint64_t>, std::shared_ptr<Entry>>;

}  // namespace

// Held by shared_ptr so that cancel closures can refer to it weakly and outlive the loop.
struct SimMainLoop::Core : std::enable_shared_from_this<Core> {
    double mono = 0;
    Date wall;
    std::uint64_t nextSeq = 0;
    Queue monoQueue;
    Queue wallQueue;
    std::thread::id owner = std::this_thread::get_id();

    std::mutex inboxMutex;
    std::condition_variable inboxChanged;
    std::vector<std::function<void()>> inbox;
    std::size_t expectedPosts = 0;  // announced by other threads and not yet made

    Queue& queueOf(const Entry& entry) { return entry.wall ? wallQueue : monoQueue; }

    // The sequence number makes every key unique and runs entries with equal times in scheduling
    // order. A repeating timer takes a new number each round, so it goes behind work already
    // queued for that instant.
    void enqueue(const std::shared_ptr<Entry>& entry, double at) {
        entry->key = {at, nextSeq++};
        entry->queued = true;
        queueOf(*entry).emplace(entry->key, entry);
    }

    void enqueuePost(std::function<void()> work) {
        auto entry = std::make_shared<Entry>();
        entry->fn = std::move(work);
        enqueue(entry, mono);
    }

    CancelToken schedule(std::shared_ptr<Entry> entry, double at) {
        auto state = std::make_shared<CancelState>();
        entry->state = state;
        // Both references are weak: the entry owns the state, so a strong pointer back to the
        // entry would be a cycle.
        state->onCancel = [weakCore = weak_from_this(), weakEntry = std::weak_ptr<Entry>(entry)] {
            auto core = weakCore.lock();
            auto entry = weakEntry.lock();
            if (!core || !entry || !entry->queued)
                return;
            entry->queued = false;
            // Extract first so the work's captures are destroyed with the queue already consistent: their
            // destructors may cancel other entries.
            auto node = core->queueOf(*entry).extract(entry->key);
        };
        enqueue(entry, at);
        return CancelToken(std::move(state));
    }

    // While posts are announced, what other threads post waits in the inbox: it is taken in once all have
    // come, so where it lands among the loop's own work does not depend on when the threads ran.
    void takeInbox() {
        std::vector<std::function<void()>> arrived;
        {
            std::lock_guard lock(inboxMutex);
            if (expectedPosts > 0)
                return;
            arrived.swap(inbox);
        }
        for (auto& work : arrived)
            enqueuePost(std::move(work));
    }

    // Waits for the announced posts; false when none was announced.
    bool waitForExpectedPosts() {
        std::unique_lock lock(inboxMutex);
        if (expectedPosts == 0)
            return false;
        // Blocks in real time without a timeout, until the callback of each token from
        // expectPost() has run.
        inboxChanged.wait(lock, [&] { return expectedPosts == 0; });
        return true;
    }

    // The next entry due no later than `limit` (monotonic), with the monotonic time it runs at.
    std::optional<std::pair<double, Queue*>> next(double limit) {
        std::optional<std::pair<double, Queue*>> best;
        std::uint64_t bestSeq = 0;
        if (!monoQueue.empty()) {
            auto& [key, entry] = *monoQueue.begin();
            // A deadline may already have passed if a timer's own work advanced the loop; it then
            // counts as due now, so time never runs backwards.
            best = {{std::max(key.first, mono), &monoQueue}};
            bestSeq = key.second;
        }
        if (!wallQueue.empty()) {
            auto& [key, entry] = *wallQueue.begin();
            // The wall date becomes a monotonic time: with mono at 5 and the wall at 1000, a date
            // of 1003 is due at 8, and a date of 990 is due at once, at 5.
            double at = mono + std::max(0.0, key.first - wall.sinceReference());
            // At equal times the entry scheduled first wins, whichever queue it is in.
            if (!best || at < best->first || (at == best->first && key.second < bestSeq)) {
                best = {{at, &wallQueue}};
            }
        }
        if (best && best->first > limit)
            return std::nullopt;
        return best;
    }

    void runUntil(double limit) {
        std::size_t runsAtInstant = 0;
        double instant = mono;
        for (;;) {
            takeInbox();
            auto due = next(limit);
            // Announced posts come before the clocks move on: after what is due now, before anything later.
            if ((!due || due->first > mono) && waitForExpectedPosts())
                continue;
            if (!due)
                break;
            auto [at, queue] = *due;
            if (at != instant) {
                instant = at;
                // The count starts afresh whenever time moves. The throw below comes before the
                // entry is extracted, so that entry stays queued.
                runsAtInstant = 0;
            } else if (++runsAtInstant > maxRunsPerInstant) {
                throw std::logic_error("SimMainLoop: work keeps scheduling itself at one instant");
            }
            // The wall clock goes first because the distance is measured from the old mono.
            wall = wall.adding(at - mono);
            mono = at;

            // Taken out before it runs, because the work may itself schedule or cancel entries in
            // this queue.
            auto node = queue->extract(queue->begin());
            std::shared_ptr<Entry> entry = std::move(node.mapped());
            entry->queued = false;
            if (entry->state && entry->state->cancelled)
                continue;
            // A repeating timer is never marked finished, since its handle must still be able to
            // stop it.
            if (entry->state && !entry->repeats)
                entry->state->finished = true;
            entry->fn();
            if (entry->repeats && !entry->state->cancelled) {
                // Counting from the planned time keeps the period even: an interval of 2 first due
                // at 2 continues at 4 and 6, even if the work advanced the clock.
                enqueue(entry, at + entry->interval);
            } else {
                entry->fn = nullptr;
            }
        }
        // Covers the rest of the span once nothing more is due: advancing by 10 from 0 with the
        // last work at 7 moves both clocks on by 3.
        if (limit > mono) {
            wall = wall.adding(limit - mono);
            mono = limit;
        }
    }
};

SimMainLoop::SimMainLoop(Date wallStart) : core_(std::make_shared<Core>()) {
    core_->wall = wallStart;
}

SimMainLoop::~SimMainLoop() {
    // Pending work is dropped with the core; captures whose destructors cancel handles or post more find
    // the loop already gone.
    auto core = std::move(core_);
}

void SimMainLoop::post(std::function<void()> work) {
    if (!core_ || !work)
        return;
    // The owner's posts take their place in the order at once; other threads' posts wait for
    // takeInbox().
    if (std::this_thread::get_id() == core_->owner) {
        core_->enqueuePost(std::move(work));
        return;
    }
    {
        std::lock_guard lock(core_->inboxMutex);
        core_->inbox.push_back(std::move(work));
    }
    core_->inboxChanged.notify_all();
}

WorkItem SimMainLoop::postAfter(double seconds, std::function<void()> work) {
    if (!core_)
        return {};
    auto entry = std::make_shared<Entry>();
    entry->fn = std::move(work);
    // A zero or negative delay is due now but still queued, so the work does not run inside this
    // call.
    return core_->schedule(std::move(entry), core_->mono + std::max(0.0, seconds));
}

// The unnamed last argument has no effect here; timers fire exactly at their deadline.
Timer SimMainLoop::scheduleTimer(double interval, bool repeats, std::function<void()> fire, double) {
    if (!core_)
        return {};
    auto entry = std::make_shared<Entry>();
    entry->fn = std::move(fire);
    entry->repeats = repeats;
    entry->interval = repeats ? std::max(minRepeatInterval, interval) : std::max(0.0, interval);
    return core_->schedule(std::move(entry), core_->mono + entry->interval);
}

Timer SimMainLoop::scheduleTimerAt(Date date, std::function<void()> fire) {
    if (!core_)
        return {};
    auto entry = std::make_shared<Entry>();
    entry->fn = std::move(fire);
    entry->wall = true;
    // Queued by date, so stepping the wall clock brings the timer nearer or pushes it away.
    return core_->schedule(std::move(entry), date.sinceReference());
}

// The post must be made before the token is cancelled: once the count reaches zero, the loop no
// longer waits for it.
CancelToken SimMainLoop::expectPost() {
    if (!core_)
        return {};
    {
        std::lock_guard lock(core_->inboxMutex);
        ++core_->expectedPosts;
    }
    return CancelToken([weakCore = std::weak_ptr<Core>(core_)] {
        auto core = weakCore.lock();
        if (!core)
            return;
        {
            std::lock_guard lock(core->inboxMutex);
            --core->expectedPosts;
        }
        core->inboxChanged.notify_all();
    });
}

Date SimMainLoop::now() const {
    return core_->wall;
}

double SimMainLoop::uptime() const {
    return core_->mono;
}

void SimMainLoop::advance(double seconds) {
    core_->runUntil(core_->mono + std::max(0.0, seconds));
}

void SimMainLoop::runUntilIdle() {
    // With the limit at the present, this runs everything due now, including what that work posts,
    // and leaves the clocks where they are.
    core_->runUntil(core_->mono);
}

void SimMainLoop::stepWallClock(double seconds) {
    // No queue needs reordering, since next() measures dates against the current wall time: after
    // a step of 45, a timer 60 seconds away is due in 15.
    core_->wall = core_->wall.adding(seconds);
}

void SimMainLoop::setWallClock(Date date) {
    core_->wall = date;
}

std::size_t SimMainLoop::pendingCount() const {
    std::lock_guard lock(core_->inboxMutex);
    return core_->monoQueue.size() + core_->wallQueue.size() + core_->inbox.size();
}

std::optional<double> SimMainLoop::nextDueIn() const {
    {
        std::lock_guard lock(core_->inboxMutex);
        // Posts in the inbox will be queued at the current time, so they count as due now.
        if (!core_->inbox.empty())
            return 0.0;
    }
    auto due = core_->next(std::numeric_limits<double>::infinity());
    if (!due)
        return std::nullopt;
    return due->first - core_->mono;
}

bool SimMainLoop::waitForPosted(std::chrono::milliseconds timeout) {
    std::unique_lock lock(core_->inboxMutex);
    // Only waits, in real time; the posted work runs at the next advance() or runUntilIdle().
    return core_->inboxChanged.wait_for(lock, timeout, [&] { return !core_->inbox.empty(); });
}

}  // namespace tarvello
