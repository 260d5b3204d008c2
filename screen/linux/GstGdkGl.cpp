/*
 * Wraps a GDK GL context for GStreamer, so that pipeline elements and GTK can share textures, and
 * decides whether that path is used at all. GstGdkGl::make builds the wrapped context and packs
 * it, with its display, into two GstContexts; provideTo hands these to an element up front, while
 * answer gives them to one that asks by message. GstVideoGl makes that decision once, keeps the
 * result, and can only go from sharing to memory conversion afterwards.
 */
#include "linux/GstGdkGl.h"

#include <gst/gl/gl.h>
#include <gst/gl/gstglfuncs.h>
#include <gst/gst.h>

#include "base/Log.h"

// The native displays, last: their headers bring Xlib's macros along.
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#include <gst/gl/x11/gstgldisplay_x11.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#include <gst/gl/wayland/gstgldisplay_wayland.h>
#endif
#include <gst/gl/egl/gstgldisplay_egl.h>

namespace tarvello {
namespace {

// The context type under which GStreamer's GL elements ask for the application's own GL context.
constexpr const char* kAppContextType = "gst.gl.app_context";

// The GL elements of the texture path, with the Debian package that has them.
constexpr const char* kGlElements[] = {"glupload", "glcolorconvert"};
constexpr const char* kGlPackage = "gstreamer1.0-gl";

constexpr unsigned kGlRenderer = 0x1F01;  // glGetString's name for the renderer
// Names of renderers that draw on the CPU.
constexpr const char* kSoftwareRenderers[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer",
                                              "SwiftShader"};

struct NativeGl {
    GstGLDisplay* display = nullptr;
    GstGLPlatform platform = GST_GL_PLATFORM_NONE;
};

// GStreamer's view of the native display GDK draws on, and the GL platform GDK chose there.
NativeGl nativeGlOf(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        // GDK on X11 may use EGL or GLX. An EGL display is there only in the first case, and the
        // platform must match, as the current context's handle is looked up by it.
        if (gpointer egl = gdk_x11_display_get_egl_display(display)) {
            return {GST_GL_DISPLAY(gst_gl_display_egl_new_with_egl_display(egl)), GST_GL_PLATFORM_EGL};
        }
        return {GST_GL_DISPLAY(gst_gl_display_x11_new_with_display(gdk_x11_display_get_xdisplay(display))),
                GST_GL_PLATFORM_GLX};
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        return {GST_GL_DISPLAY(
                    gst_gl_display_wayland_new_with_display(gdk_wayland_display_get_wl_display(display))),
                GST_GL_PLATFORM_EGL};
    }
#endif
    // A null display tells make() that this kind of display is not supported.
    return {};
}

// Takes over the error and frees it, so the caller must not use it afterwards.
std::string messageOf(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

}  // namespace

std::shared_ptr<const GstGdkGl> GstGdkGl::make(GdkDisplay* display, std::string& error) {
    if (!display) {
        error = "no display";
        return nullptr;
    }
    std::shared_ptr<GstGdkGl> gl(new GstGdkGl());
    GError* gerror = nullptr;
    gl->gdkContext_ = GObjectRef<GdkGLContext>::adopt(gdk_display_create_gl_context(display, &gerror));
    if (!gl->gdkContext_ || !gdk_gl_context_realize(gl->gdkContext_.get(), &gerror)) {
        error = "the display has no GL: " + messageOf(gerror);
        return nullptr;
    }
    const NativeGl native = nativeGlOf(display);
    gl->glDisplay_ = native.display;
    if (!gl->glDisplay_) {
        error = "GStreamer cannot share GL on this kind of display";
        return nullptr;
    }
    // Describes the context GDK actually made: GLES first, then legacy desktop GL, otherwise the
    // core profile.
    const GstGLAPI api = gdk_gl_context_get_use_es(gl->gdkContext_.get())  ? GST_GL_API_GLES2
                         : gdk_gl_context_is_legacy(gl->gdkContext_.get()) ? GST_GL_API_OPENGL
                                                                           : GST_GL_API_OPENGL3;
    // The handle is read from whatever context is current on this thread, so GDK's has to be
    // current first.
    gdk_gl_context_make_current(gl->gdkContext_.get());
    const guintptr handle = gst_gl_context_get_current_gl_context(native.platform);
    if (handle)
        gl->wrapped_ = gst_gl_context_new_wrapped(gl->glDisplay_, handle, native.platform, api);
    // Stays false when there was no handle or no wrapper, in which case gerror is null and the
    // message below goes without a reason.
    bool filled = false;
    if (gl->wrapped_) {
        // The wrapped context learns its version and functions while GDK's context is current here.
        gst_gl_context_activate(gl->wrapped_, TRUE);
        filled = gst_gl_context_fill_info(gl->wrapped_, &gerror);
        if (filled && gl->wrapped_->gl_vtable->GetString) {
            if (const auto* name = gl->wrapped_->gl_vtable->GetString(kGlRenderer))
                gl->renderer_ = reinterpret_cast<const char*>(name);
        }
        gst_gl_context_activate(gl->wrapped_, FALSE);
    }
    // Comes before the failure return, so GDK's context is left current on neither path.
    gdk_gl_context_clear_current();
    if (!filled) {
        error = "GTK's GL context cannot be wrapped for GStreamer" +
                (gerror ? ": " + messageOf(gerror) : std::string());
        return nullptr;
    }

    gl->displayContext_ = gst_context_new(GST_GL_DISPLAY_CONTEXT_TYPE, TRUE);
    gst_context_set_gl_display(gl->displayContext_, gl->glDisplay_);
    gl->appContext_ = gst_context_new(kAppContextType, TRUE);
    // The structure takes its own reference to the wrapped context; the one in wrapped_ is still
    // released by the destructor.
    gst_structure_set(gst_context_writable_structure(gl->appContext_), "context", GST_TYPE_GL_CONTEXT,
                      gl->wrapped_, nullptr);
    return gl;
}

GstGdkGl::~GstGdkGl() {
    // make() drops a half-built object when it fails, so any of these can be null here.
    if (appContext_)
        gst_context_unref(appContext_);
    if (displayContext_)
        gst_context_unref(displayContext_);
    if (wrapped_)
        gst_object_unref(wrapped_);
    if (glDisplay_)
        gst_object_unref(glDisplay_);
}

bool GstGdkGl::rendersInSoftware() const {
    // Matches part of the name, since drivers add details: "llvmpipe (LLVM, 256 bits)" counts as
    // software. A name that could not be read matches nothing and passes as hardware.
    for (const char* software : kSoftwareRenderers) {
        if (renderer_.find(software) != std::string::npos)
            return true;
    }
    return false;
}

void GstGdkGl::provideTo(GstElement* element) const {
    gst_element_set_context(element, displayContext_);
    gst_element_set_context(element, appContext_);
}

bool GstGdkGl::answer(GstMessage* needContext) const {
    const gchar* type = nullptr;
    // Other messages, and requests for other context types, give false and are left to the caller.
    if (GST_MESSAGE_TYPE(needContext) != GST_MESSAGE_NEED_CONTEXT ||
        !gst_message_parse_context_type(needContext, &type) || !GST_IS_ELEMENT(GST_MESSAGE_SRC(needContext)))
        return false;
    GstElement* asking = GST_ELEMENT(GST_MESSAGE_SRC(needContext));
    if (g_strcmp0(type, GST_GL_DISPLAY_CONTEXT_TYPE) == 0) {
        gst_element_set_context(asking, displayContext_);
        return true;
    }
    if (g_strcmp0(type, kAppContextType) == 0) {
        gst_element_set_context(asking, appContext_);
        return true;
    }
    return false;
}

std::shared_ptr<const GstGdkGl> GstVideoGl::sharing() {
    if (settled_)
        return sharing_;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;  // not yet: GTK has not opened its display
    // Set before the checks, so a failure is as final as a success and the outcome is printed
    // once. The return above leaves it unset, so a call made before GTK has a display does not
    // rule out GL for good.
    settled_ = true;
    std::string missing;
    // Looks for each element before giving up, so the console line names them all: with both
    // absent, "glupload, glcolorconvert".
    for (const char* element : kGlElements) {
        if (GstElementFactory* factory = gst_element_factory_find(element))
            gst_object_unref(factory);
        else
            missing += std::string(missing.empty() ? "" : ", ") + element;
    }
    std::string error;
    if (!missing.empty())
        error = "missing GStreamer elements " + missing + " (Debian package " + kGlPackage + ")";
    else
        sharing_ = GstGdkGl::make(display, error);
    // The message takes the renderer's name before the reset drops the object that holds it.
    if (sharing_ && sharing_->rendersInSoftware() && !softwareAllowed_) {
        error = "GL renders in software (" + sharing_->renderer() + ")";
        sharing_.reset();
    }
    consoleLine(sharing_ ? "video frames: GL textures shared with GTK (" + sharing_->renderer() + ")"
                         : "video frames: converted in memory, " + error);
    return sharing_;
}

void GstVideoGl::disable(const std::string& reason) {
    // Already on memory conversion, so a repeated failure prints nothing more. If nothing was
    // settled yet, the lines below keep sharing() from trying GL later. Holders of an earlier
    // result keep their object alive through their own shared pointer.
    if (settled_ && !sharing_)
        return;
    settled_ = true;
    sharing_.reset();
    consoleLine("video frames: converted in memory from now on, GL failed: " + reason);
}

}  // namespace tarvello
