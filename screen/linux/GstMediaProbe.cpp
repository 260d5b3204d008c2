/*
 * Finds a media file's duration in seconds with GStreamer's discoverer and gives it, or an error,
 * to a completion on the main loop. Each call makes a probe that is owned by the cancel state
 * inside the returned handle; the signal handler and the posted work refer to it weakly. Discovery
 * results and start failures take the same path: a post to the loop, then one delivery that stops
 * the discoverer and runs the completion, unless the handle is gone or cancelled by then.
 */
#include "linux/GstMediaProbe.h"

#include <glib.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <memory>
#include <string>
#include <utility>

namespace tarvello {

namespace {

// One probe: its discoverer until the answer is delivered or the probe is abandoned.
struct Probe {
    Probe(MainLoop& loop, std::function<void(Result<double>)> completion, std::weak_ptr<CancelState> handle)
        : loop(loop), completion(std::move(completion)), handle(std::move(handle)) {}
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() { release(); }

    MainLoop& loop;
    GstDiscoverer* discoverer = nullptr;
    std::function<void(Result<double>)> completion;
    // Weak, because the state's onCancel holds this probe: a strong pointer back would keep both
    // alive for good.
    std::weak_ptr<CancelState> handle;

    // May run again from cancelling, delivery and the destructor: the exchange leaves null, so
    // later calls return at once. The handler is disconnected before the stop, so stopping cannot
    // call back into the probe.
    void release() {
        if (discoverer == nullptr)
            return;
        GstDiscoverer* owned = std::exchange(discoverer, nullptr);
        g_signal_handlers_disconnect_matched(owned, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(&Probe::discovered), nullptr);
        gst_discoverer_stop(owned);
        g_object_unref(owned);
    }

    void deliver(Result<double> result) {
        auto state = handle.lock();
        if (!state || state->cancelled || !completion)
            return;
        release();
        state->finished = true;
        // Emptied before the call, so a second answer, such as a signal after a failed start,
        // finds no completion and is dropped.
        auto done = std::exchange(completion, nullptr);
        done(std::move(result));
    }

    static Result<double> resultOf(GstDiscovererInfo* info, const GError* error) {
        GstDiscovererResult outcome = gst_discoverer_info_get_result(info);
        if (outcome != GST_DISCOVERER_OK) {
            std::string reason = error != nullptr ? error->message : "discovery failed";
            if (outcome == GST_DISCOVERER_TIMEOUT)
                reason = "discovery timed out";
            return makeError(reason);
        }
        GstClockTime duration = gst_discoverer_info_get_duration(info);
        if (!GST_CLOCK_TIME_IS_VALID(duration))
            return makeError("the file states no duration");
        // Nanoseconds to seconds: 2500000000 becomes 2.5.
        return static_cast<double>(duration) / static_cast<double>(GST_SECOND);
    }

    // Runs inside the discoverer's signal emission: the answer waits for a later turn of the main loop, where
    // the discoverer may be stopped and released.
    static void discovered(GstDiscoverer*, GstDiscovererInfo* info, GError* error, gpointer data) {
        std::weak_ptr<Probe> weak = *static_cast<std::weak_ptr<Probe>*>(data);
        auto probe = weak.lock();
        if (!probe)
            return;
        // The result is worked out here, while the signal's info and error are still valid; only
        // the finished value travels to the later turn.
        probe->loop.post([weak, result = resultOf(info, error)]() mutable {
            if (auto probe = weak.lock())
                probe->deliver(std::move(result));
        });
    }
};

// Reports a failure to start through the loop, so the caller holds its handle before the
// completion runs.
void failLater(MainLoop& loop, const std::shared_ptr<Probe>& probe, std::string reason) {
    std::weak_ptr<Probe> weak = probe;
    loop.post([weak, reason = std::move(reason)] {
        if (auto probe = weak.lock())
            probe->deliver(makeError(reason));
    });
}

}  // namespace

GstMediaProbe::GstMediaProbe(MainLoop& loop, double timeoutSeconds)
    : loop_(loop), timeoutSeconds_(timeoutSeconds) {
    static const bool initialised = gst_init_check(nullptr, nullptr, nullptr);
    (void)initialised;
}

MediaProbeCall GstMediaProbe::probeDuration(const std::filesystem::path& file,
                                            std::function<void(Result<double>)> completion) {
    auto state = std::make_shared<CancelState>();
    auto probe = std::make_shared<Probe>(loop_, std::move(completion), state);
    // The handle owns the probe; abandoning it stops the discovery.
    state->onCancel = [probe] { probe->release(); };

    // Made absolute first, as GLib makes no URI from a relative path.
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        failLater(loop_, probe, "not a local file name: " + file.string());
        return MediaProbeCall(std::move(state));
    }
    GError* error = nullptr;
    // The discoverer takes its timeout in nanoseconds: 5.0 seconds becomes 5000000000.
    probe->discoverer = gst_discoverer_new(static_cast<GstClockTime>(timeoutSeconds_ * GST_SECOND), &error);
    if (probe->discoverer == nullptr) {
        failLater(loop_, probe, error != nullptr ? error->message : "no discoverer");
        g_clear_error(&error);
        g_free(uri);
        return MediaProbeCall(std::move(state));
    }
    // The handler gets its own heap-allocated weak pointer, which GLib deletes through the lambda
    // once the connection is gone.
    g_signal_connect_data(
        probe->discoverer, "discovered", G_CALLBACK(&Probe::discovered), new std::weak_ptr<Probe>(probe),
        [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Probe>*>(data); }, GConnectFlags(0));
    gst_discoverer_start(probe->discoverer);
    if (!gst_discoverer_discover_uri_async(probe->discoverer, uri))
        failLater(loop_, probe, "cannot start the discovery of " + file.string());
    g_free(uri);
    return MediaProbeCall(std::move(state));
}

}  // namespace tarvello
