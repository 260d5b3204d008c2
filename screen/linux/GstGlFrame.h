// A decoded frame as a GL texture of GStreamer's, in the share group of GTK's GL. Made on the streaming
// thread once the converter has finished drawing it; while it lives, its buffer stays mapped and out of
// the decoder's pool, so a texture drawn from it is never written over.
#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "linux/GstGdkGl.h"

typedef struct _GstSample GstSample;

namespace tarvello {

class GstGlFrame {
  public:
    // None for a sample that is not one RGBA GL texture.
    static std::shared_ptr<const GstGlFrame> make(GstSample* sample, std::shared_ptr<const GstGdkGl> gl);
    ~GstGlFrame();
    GstGlFrame(const GstGlFrame&) = delete;
    GstGlFrame& operator=(const GstGlFrame&) = delete;

    unsigned texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }
    GdkGLContext* context() const { return gl_->gdkContext(); }

  private:
    struct Mapping;
    GstGlFrame() = default;

    std::shared_ptr<const GstGdkGl> gl_;
    std::unique_ptr<Mapping> mapping_;
    unsigned texture_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// The frame as a GDK texture that GTK draws without a copy; the frame lives until GDK lets the texture go.
GObjectRef<GdkTexture> textureOfGlFrame(const std::shared_ptr<const GstGlFrame>& frame);

}  // namespace tarvello
