// Support for the GStreamer integration tests and the cut benchmark: a main loop on the GLib default
// context, and media files generated once with the encoders that ship with the distribution.
#pragma once

#include <glib.h>
#include <gst/gst.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/MainLoop.h"

namespace tarvello::testing {

// The Debian package that holds a GStreamer element or program the tests and benchmarks use.
inline std::string_view debianPackageOf(std::string_view name) {
    struct Entry {
        std::string_view name;
        std::string_view package;
    };
    static constexpr Entry entries[] = {
        {"gst-launch-1.0", "gstreamer1.0-tools"},
        {"leaks", "libgstreamer1.0-0"},
        {"playbin", "gstreamer1.0-plugins-base"},
        {"appsink", "gstreamer1.0-plugins-base"},
        {"subparse", "gstreamer1.0-plugins-base"},
        {"videotestsrc", "gstreamer1.0-plugins-base"},
        {"audiotestsrc", "gstreamer1.0-plugins-base"},
        {"textoverlay", "gstreamer1.0-x"},
        {"videoflip", "gstreamer1.0-plugins-good"},
        {"mp4mux", "gstreamer1.0-plugins-good"},
        {"openh264enc", "gstreamer1.0-plugins-bad"},
        {"h264parse", "gstreamer1.0-plugins-bad"},
        {"mpegtsmux", "gstreamer1.0-plugins-bad"},
        {"hlssink", "gstreamer1.0-plugins-bad"},
        {"avenc_aac", "gstreamer1.0-libav"},
        {"avdec_h264", "gstreamer1.0-libav"},
        {"glupload", "gstreamer1.0-gl"},
        {"glcolorconvert", "gstreamer1.0-gl"},
    };
    for (const auto& entry : entries) {
        if (entry.name == name)
            return entry.package;
    }
    return "unknown package";
}

// What is missing of the named GStreamer elements (and tracers) and programs, each with the Debian
// package to install; empty when everything is there. Tests fail with this text rather than skip.
inline std::string missingGstParts(std::initializer_list<const char*> features,
                                   std::initializer_list<const char*> programs = {}) {
    gst_init_check(nullptr, nullptr, nullptr);
    std::string missing;
    auto add = [&](const char* name, const char* kind) {
        missing += std::string(missing.empty() ? "" : "; ") + "missing GStreamer " + kind + " " + name +
                   " (install the Debian package " + std::string(debianPackageOf(name)) + ")";
    };
    for (const char* feature : features) {
        if (GstPluginFeature* found = gst_registry_lookup_feature(gst_registry_get(), feature))
            gst_object_unref(found);
        else
            add(feature, "element");
    }
    for (const char* program : programs) {
        gchar* path = g_find_program_in_path(program);
        if (!path)
            add(program, "program");
        g_free(path);
    }
    return missing;
}

// Takes an element out of GStreamer's registry, as if its package were not installed, and puts it back
// when it goes.
class HiddenGstElement {
  public:
    explicit HiddenGstElement(const char* name) {
        gst_init_check(nullptr, nullptr, nullptr);
        feature_ = gst_registry_lookup_feature(gst_registry_get(), name);
        if (feature_)
            gst_registry_remove_feature(gst_registry_get(), feature_);
    }
    ~HiddenGstElement() {
        if (feature_) {
            gst_registry_add_feature(gst_registry_get(), feature_);
            gst_object_unref(feature_);
        }
    }
    HiddenGstElement(const HiddenGstElement&) = delete;
    HiddenGstElement& operator=(const HiddenGstElement&) = delete;

