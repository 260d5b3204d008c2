#include "linux/GlibMainLoop.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <utility>

namespace tarvello {

namespace {

// The monotonic reading when the program was loaded: uptime() counts from here.
const gint64 processStartMicros = g_get_monotonic_time();

// Wall-clock timers wake at least this often to notice clock steps and sleep.
constexpr gint64 wallRecheckMicros = 10 * G_USEC_PER_SEC;
// A repeating timer with no interval would keep the loop busy.
constexpr gint64 minRepeatMicros = 1000;
// Wall-clock due times are kept below this (some 146,000 years after 1970), so that no date from outside,
// however far off, overflows the conversion or the arithmetic on it: such a timer simply never comes due.
constexpr gint64 latestWallMicros = G_MAXINT64 / 2;

gint64 toMicros(double seconds) {
    if (!(seconds > 0))
        return 0;
    return static_cast<gint64>(std::llround(std::min(seconds, 1e9) * G_USEC_PER_SEC));
}

// Real-time microseconds of `date`, clamped to [0, latestWallMicros]; a date that is no number never comes
// due.
gint64 wallMicros(Date date) {
    double micros = date.unixTime() * static_cast<double>(G_USEC_PER_SEC);
    if (std::isnan(micros))
        return latestWallMicros;
    return static_cast<gint64>(std::clamp(micros, 0.0, static_cast<double>(latestWallMicros)));
}

// Work must not throw into GLib's C frames; an error is printed and the loop goes on.
void runGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        std::cerr << "Main loop work failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Main loop work failed with an error of unknown type" << std::endl;
    }
}

struct TimerData {
    std::function<void()> fire;
    std::shared_ptr<CancelState> state;
    GSource* source = nullptr;  // not owned: the source owns this
    bool repeats = false;
    bool wall = false;
    gint64 interval = 0;  // µs
    gint64 deadline = 0;  // monotonic µs
    gint64 wallDue = 0;   // real-time µs
};

gboolean dispatchTimer(GSource*, GSourceFunc callback, gpointer data) {
    return callback(data);
}

GSourceFuncs timerFuncs = {nullptr, nullptr, dispatchTimer, nullptr, nullptr, nullptr};

void armWallCheck(TimerData& timer) {
    gint64 remaining = std::max<gint64>(0, timer.wallDue - g_get_real_time());
    g_source_set_ready_time(timer.source, g_get_monotonic_time() + std::min(remaining, wallRecheckMicros));
}

gboolean fireTimer(gpointer data) {
    auto& timer = *static_cast<TimerData*>(data);
    if (timer.state->cancelled)
        return G_SOURCE_REMOVE;
    if (timer.wall && g_get_real_time() < timer.wallDue) {
        armWallCheck(timer);
        return G_SOURCE_CONTINUE;
    }
    if (timer.repeats) {
        // Keep the cadence; after a stall, start again from now rather than firing a burst.
        gint64 now = g_get_monotonic_time();
        timer.deadline += timer.interval;
        if (timer.deadline <= now)
            timer.deadline = now + timer.interval;
        g_source_set_ready_time(timer.source, timer.deadline);
    } else {
        timer.state->finished = true;
    }
    // GLib holds the callback data through the dispatch, so the work may cancel its own timer.
    runGuarded(timer.fire);
    return timer.repeats && !timer.state->cancelled ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Keeps a reference to a source for its handle, releasing it with the handle's state.
struct SourceRef {
    GSource* source;
    explicit SourceRef(GSource* source) : source(g_source_ref(source)) {}
    SourceRef(const SourceRef&) = delete;
    SourceRef& operator=(const SourceRef&) = delete;
    ~SourceRef() { g_source_unref(source); }
};

CancelToken attachTimer(GMainContext* context, std::unique_ptr<TimerData> timer, const char* name) {
    auto state = std::make_shared<CancelState>();
    timer->state = state;
    GSource* source = g_source_new(&timerFuncs, sizeof(GSource));
    g_source_set_name(source, name);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    timer->source = source;
    if (timer->wall) {
        armWallCheck(*timer);
    } else {
        g_source_set_ready_time(source, timer->deadline);
    }
    g_source_set_callback(source, fireTimer, timer.release(),
                          [](gpointer data) { delete static_cast<TimerData*>(data); });
    auto ref = std::make_shared<SourceRef>(source);
    state->onCancel = [ref] {
        if (!g_source_is_destroyed(ref->source))
            g_source_destroy(ref->source);
    };
    g_source_attach(source, context);
    g_source_unref(source);
    return CancelToken(std::move(state));
}

}  // namespace

