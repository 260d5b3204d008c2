// A scene drawn by GTK in a test: what it is made from, and a 960 x 540 window that shows it through the
// output view (the 1920 x 1080 stage at half size), its paints counted.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "GstTestSupport.h"
#include "TestDisplay.h"
#include "linux/GdkImageSource.h"
#include "linux/OutputViewWidget.h"
#include "linux/SceneWidget.h"
#include "sim/SimResources.h"

namespace tarvello::testing {

// The parts of a 1920 x 1080 scene with real text and images.
struct GtkSceneParts {
    LocalGlibLoop loop;
    PangoTextMeasurer text;
    std::unique_ptr<ImageSource> images = makeGdkImageSource(loop);
    SimResources resources;
    Scene scene{SceneServices{loop, text, *images, resources}, {1920, 1080}};
};

// Opened when made, destroyed with it.
class StageWindow {
  public:
    StageWindow(Scene& scene, LocalGlibLoop& loop, const PangoTextMeasurer& text) : loop_(loop) {
        window_ = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window_), 960, 540);
        output_ = makeOutputViewWidget(makeSceneWidget(scene, loop, text), ScreenOrientation::normal);
        gtk_window_set_child(GTK_WINDOW(window_), output_);
        gtk_window_present(GTK_WINDOW(window_));
        paints_ = std::make_unique<PaintCounter>(window_);
    }
    ~StageWindow() {
        paints_.reset();
        gtk_window_destroy(GTK_WINDOW(window_));
        loop_.runFor(0.1);
    }
    StageWindow(const StageWindow&) = delete;
    StageWindow& operator=(const StageWindow&) = delete;

    GtkWidget* output() const { return output_; }
    const PaintCounter& paints() const { return *paints_; }

    // True once `count` more frames were painted (the first frame of a new window counts).
    bool waitForPaints(std::uint64_t count = 1) {
        const auto painted = paints_->count();
        return paints_->valid() && loop_.runUntil([&] { return paints_->count() >= painted + count; }, 30);
    }

  private:
    LocalGlibLoop& loop_;
    GtkWidget* window_ = nullptr;
    GtkWidget* output_ = nullptr;
    std::unique_ptr<PaintCounter> paints_;
};

}  // namespace tarvello::testing