  private:
    GstPluginFeature* feature_ = nullptr;
};

// What makeClip needs.
inline std::string missingClipTools() {
    return missingGstParts(
        {"videotestsrc", "audiotestsrc", "openh264enc", "h264parse", "mp4mux", "avenc_aac"},
        {"gst-launch-1.0"});
}

// The main loop on the GLib default context, driven by runUntil().
class LocalGlibLoop final : public MainLoop {
  public:
    void post(std::function<void()> work) override {
        // An idle source, never g_main_context_invoke: that runs the work at once on the calling thread
        // when it can acquire the context.
        auto* heap = new std::function<void()>(std::move(work));
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }
    WorkItem postAfter(double seconds, std::function<void()> work) override {
        return scheduleTimer(seconds, false, std::move(work));
    }
    Timer scheduleTimer(double interval, bool repeats, std::function<void()> fire, double = 0) override {
        auto state = std::make_shared<CancelState>();
        struct Source {
            std::shared_ptr<CancelState> state;
            std::function<void()> fire;
            bool repeats;
        };
        auto* source = new Source{state, std::move(fire), repeats};
        guint id = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(interval * 1000),
            [](gpointer data) -> gboolean {
                auto* source = static_cast<Source*>(data);
                if (source->state->cancelled)
                    return G_SOURCE_REMOVE;
                if (!source->repeats)
                    source->state->finished = true;
                auto keep = source->state;
                source->fire();
                return source->repeats && !keep->cancelled ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            },
            source, [](gpointer data) { delete static_cast<Source*>(data); });
        state->onCancel = [id] {
            if (GSource* found = g_main_context_find_source_by_id(nullptr, id))
                g_source_destroy(found);
        };
        return Timer(state);
    }
    Timer scheduleTimerAt(Date, std::function<void()>) override { return {}; }
    Date now() const override { return Date{}; }
    double uptime() const override { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

    // Runs the loop until `done` holds or `timeout` seconds pass. True when `done` held.
    bool runUntil(const std::function<bool()>& done, double timeout = 10.0) {
        double deadline = uptime() + timeout;
        while (!done()) {
            if (uptime() > deadline)
                return false;
            if (!g_main_context_iteration(nullptr, FALSE))
                g_usleep(500);
        }
        return true;
    }
    void runFor(double seconds) {
        double until = uptime() + seconds;
        runUntil([&] { return uptime() >= until; }, seconds + 1);
    }
};

inline bool runCommand(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Generates a short H.264 clip once; `extra` goes between the source and the encoder.
inline bool makeClip(const std::filesystem::path& file, int frames, int width, int height, bool withAudio,
                     const std::string& extra = "", const std::string& pattern = "smpte", int fps = 30) {
    if (std::filesystem::exists(file))
        return true;
    // A private name until complete: test processes running side by side may generate the same file.
    auto partial = file.string() + "." + std::to_string(::getpid()) + ".part";
    std::string command = "gst-launch-1.0 -q -e videotestsrc pattern=" + pattern +
                          " num-buffers=" + std::to_string(frames) +
                          " ! video/x-raw,format=I420,width=" + std::to_string(width) +
                          ",height=" + std::to_string(height) + ",framerate=" + std::to_string(fps) +
                          "/1 ! " + extra + " openh264enc bitrate=" + std::to_string(width * height * 4) +
                          " ! h264parse ! mp4mux name=mux ! filesink location='" + partial + "'";
    if (withAudio) {
        command += " audiotestsrc wave=sine num-buffers=" + std::to_string(frames * 48000 / fps / 1024) +
                   " samplesperbuffer=1024 ! audio/x-raw,rate=48000 ! avenc_aac ! mux.";
    }
    if (!runCommand(command))
        return false;
    std::filesystem::rename(partial, file);
    return true;
}

// Marks the first video track of an MP4 file as turned a quarter (the track header's display matrix),
// the way cameras record portrait video.
inline bool markRotated90(const std::filesystem::path& file) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    auto at = data.find("tkhd");
    if (at == std::string::npos || data[at + 4] != 0)
        return false;  // version 0 header expected
    // type(4) version/flags(4) created(4) modified(4) track(4) reserved(4) duration(4) reserved(8)
    // layer(2) group(2) volume(2) reserved(2), then the 3x3 matrix of 32-bit big-endian values.
    const std::uint32_t matrix[9] = {0, 0x00010000, 0, 0xFFFF0000, 0, 0, 0, 0, 0x40000000};
    std::string bytes;
    for (auto value : matrix) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    stream.clear();
    stream.seekp(static_cast<std::streamoff>(at + 44));
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(stream);
}

}  // namespace tarvello::testing

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

namespace tarvello::testing {

// A tiny static file server on loopback (GET only, one connection at a time, closes after each reply):
// enough for a player fetching a playlist and its segments.
class LoopbackFileServer {
  public:
    explicit LoopbackFileServer(std::filesystem::path root) : root_(std::move(root)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackFileServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

  private:
    void serve() {
        while (!stopping_) {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            auto received = ::recv(client, buffer, sizeof buffer - 1, 0);
            std::string request(buffer, received > 0 ? static_cast<std::size_t>(received) : 0);
            std::istringstream line(request);
            std::string method, target;
            line >> method >> target;
            auto name = std::filesystem::path(target).filename();
            std::ifstream file(root_ / name, std::ios::binary);
            std::string reply;
            if (method == "GET" && !name.empty() && file) {
                std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                std::string type =
                    name.extension() == ".m3u8" ? "application/vnd.apple.mpegurl" : "video/mp2t";
                reply = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                        "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body;
            } else {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            }
            std::size_t sent = 0;
            while (sent < reply.size()) {
                auto written = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (written <= 0)
                    break;
                sent += static_cast<std::size_t>(written);
            }
            ::close(client);
        }
    }

    std::filesystem::path root_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tarvello::testing
