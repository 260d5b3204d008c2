// The textures of the players' latest frames, for the scene widget: one per player, made again only when
// the player has a newer frame, and redraw requests for every new frame of a player some node shows.
// Players that no node draws are not watched; their sinks drop frames on their own, so they never stall.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "linux/GlFrameUploads.h"
#include "linux/gtk/GObjectHandles.h"
#include "platform/Player.h"

namespace tarvello {

// The frame's pixels as a texture that shares them (no copy); none for a frame without pixels.
GObjectRef<GdkTexture> textureOfFrame(const VideoFrame& frame);

class VideoTextures {
  public:
    // `redraw` is called on the main loop when a watched player has a new frame (or lost its frames).
    explicit VideoTextures(std::function<void()> redraw) : redraw_(std::move(redraw)) {}

    // The players the committed tree shows: watches the new ones, drops the rest with their textures.
    void showPlayers(const std::set<std::shared_ptr<Player>>& players);
    // The texture of the player's latest frame; none before its first frame or for a player of another kind.
    GdkTexture* texture(const Player& player);
    // Frames in memory go into these GL textures from now on (for a GL renderer); none: memory textures.
    void uploadInto(std::shared_ptr<GlFrameUploads> uploads) { uploads_ = std::move(uploads); }

  private:
    struct Entry {
        std::weak_ptr<Player> player;
        PlayerObservation frames;
        std::uint64_t sequence = 0;
        std::uint64_t itemSerial = 0;
        GObjectRef<GdkTexture> texture;
    };

    std::function<void()> redraw_;
    std::shared_ptr<GlFrameUploads> uploads_;
    std::map<std::uint64_t, Entry> entries_;
};

}  // namespace tarvello
