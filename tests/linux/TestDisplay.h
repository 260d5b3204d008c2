// GTK on a private desktop session for the drawing tests: started once per test process, GTK initialised
// on it. Tests fail with the missing package's name rather than skip.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XvfbSession.h"
#include "linux/gtk/GObjectHandles.h"
#include "sim/TempFiles.h"

namespace tarvello::testing {

class TestDisplay {
  public:
    // Empty when GTK runs on the private display; otherwise what went wrong.
    static const std::string& start() { return display().error_; }
    // The session GTK runs on once start() was called; none before. GTK opens one display per process,
    // so the window tests of the shell work on this session when the drawing tests came first.
    static XvfbSession* startedSession() { return started() ? &display().session_ : nullptr; }

  private:
    static TestDisplay& display() {
        static TestDisplay display;
        started() = true;
        return display;
    }
    static bool& started() {
        static bool value = false;
        return value;
    }

    TestDisplay() {
        if (!session_.error().empty()) {
            error_ = session_.error();
            return;
        }
        for (const auto& [name, value] : session_.environment()) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ::setenv("GTK_A11Y", "none", 1);
        if (!gtk_init_check())
            error_ = "GTK could not open the private display";
    }

    TempFiles folder_;
    XvfbSession session_{folder_.root()};
    std::string error_;
};

// Counts the frames a realized window's frame clock has painted.
class PaintCounter {
  public:
    explicit PaintCounter(GtkWidget* window) : clock_(gtk_widget_get_frame_clock(window)) {
        if (clock_) {
            handler_ = g_signal_connect_swapped(
                clock_, "after-paint", G_CALLBACK(+[](std::uint64_t* count) { ++*count; }), count_.get());
        }
    }
    ~PaintCounter() {
        if (clock_ && handler_)
            g_signal_handler_disconnect(clock_, handler_);
    }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    bool valid() const { return clock_ != nullptr; }
    std::uint64_t count() const { return *count_; }

  private:
    GdkFrameClock* clock_;
    gulong handler_ = 0;
    std::unique_ptr<std::uint64_t> count_ = std::make_unique<std::uint64_t>(0);
};

// A pixel of a downloaded picture, 8 bits a channel.
struct Pixel {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};

// A rendered picture in memory (cairo's ARGB32: B, G, R, A bytes).
class Picture {
  public:
    explicit Picture(GdkTexture* texture)
        : width_(gdk_texture_get_width(texture)), height_(gdk_texture_get_height(texture)) {
        bytes_.resize(static_cast<std::size_t>(width_) * height_ * 4);
        gdk_texture_download(texture, bytes_.data(), static_cast<gsize>(width_) * 4);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    Pixel at(int x, int y) const {
        const std::uint8_t* p = &bytes_[(static_cast<std::size_t>(y) * width_ + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> bytes_;
};

inline bool near(const Pixel& pixel, const Pixel& expected, int tolerance = 3) {
    return std::abs(pixel.red - expected.red) <= tolerance &&
           std::abs(pixel.green - expected.green) <= tolerance &&
           std::abs(pixel.blue - expected.blue) <= tolerance;
}

inline std::string describe(const Pixel& p) {
    return "(" + std::to_string(p.red) + ", " + std::to_string(p.green) + ", " + std::to_string(p.blue) +
           ", " + std::to_string(p.alpha) + ")";
}

// The widget as it is drawn now, rendered by its window's renderer; nothing while it has no drawing (a
// widget between a change and its next frame may have none).
inline std::optional<Picture> drawingOf(GtkWidget* widget) {
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    const double width = gtk_widget_get_width(widget);
    const double height = gtk_widget_get_height(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return std::nullopt;
    graphene_rect_t all;
    graphene_rect_init(&all, 0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture =
        gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &all);
    std::optional<Picture> picture(std::in_place, texture);
    g_object_unref(texture);
    gsk_render_node_unref(node);
    return picture;
}

// The same for a widget that has been drawn (fails the test by throwing when it has no drawing).
inline Picture screenshotOf(GtkWidget* widget) {
    return drawingOf(widget).value();
}

// A picture file of one colour (0xAARRGGBB) and that size.
inline std::filesystem::path solidPng(const std::filesystem::path& path, int width, int height,
                                      std::uint32_t argb) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, argb);
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size() * 4);
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_B8G8R8A8, bytes, width * 4);
    g_bytes_unref(bytes);
    gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    return path;
}

}  // namespace tarvello::testing
