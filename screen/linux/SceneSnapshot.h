// Draws a committed scene tree into a GtkSnapshot, each node one drawing call: groups as transform,
// opacity, clip and colour-matrix layers around their children, texts as Pango layouts, pictures and
// video frames as textures, arcs through cairo; frosted glass as what lies behind it, drawn again blurred.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "linux/PangoTextMeasurer.h"
#include "platform/Player.h"
#include "presentation/scene/SceneNode.h"

namespace tarvello {

struct SnapshotSources {
    const PangoTextMeasurer& text;
    // The texture of the player's latest frame; none shows black.
    std::function<GdkTexture*(const Player&)> videoTexture;
    // Uptime at which animated values are presented.
    double time = 0;
};

void appendNode(GtkSnapshot* snapshot, const Node& node, const SnapshotSources& sources);

}  // namespace tarvello
