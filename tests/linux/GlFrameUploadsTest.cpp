#include <gtest/gtest.h>

#include "TestDisplay.h"
#include "linux/GlFrameUploads.h"

namespace tarvello {
namespace {

using testing::near;
using testing::Picture;
using testing::Pixel;

// A BGRx frame of 4 x 2 pixels, its top row `top` and its bottom row `bottom`, each row padded to `stride`
// bytes with bytes that must not show.
VideoFrame frameOf(Pixel top, Pixel bottom, int stride) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>();
    for (const Pixel& row : {top, bottom}) {
        for (int x = 0; x < 4; ++x)
            pixels->insert(pixels->end(),
                           {static_cast<std::uint8_t>(row.blue), static_cast<std::uint8_t>(row.green),
                            static_cast<std::uint8_t>(row.red), 255});
        pixels->insert(pixels->end(), static_cast<std::size_t>(stride - 16), 0x7f);
    }
    return VideoFrame{.format = VideoFrame::Format::bgrx,
                      .width = 4,
                      .height = 2,
                      .stride = stride,
                      .pixels = std::shared_ptr<const std::uint8_t>(pixels, pixels->data())};
}

// GTK's GL renderer on the display (Mesa's software GL under Xvfb), as the output window draws.
struct GlFrameUploadsTest : ::testing::Test {
    GdkSurface* surface = nullptr;
    GObjectRef<GskRenderer> renderer;
    std::shared_ptr<GlFrameUploads> uploads;

    void SetUp() override {
        ASSERT_EQ(testing::TestDisplay::start(), "");
        surface = gdk_surface_new_toplevel(gdk_display_get_default());
        renderer = GObjectRef<GskRenderer>::adopt(gsk_renderer_new_for_surface(surface));
        ASSERT_TRUE(renderer);
        if (g_strcmp0(G_OBJECT_TYPE_NAME(renderer.get()), "GskGLRenderer") != 0)
            GTEST_SKIP() << "GTK draws with " << G_OBJECT_TYPE_NAME(renderer.get()) << " on this display";
        std::string reason;
        uploads = GlFrameUploads::make(gdk_display_get_default(), reason);
        ASSERT_TRUE(uploads) << reason;
    }
    // As a widget ends: its window's renderer first, then the textures. (Mesa frees a texture deleted under
    // a renderer that still samples it at that renderer's next draw, so a renderer that ended without one
    // would keep it.)
    void TearDown() override {
        if (renderer)
            gsk_renderer_unrealize(renderer.get());
        renderer = {};
        uploads.reset();
        if (surface) {
            gdk_surface_destroy(surface);
            g_object_unref(surface);
        }
    }

    // The texture drawn over 40 x 20 pixels.
    Picture draw(GdkTexture* texture) {
        graphene_rect_t all;
        graphene_rect_init(&all, 0, 0, 40, 20);
        GskRenderNode* node = gsk_texture_node_new(texture, &all);
        GdkTexture* drawn = gsk_renderer_render_texture(renderer.get(), node, &all);
        gsk_render_node_unref(node);
        Picture picture(drawn);
        g_object_unref(drawn);
        return picture;
    }
};

TEST_F(GlFrameUploadsTest, FramesDrawAsDecodedAndReuseTheTexturesGtkLetGoOf) {
    const Pixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    // Each frame after the first of its size is written into the texture the one before it gave back.
    struct Case {
        Pixel top, bottom;
        int stride;
    };
    for (const Case& c : {Case{red, blue, 16}, Case{green, white, 16}, Case{blue, red, 24}}) {
        auto texture = uploads->upload(frameOf(c.top, c.bottom, c.stride));
        ASSERT_TRUE(texture);
        Picture picture = draw(texture.get());
        EXPECT_TRUE(near(picture.at(20, 4), c.top)) << testing::describe(picture.at(20, 4));
        EXPECT_TRUE(near(picture.at(20, 15), c.bottom)) << testing::describe(picture.at(20, 15));
        EXPECT_TRUE(near(picture.at(38, 4), c.top)) << "the row's padding shows";
    }
    EXPECT_EQ(uploads->texturesMade(), 1u);

    // A texture GTK still holds is never written: the next frame gets one of its own.
    auto held = uploads->upload(frameOf(red, red, 16));
    auto next = uploads->upload(frameOf(green, green, 16));
    ASSERT_TRUE(held && next);
    EXPECT_TRUE(near(draw(held.get()).at(20, 10), red));
    EXPECT_TRUE(near(draw(next.get()).at(20, 10), green));
    EXPECT_EQ(uploads->texturesMade(), 2u);
}

TEST_F(GlFrameUploadsTest, LeavesFramesItCannotTakeToMemoryTextures) {
    VideoFrame rgba = frameOf({255, 0, 0}, {255, 0, 0}, 16);
    rgba.format = VideoFrame::Format::rgba;
    VideoFrame empty = frameOf({255, 0, 0}, {255, 0, 0}, 16);
    empty.pixels = nullptr;
    VideoFrame narrowStride = frameOf({255, 0, 0}, {255, 0, 0}, 16);
    narrowStride.stride = 12;
    for (const VideoFrame& frame : {rgba, empty, narrowStride})
        EXPECT_FALSE(uploads->upload(frame));
    EXPECT_EQ(uploads->texturesMade(), 0u);
}

}  // namespace
}  // namespace tarvello