// Work posted from any thread, run in order by one idle source at a time.
struct GlibMainLoop::Posted {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool scheduled = false;
    bool closed = false;

    static gboolean drain(gpointer data) {
        auto& self = **static_cast<std::shared_ptr<Posted>*>(data);
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(self.mutex);
            batch.swap(self.queue);
            self.scheduled = false;
        }
        // Only what was queued before this turn: work posting work lets other sources run in between.
        for (auto& work : batch) {
            if (self.isClosed())
                break;
            runGuarded(work);
        }
        return G_SOURCE_REMOVE;
    }

    bool isClosed() {
        std::lock_guard lock(mutex);
        return closed;
    }
};

GlibMainLoop::GlibMainLoop(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())),
      posted_(std::make_shared<Posted>()) {}

GlibMainLoop::~GlibMainLoop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(posted_->mutex);
        posted_->closed = true;
        dropped.swap(posted_->queue);
    }
    g_main_context_unref(context_);
}

void GlibMainLoop::post(std::function<void()> work) {
    if (!work)
        return;
    {
        std::lock_guard lock(posted_->mutex);
        if (posted_->closed)
            return;
        posted_->queue.push_back(std::move(work));
        if (posted_->scheduled)
            return;
        posted_->scheduled = true;
    }
    GSource* source = g_idle_source_new();
    g_source_set_name(source, "tarvello posted work");
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, Posted::drain, new std::shared_ptr<Posted>(posted_),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Posted>*>(data); });
    g_source_attach(source, context_);
    g_source_unref(source);
}

WorkItem GlibMainLoop::postAfter(double seconds, std::function<void()> work) {
    auto timer = std::make_unique<TimerData>();
    timer->fire = std::move(work);
    timer->deadline = g_get_monotonic_time() + toMicros(seconds);
    return attachTimer(context_, std::move(timer), "tarvello delayed work");
}

Timer GlibMainLoop::scheduleTimer(double interval, bool repeats, std::function<void()> fire, double) {
    auto timer = std::make_unique<TimerData>();
    timer->fire = std::move(fire);
    timer->repeats = repeats;
    timer->interval = repeats ? std::max(minRepeatMicros, toMicros(interval)) : toMicros(interval);
    timer->deadline = g_get_monotonic_time() + timer->interval;
    return attachTimer(context_, std::move(timer), "tarvello timer");
}

Timer GlibMainLoop::scheduleTimerAt(Date date, std::function<void()> fire) {
    auto timer = std::make_unique<TimerData>();
    timer->fire = std::move(fire);
    timer->wall = true;
    timer->wallDue = wallMicros(date);
    return attachTimer(context_, std::move(timer), "tarvello wall-clock timer");
}

Date GlibMainLoop::now() const {
    return Date::fromUnix(static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC);
}

double GlibMainLoop::uptime() const {
    return static_cast<double>(g_get_monotonic_time() - processStartMicros) / G_USEC_PER_SEC;
}

void GlibMainLoop::run() {
    GMainLoop* loop = g_main_loop_new(context_, FALSE);
    GMainLoop* outer = std::exchange(running_, loop);
    g_main_loop_run(loop);
    running_ = outer;
    g_main_loop_unref(loop);
}

void GlibMainLoop::quit() {
    if (running_)
        g_main_loop_quit(running_);
}

void GlibMainLoop::runFor(double seconds) {
    auto stop = postAfter(seconds, [this] { quit(); });
    run();
}

bool GlibMainLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    double deadline = uptime() + timeoutSeconds;
    // Wakes the blocking iteration at the deadline when nothing else is due.
    auto wake = postAfter(timeoutSeconds, [] {});
    while (!done() && uptime() < deadline)
        g_main_context_iteration(context_, TRUE);
    return done();
}

}  // namespace tarvello
