#include "linux/GstGlFrame.h"

#include <gst/gl/gl.h>
#include <gst/gl/gstglfuncs.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace tarvello {

struct GstGlFrame::Mapping {
    GstVideoFrame frame{};
    GstSample* sample = nullptr;
    ~Mapping() {
        gst_video_frame_unmap(&frame);
        gst_sample_unref(sample);
    }
};

std::shared_ptr<const GstGlFrame> GstGlFrame::make(GstSample* sample, std::shared_ptr<const GstGdkGl> gl) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!gl || !buffer || !caps || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBA || gst_buffer_n_memory(buffer) != 1 ||
        !gst_is_gl_memory(gst_buffer_peek_memory(buffer, 0)))
        return nullptr;
    auto mapping = std::make_unique<Mapping>();
    // Mapped for GL: the texture holds the frame (an upload still pending happens now).
    if (!gst_video_frame_map(&mapping->frame, &info, buffer,
                             static_cast<GstMapFlags>(GST_MAP_READ | GST_MAP_GL)))
        return nullptr;
    mapping->sample = gst_sample_ref(sample);

    // The converter's GL commands may still be queued: wait here, off the main thread, until they are done,
    // as GTK draws with a context of its own that cannot wait on the converter's.
    auto* memory = reinterpret_cast<GstGLBaseMemory*>(gst_buffer_peek_memory(buffer, 0));
    if (GstGLSyncMeta* sync = gst_buffer_get_gl_sync_meta(buffer)) {
        gst_gl_sync_meta_wait_cpu(sync, memory->context);
    } else {
        gst_gl_context_thread_add(
            memory->context, [](GstGLContext* context, gpointer) { context->gl_vtable->Finish(); }, nullptr);
    }

    std::shared_ptr<GstGlFrame> frame(new GstGlFrame());
    frame->gl_ = std::move(gl);
    frame->texture_ = *static_cast<guint*>(mapping->frame.data[0]);
    frame->width_ = GST_VIDEO_INFO_WIDTH(&info);
    frame->height_ = GST_VIDEO_INFO_HEIGHT(&info);
    frame->mapping_ = std::move(mapping);
    return frame;
}

GstGlFrame::~GstGlFrame() = default;

GObjectRef<GdkTexture> textureOfGlFrame(const std::shared_ptr<const GstGlFrame>& frame) {
    if (!frame || frame->width() <= 0 || frame->height() <= 0)
        return {};
    auto* holder = new std::shared_ptr<const GstGlFrame>(frame);
    GdkTexture* texture = gdk_gl_texture_new(
        frame->context(), frame->texture(), frame->width(), frame->height(),
        [](gpointer data) { delete static_cast<std::shared_ptr<const GstGlFrame>*>(data); }, holder);
    return GObjectRef<GdkTexture>::adopt(texture);
}

}  // namespace tarvello
