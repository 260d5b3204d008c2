#include "linux/GlFrameUploads.h"

#include <gst/gl/gl.h>
#include <gst/gl/gstglfuncs.h>
#include <gst/gst.h>

#include "linux/GstGdkGl.h"

namespace tarvello {
namespace {

// GL's names, as GStreamer's function table takes them.
constexpr GLenum kTexture2D = 0x0DE1;
constexpr GLenum kRgba8 = 0x8058;
constexpr GLenum kBgra = 0x80E1;
constexpr GLenum kUnsignedByte = 0x1401;
constexpr GLenum kUnpackRowLength = 0x0CF2;
constexpr GLenum kUnpackAlignment = 0x0CF5;
constexpr GLenum kMinFilter = 0x2801;
constexpr GLenum kMagFilter = 0x2800;
constexpr GLenum kLinear = 0x2601;
constexpr GLenum kWrapS = 0x2802;
constexpr GLenum kWrapT = 0x2803;
constexpr GLenum kClampToEdge = 0x812F;

}  // namespace

// The textures GTK no longer holds, by size. Textures GTK still holds come back here when it lets go,
// or are deleted when the uploads are gone by then.
struct GlFrameUploads::Pool {
    struct Free {
        GLuint id;
        int width;
        int height;
    };
    std::vector<Free> free;
};

namespace {

// What a texture lent to GTK needs to come back: the pool (weakly: it may be gone by then) and the GL to
// delete the texture in when it is.
struct Lent {
    std::weak_ptr<GlFrameUploads::Pool> pool;
    std::shared_ptr<const GstGdkGl> gl;
    GLuint id;
    int width;
    int height;
};

// Makes the context current for its lifetime, then gives back whatever GTK had current (a texture can be
// let go of in the middle of GTK's own drawing).
class CurrentContext {
  public:
    explicit CurrentContext(GdkGLContext* context)
        : previous_(GObjectRef<GdkGLContext>::share(gdk_gl_context_get_current())) {
        gdk_gl_context_make_current(context);
    }
    ~CurrentContext() {
        if (previous_)
            gdk_gl_context_make_current(previous_.get());
        else
            gdk_gl_context_clear_current();
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

  private:
    GObjectRef<GdkGLContext> previous_;
};

void deleteTexture(const GstGdkGl& gl, GLuint id) {
    CurrentContext current(gl.gdkContext());
    gl.wrapped()->gl_vtable->DeleteTextures(1, &id);
}

// Pooled textures beyond these are deleted when they come back: two or three are in use at a time.
constexpr std::size_t kKeptFree = 3;

}  // namespace

std::shared_ptr<GlFrameUploads> GlFrameUploads::make(GdkDisplay* display, std::string& error) {
    // GStreamer's GL wraps the context, also in a window that shows no video yet.
    static const bool initialised = gst_init_check(nullptr, nullptr, nullptr);
    if (!initialised) {
        error = "GStreamer could not be initialised";
        return nullptr;
    }
    auto gl = GstGdkGl::make(display, error);
    if (!gl)
        return nullptr;
    if (gdk_gl_context_get_use_es(gl->gdkContext())) {
        error = "GLES takes no BGRA pixels";
        return nullptr;
    }
    return std::shared_ptr<GlFrameUploads>(new GlFrameUploads(std::move(gl)));
}

GlFrameUploads::GlFrameUploads(std::shared_ptr<const GstGdkGl> gl)
    : gl_(std::move(gl)), pool_(std::make_shared<Pool>()) {}

GlFrameUploads::~GlFrameUploads() {
    for (const Pool::Free& texture : pool_->free)
        deleteTexture(*gl_, texture.id);
}

GObjectRef<GdkTexture> GlFrameUploads::upload(const VideoFrame& frame) {
    if (!frame.pixels || frame.format != VideoFrame::Format::bgrx || frame.width <= 0 || frame.height <= 0 ||
        frame.stride < frame.width * 4 || frame.stride % 4 != 0)
        return {};
    const GstGLFuncs& gl = *gl_->wrapped()->gl_vtable;
    CurrentContext current(gl_->gdkContext());
    GLuint id = 0;
    for (auto it = pool_->free.begin(); it != pool_->free.end(); ++it) {
        if (it->width == frame.width && it->height == frame.height) {
            id = it->id;
            pool_->free.erase(it);
            break;
        }
    }
    const bool fresh = id == 0;
    if (fresh) {
        gl.GenTextures(1, &id);
        ++made_;
    }
    gl.BindTexture(kTexture2D, id);
    gl.PixelStorei(kUnpackAlignment, 4);
    gl.PixelStorei(kUnpackRowLength, frame.stride / 4);
    if (fresh) {
        gl.TexParameteri(kTexture2D, kMinFilter, kLinear);
        gl.TexParameteri(kTexture2D, kMagFilter, kLinear);
        gl.TexParameteri(kTexture2D, kWrapS, kClampToEdge);
        gl.TexParameteri(kTexture2D, kWrapT, kClampToEdge);
        gl.TexImage2D(kTexture2D, 0, kRgba8, frame.width, frame.height, 0, kBgra, kUnsignedByte,
                      frame.pixels.get());
    } else {
        gl.TexSubImage2D(kTexture2D, 0, 0, 0, frame.width, frame.height, kBgra, kUnsignedByte,
                         frame.pixels.get());
    }
    gl.PixelStorei(kUnpackRowLength, 0);
    gl.BindTexture(kTexture2D, 0);
    // The renderer's context reads it next.
    gl.Flush();

    auto* lent = new Lent{pool_, gl_, id, frame.width, frame.height};
    GdkTexture* texture = gdk_gl_texture_new(
        gl_->gdkContext(), id, frame.width, frame.height,
        [](gpointer data) {
            std::unique_ptr<Lent> back(static_cast<Lent*>(data));
            auto pool = back->pool.lock();
            if (pool && pool->free.size() < kKeptFree)
                pool->free.push_back({back->id, back->width, back->height});
            else
                deleteTexture(*back->gl, back->id);
        },
        lent);
    return GObjectRef<GdkTexture>::adopt(texture);
}

}  // namespace tarvello
