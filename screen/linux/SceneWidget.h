// The scene on GTK: a widget that draws the scene's committed tree (SceneSnapshot.h) at the scene's size,
// again after every commit, on every frame of the frame clock while something animates, and whenever a
// player that a video node shows has a new frame.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "base/MainLoop.h"
#include "linux/PangoTextMeasurer.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

// A new widget (a floating reference, as every GTK constructor gives). The scene, the loop and the
// measurer must outlive it. Animated values are presented at the frame clock's time, which is the
// monotonic clock the loop's uptime counts. `firstVideoFrame`, when given, is called once, as the widget
// first draws a frame of a video.
GtkWidget* makeSceneWidget(Scene& scene, MainLoop& loop, const PangoTextMeasurer& text,
                           std::function<void()> firstVideoFrame = {});

}  // namespace tarvello
