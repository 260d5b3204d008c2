// The main loop on a GLib main context (the one GTK runs on unless another is given).
#pragma once

#include <functional>
#include <memory>

#include "base/MainLoop.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace tarvello {

class GlibMainLoop : public MainLoop {
  public:
    // Runs on `context`, or on the default main context when none is given.
    explicit GlibMainLoop(GMainContext* context = nullptr);
    // Posted work not yet run is dropped. Armed timers stay with their handles.
    ~GlibMainLoop() override;
    GlibMainLoop(const GlibMainLoop&) = delete;
    GlibMainLoop& operator=(const GlibMainLoop&) = delete;

    void post(std::function<void()> work) override;
    WorkItem postAfter(double seconds, std::function<void()> work) override;
    Timer scheduleTimer(double interval, bool repeats, std::function<void()> fire,
                        double tolerance = 0) override;
    Timer scheduleTimerAt(Date date, std::function<void()> fire) override;

    Date now() const override;
    // Monotonic seconds since the process started (first reading when the program was loaded).
    double uptime() const override;

    // Runs the context until quit().
    void run();
    void quit();
    // Runs the context for `seconds` of monotonic time.
    void runFor(double seconds);
    // Runs the context until `done` holds or `timeoutSeconds` pass; gives `done()`.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

    GMainContext* context() const { return context_; }

  private:
    struct Posted;
    GMainContext* context_;
    std::shared_ptr<Posted> posted_;
    GMainLoop* running_ = nullptr;
};

}  // namespace tarvello
