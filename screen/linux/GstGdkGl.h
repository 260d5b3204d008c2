// GTK's GL lent to GStreamer, so that video frames stay GL textures from the colour converter to the
// screen: a GL context of the GDK display, wrapped for GStreamer, and a GStreamer GL display on the same
// native display (X11 with GLX or EGL, Wayland with EGL). The GL elements of a pipeline that is given both
// make their own contexts in the share group GTK draws from, so GTK can draw their textures as they are.
#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <string>

#include "linux/gtk/GObjectHandles.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstContext GstContext;
typedef struct _GstGLDisplay GstGLDisplay;
typedef struct _GstGLContext GstGLContext;

namespace tarvello {

class GstGdkGl {
  public:
    // Made on the main thread from the display's GL; none, with the reason, when the display has no GL
    // that GStreamer can share.
    static std::shared_ptr<const GstGdkGl> make(GdkDisplay* display, std::string& error);
    ~GstGdkGl();
    GstGdkGl(const GstGdkGl&) = delete;
    GstGdkGl& operator=(const GstGdkGl&) = delete;

    // Gives the GL display and GTK's context to an element (a bin passes them to what it holds and will
    // hold). Any thread.
    void provideTo(GstElement* element) const;
    // Answers an element's need-context message for the GL display or the application's context; false
    // for any other message. Any thread.
    bool answer(GstMessage* needContext) const;

    // The GDK context the textures are made for (it shares them with GTK's renderer).
    GdkGLContext* gdkContext() const { return gdkContext_.get(); }
    // The GL implementation's name for its renderer, and whether it draws on the CPU (Mesa's llvmpipe
    // and the like), where converting on the GPU only moves the work to a slower CPU path.
    const std::string& renderer() const { return renderer_; }
    bool rendersInSoftware() const;
    // GStreamer's wrapper of the GDK context: its function table calls GL while that context is current.
    GstGLContext* wrapped() const { return wrapped_; }

  private:
    GstGdkGl() = default;

    GObjectRef<GdkGLContext> gdkContext_;
    std::string renderer_;
    GstGLDisplay* glDisplay_ = nullptr;
    GstGLContext* wrapped_ = nullptr;
    GstContext* displayContext_ = nullptr;
    GstContext* appContext_ = nullptr;
};

// Where the players find GTK's GL: made on first use from the default display, on the main thread. Until
// a display is open there is none (and the next ask tries again); when it cannot be made, renders in
// software (unless that is allowed), or GL failed in a pipeline, frames are converted in memory from then
// on.
class GstVideoGl {
  public:
    explicit GstVideoGl(bool softwareAllowed) : softwareAllowed_(softwareAllowed) {}

    std::shared_ptr<const GstGdkGl> sharing();
    // GL failed at run time: no pipeline made from now on uses it.
    void disable(const std::string& reason);

  private:
    bool softwareAllowed_;
    std::shared_ptr<const GstGdkGl> sharing_;
    bool settled_ = false;  // made, or known not to work
};

}  // namespace tarvello
