// Video frames in memory uploaded into GL textures that GTK's GL renderer draws as they are. GTK makes a
// new texture for every frame otherwise, and software GL allocates and clears each one (8 MB at 1080p):
// here a few textures per frame size are kept and written again once GTK has let go of them.
#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/gtk/GObjectHandles.h"
#include "platform/Player.h"

namespace tarvello {

class GstGdkGl;

class GlFrameUploads {
  public:
    // Made on the main thread from the display's GL; none, with the reason, when the display has no GL or
    // its GL cannot take BGRA pixels (GLES).
    static std::shared_ptr<GlFrameUploads> make(GdkDisplay* display, std::string& error);
    ~GlFrameUploads();
    GlFrameUploads(const GlFrameUploads&) = delete;
    GlFrameUploads& operator=(const GlFrameUploads&) = delete;

    // The frame's pixels in a GL texture of the display's share group; none for a frame without pixels or
    // in another format than BGRx. Main thread.
    GObjectRef<GdkTexture> upload(const VideoFrame& frame);
    // Textures made so far (reused ones count once).
    std::size_t texturesMade() const { return made_; }

    // The textures GTK has let go of (defined in the source).
    struct Pool;

  private:
    explicit GlFrameUploads(std::shared_ptr<const GstGdkGl> gl);

    std::shared_ptr<const GstGdkGl> gl_;
    std::shared_ptr<Pool> pool_;
    std::size_t made_ = 0;
};

}  // namespace tarvello
