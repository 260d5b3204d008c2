/*
 * Draws small scene trees through GTK's snapshot and render nodes, then checks sampled pixels or
 * the kinds of node that came out. The fixture starts the test display and makes a surface and a
 * renderer picked by the test parameter, so each test body runs once per renderer. Its render()
 * lays a tree over opaque black, turns the snapshot into a render node, has the renderer make a
 * texture of it and hands that back as a Picture. It needs the renderer that SetUp made, and
 * TearDown takes renderer and surface down in that order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "GstTestSupport.h"
#include "TestDisplay.h"
#include "linux/GdkImageSource.h"
#include "linux/GstPlayer.h"
#include "linux/SceneSnapshot.h"
#include "linux/VideoTextures.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

using testing::near;
using testing::Picture;
using testing::Pixel;

const Pixel red{255, 0, 0};
const Pixel blue{0, 0, 255};
const Pixel white{255, 255, 255};
const Pixel black{0, 0, 0};

// Children are placed relative to the frame's origin and painted in list order, later ones over
// earlier ones.
Node group(Rect frame, std::vector<Node> children) {
    return Node{"", GroupNode{.frame = frame, .children = std::move(children)}};
}
Node fill(Rect rect, Color color) {
    return Node{"", ColorNode{rect, color}};
}

// Draws trees with the renderer GTK picks on the display (GL on Mesa under Xvfb) and with the software one.
struct SceneSnapshotTest : ::testing::TestWithParam<const char*> {
    PangoTextMeasurer text;
    // Owned by the fixture through a plain pointer, so TearDown has to release it by hand.
    GdkSurface* surface = nullptr;
    GObjectRef<GskRenderer> renderer;

    void SetUp() override {
        // start() answers with an error text, and an empty one means the display is up. On a
        // failure here the pointers below stay null, which TearDown allows for.
        ASSERT_EQ(testing::TestDisplay::start(), "");
        surface = gdk_surface_new_toplevel(gdk_display_get_default());
        renderer = GObjectRef<GskRenderer>::adopt(std::string(GetParam()) == "cairo"
                                                      ? gsk_cairo_renderer_new()
                                                      : gsk_renderer_new_for_surface(surface));
        ASSERT_TRUE(renderer);
        // gsk_renderer_new_for_surface returns a renderer that is already realized, while the
        // cairo one has to be realized before it can render.
        if (std::string(GetParam()) == "cairo") {
            ASSERT_TRUE(gsk_renderer_realize(renderer.get(), surface, nullptr));
        }
    }
    void TearDown() override {
        // GSK wants a renderer unrealized before its last reference goes, and it must let go of
        // the surface before that is destroyed.
        if (renderer)
            gsk_renderer_unrealize(renderer.get());
        renderer = {};
        if (surface)
            gdk_surface_destroy(surface);
        // Destroying the surface only ends its window; the reference from its creation still has
        // to be dropped.
        if (surface)
            g_object_unref(surface);
    }

    Picture render(const Node& root, Size size, double time = 0,
                   std::function<GdkTexture*(const Player&)> video = {}) {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        // Opaque black under the whole picture, so a place the tree leaves unpainted reads as
        // black. It also means the snapshot is never empty and yields a node.
        const GdkRGBA background = {0, 0, 0, 1};
        graphene_rect_t all;
        graphene_rect_init(&all, 0, 0, static_cast<float>(size.width), static_cast<float>(size.height));
        gtk_snapshot_append_color(snapshot, &background, &all);
        appendNode(snapshot, root, SnapshotSources{text, std::move(video), time});
        // This call consumes the snapshot; only the node is left to release.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        // Passing the full area as viewport keeps picture coordinates equal to scene coordinates.
        // Without it the texture would take the bounds of the node, which content reaching outside
        // the area could shift.
        GdkTexture* texture = gsk_renderer_render_texture(renderer.get(), node, &all);
        gsk_render_node_unref(node);
        Picture picture(texture);
        g_object_unref(texture);
        return picture;
    }
};

// A macro, so that a failure names the line of the check. The picture argument is evaluated again
// for the message when the check fails, so a render() call written in it then draws twice. An
// expected value with commas in braces needs parentheses of its own, as with Pixel{64, 0, 128}
// below.
#define EXPECT_PIXEL(picture, x, y, expected)       \
    EXPECT_TRUE(near((picture).at(x, y), expected)) \
        << "at " << x << ", " << y << ": " << describe((picture).at(x, y))

TEST_P(SceneSnapshotTest, FillsGroupsTransformsAndClips) {
    // A fill inside a moved group.
    auto filled = render(group({10, 10, 80, 80}, {fill({0, 0, 40, 80}, {1, 0, 0, 1})}), {100, 100});
    // The group's origin moves the fill to x 10 to 50 and y 10 to 90. So x 30 is in it, x 5 is
    // left of the group, and x 70 is inside the group but beyond the fill.
    EXPECT_PIXEL(filled, 30, 50, red);
    EXPECT_PIXEL(filled, 5, 50, black);
    EXPECT_PIXEL(filled, 70, 50, black);

    // Turned a quarter clockwise about its centre: the red left half comes to the top.
    Node canvas = group({0, 50, 200, 100},
                        {fill({0, 0, 100, 100}, {1, 0, 0, 1}), fill({100, 0, 100, 100}, {0, 0, 1, 1})});
    // The centre is (100, 100), so the 200 x 100 group comes to cover x 50 to 150 and y 0 to 200.
    // The point (20, 100), inside it before the turn, is then outside.
    canvas.group()->rotation = 90;
    auto turned = render(canvas, {200, 200});
    EXPECT_PIXEL(turned, 100, 30, red);
    EXPECT_PIXEL(turned, 100, 170, blue);
    EXPECT_PIXEL(turned, 20, 100, black);

    // A capsule clips its corners round; the middle of its ends stays inside.
    Node capsule = group({0, 0, 200, 100}, {fill({0, 0, 200, 100}, {1, 1, 1, 1})});
    capsule.group()->clip = Clip{ClipShape::capsule};
    auto clipped = render(capsule, {200, 100});
    // The ends are half circles of radius 50. From the centre (50, 50), the point (3, 3) is about
    // 66 away and cut off, while (5, 50) is 45 away and stays.
    EXPECT_PIXEL(clipped, 3, 3, black);
    EXPECT_PIXEL(clipped, 196, 96, black);
    EXPECT_PIXEL(clipped, 5, 50, white);
    EXPECT_PIXEL(clipped, 100, 2, white);

    // A colour multiply keeps only the channels of its colour.
    Node tinted = group({0, 0, 100, 100}, {fill({0, 0, 100, 100}, {1, 1, 1, 1})});
    tinted.group()->colorMultiply = Color{0, 0, 1, 1};
    EXPECT_PIXEL(render(tinted, {100, 100}), 50, 50, blue);
}

TEST_P(SceneSnapshotTest, AHalfwayDissolveMixesBothSlots) {
    // The outgoing slot fades out while the incoming one fades in, both over 2 s from time 10.
    Node outgoing = group({0, 0, 100, 100}, {fill({0, 0, 100, 100}, {1, 0, 0, 1})});
    // The value is where the fade ends; Running adds the animation, the value it starts from and
    // its start time. At time 11 this slot is halfway from 1 to 0.
    outgoing.group()->opacity.value = 0;
    outgoing.group()->opacity.running = Animatable::Running{Animation::linear(2), 1, 10};
    Node incoming = group({0, 0, 100, 100}, {fill({0, 0, 100, 100}, {0, 0, 1, 1})});
    incoming.group()->opacity.value = 1;
    incoming.group()->opacity.running = Animatable::Running{Animation::linear(2), 0, 10};
    Node surface = group({0, 0, 100, 100}, {outgoing, incoming});

    // Red at half over black, then blue at half over that.
    EXPECT_PIXEL(render(surface, {100, 100}, 11), 50, 50, (Pixel{64, 0, 128}));
    // At the start the incoming slot is still fully clear. At 12.5, half a second past the end,
    // both slots rest at their final values.
    EXPECT_PIXEL(render(surface, {100, 100}, 10), 50, 50, red);
    EXPECT_PIXEL(render(surface, {100, 100}, 12.5), 50, 50, blue);
}

TEST_P(SceneSnapshotTest, PicturesAndVideoFramesLandInTheirPlace) {
    TempFiles folder;
    testing::LocalGlibLoop loop;
    auto images = makeGdkImageSource(loop);
    // A file that does not exist gives no image at all, rather than one whose texture never comes.
    EXPECT_FALSE(images->image(folder.root() / "missing.png"));
    auto wide = images->image(testing::solidPng(folder.root() / "wide.png", 200, 100, 0xff0000ff));  // blue
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), 200);
    // The width is asked for before the loop runs, but the texture may arrive only through the
    // loop, so the drawing below has to wait for it.
    ASSERT_TRUE(loop.runUntil([&] { return dynamic_cast<const GdkTextureImage&>(*wide).texture(); }));

    // Fitted into a square: bars above and below.
    auto fitted = render(
        Node{"", ImageNode{.rect = {0, 0, 100, 100}, .mode = ContentMode::fit, .image = wide}}, {100, 100});
    // At half size the 200 x 100 picture is 100 x 50 and covers y 25 to 75, the full width
    // included.
    EXPECT_PIXEL(fitted, 50, 10, black);
    EXPECT_PIXEL(fitted, 50, 90, black);
    EXPECT_PIXEL(fitted, 50, 50, blue);
    EXPECT_PIXEL(fitted, 2, 50, blue);

    // A filled picture covers its rect and no more.
    auto filled = render(
        Node{"", ImageNode{.rect = {20, 20, 60, 60}, .mode = ContentMode::fill, .image = wide}}, {100, 100});
    // To cover 60 x 60 the picture is scaled to 120 x 60. Centred, it would reach from x -10 to
    // 110, so (10, 50) stays black only because the overhang is cut.
    EXPECT_PIXEL(filled, 22, 50, blue);
    EXPECT_PIXEL(filled, 10, 50, black);

    // A decoded frame in BGRx, shown as a texture that shares its pixels: red, 4 x 2 pixels.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>();
    // BGRx stores blue, green, red and an unused byte, so these four bytes are one red pixel.
    // Eight of them make two rows of 16 bytes, which is the stride.
    for (int i = 0; i < 8; ++i)
        pixels->insert(pixels->end(), {0, 0, 255, 255});
    // The pixel pointer shares ownership of the vector but points at its bytes, so the buffer
    // lives as long as the last holder of the pointer.
    VideoFrame frame{.format = VideoFrame::Format::bgrx,
                     .width = 4,
                     .height = 2,
                     .stride = 16,
                     .pixels = std::shared_ptr<const std::uint8_t>(pixels, pixels->data())};
    auto texture = textureOfFrame(frame);
    ASSERT_TRUE(texture);
    pixels.reset();  // the texture keeps them
    GstPlayerFactory players(loop, GstPlayerOptions{.mediaRoot = folder.root(), .audioSink = "fake"});
    // The player is given nothing to play: the picture comes from the callback passed to render().
    Node video{"", VideoNode{.rect = {0, 0, 100, 100},
                             .gravity = VideoGravity::aspectFit,
                             .player = players.makePlayer()}};
    auto shown = render(video, {100, 100}, 0, [&](const Player&) { return texture.get(); });
    EXPECT_PIXEL(shown, 50, 10, black) << "the bars of a wide frame";
    EXPECT_PIXEL(shown, 50, 50, red);
    auto none = render(video, {100, 100}, 0, [](const Player&) -> GdkTexture* { return nullptr; });
    EXPECT_PIXEL(none, 50, 50, black) << "black before the first frame";
}

// The first opacity node in the tree, depth first; none without one.
GskRenderNode* firstOpacity(GskRenderNode* node) {
    if (gsk_render_node_get_node_type(node) == GSK_OPACITY_NODE)
        return node;
    // The search goes down through containers only; an opacity node under a clip or a transform is
    // not found. The result is borrowed from the tree and ends with it.
    if (gsk_render_node_get_node_type(node) == GSK_CONTAINER_NODE) {
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
            if (GskRenderNode* found = firstOpacity(gsk_container_node_get_child(node, i)))
                return found;
        }
    }
    return nullptr;
}

TEST_P(SceneSnapshotTest, VideoFramesCoverTheirBlackAndFadeWithoutALayerWhenNothingShowsBesideThem) {
    testing::LocalGlibLoop loop;
    TempFiles folder;
    GstPlayerFactory players(loop, GstPlayerOptions{.mediaRoot = folder.root(), .audioSink = "fake"});
    auto player = players.makePlayer();
    // A red frame twice as wide as high.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>();
    for (int i = 0; i < 8; ++i)
        pixels->insert(pixels->end(), {0, 0, 255, 255});
    auto texture =
        textureOfFrame(VideoFrame{.format = VideoFrame::Format::bgrx,
                                  .width = 4,
                                  .height = 2,
                                  .stride = 16,
                                  .pixels = std::shared_ptr<const std::uint8_t>(pixels, pixels->data())});
    ASSERT_TRUE(texture);
    struct Case {
        const char* what;
        Rect rect;
        VideoGravity gravity;
        bool hasFrame;
        GskRenderNodeType faded;  // what the opacity applies to
    };
    // The frame is 2:1. In a 100 x 50 rect it covers everything, so the texture stands alone;
    // filling a square it needs a clip; fitted into a square it needs black beside it, hence a
    // container. A single drawn thing can take the opacity directly, whereas overlapping children
    // have to be combined first.
    const Case cases[] = {
        {"a frame that fits its rect exactly",
         {0, 0, 100, 50},
         VideoGravity::aspectFit,
         true,
         GSK_TEXTURE_NODE},
        {"a frame cut to fill its rect", {0, 0, 100, 100}, VideoGravity::aspectFill, true, GSK_CLIP_NODE},
        {"a frame with bars", {0, 0, 100, 100}, VideoGravity::aspectFit, true, GSK_CONTAINER_NODE},
        {"no frame yet", {0, 0, 100, 100}, VideoGravity::aspectFit, false, GSK_COLOR_NODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupNode faded{.frame = {0, 0, 100, 100}};
        // Below 1, so that there is a fade for the tree to carry as an opacity node.
        faded.opacity = 0.5;
        faded.children.push_back(Node{"", VideoNode{.rect = c.rect, .gravity = c.gravity, .player = player}});
        const Node root{"", std::move(faded)};
        auto video = [&](const Player&) { return c.hasFrame ? texture.get() : nullptr; };
        GtkSnapshot* snapshot = gtk_snapshot_new();
        appendNode(snapshot, root, SnapshotSources{text, video, 0});
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        // A snapshot in which nothing was drawn gives a null node, and no background is added
        // here.
        ASSERT_TRUE(node);
        GskRenderNode* opacity = firstOpacity(node);
        ASSERT_TRUE(opacity);
        // Read before the unref below, as both the opacity node and its child belong to the tree.
        EXPECT_EQ(gsk_render_node_get_node_type(gsk_opacity_node_get_child(opacity)), c.faded);
        gsk_render_node_unref(node);
    }

    // The bars stay black over what lies behind the video.
    GroupNode behind{.frame = {0, 0, 100, 100}};
    // White behind the video tells painted bars from bars left open, which the black background of
    // render() would hide.
    behind.children.push_back(fill({0, 0, 100, 100}, Color{1, 1, 1, 1}));
    behind.children.push_back(
        Node{"", VideoNode{.rect = {0, 0, 100, 100}, .gravity = VideoGravity::aspectFit, .player = player}});
    auto shown =
        render(Node{"", std::move(behind)}, {100, 100}, 0, [&](const Player&) { return texture.get(); });
    EXPECT_PIXEL(shown, 50, 10, black);
    EXPECT_PIXEL(shown, 50, 50, red);
}

TEST_P(SceneSnapshotTest, TextIsDrawnInTheMeasuredRect) {
    const FontSpec font{.size = 40, .weight = FontWeight::bold};
    const Size size = text.measure("Hello", font);
    EXPECT_GT(size.width, 40);
    EXPECT_GT(size.height, 30);
    const Size twoLines = text.measure("Hello\nHello", font);
    // Two lines need not be exactly twice one line's height, so nearly a third of a line is
    // allowed either way.
    EXPECT_NEAR(twoLines.height, 2 * size.height, size.height * 0.3);
    // The limit is too narrow for three words on one line, so this holds only if the text wraps.
    EXPECT_LE(text.measure("Hello Hello Hello", font, size.width * 1.5).width, size.width * 1.5);

    auto drawn = render(Node{"", TextNode{.rect = {10, 10, size.width, size.height},
                                          .text = "Hello",
                                          .font = font,
                                          .color = {1, 1, 1, 1}}},
                        {300, 100});
    int lit = 0;
    int outside = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const bool inRect = x >= 10 && x < 10 + size.width && y >= 10 && y < 10 + size.height;
            // White text on black makes the red channel enough. Counting from above half
            // brightness leaves out the faint pixels of smoothed edges, which may spill over the
            // rect.
            if (drawn.at(x, y).red > 128)
                ++(inRect ? lit : outside);
        }
    }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(outside, 0);
}

TEST_P(SceneSnapshotTest, FrostedGlassBlursWhatLiesBehindItOnly) {
    // White left of x 100, black right of it; a pane of glass over the middle, moved like the overlay's
    // capsule inside groups of its own; a red square in front of the glass.
    Node glass = group({10, 10, 80, 60}, {Node{"", BackdropBlurNode{{0, 0, 80, 60}, 8}}});
    Node bar = group({50, 10, 100, 80}, {glass});
    Node root = group({0, 0, 200, 100},
                      {fill({0, 0, 100, 100}, {1, 1, 1, 1}), bar, fill({120, 40, 10, 10}, {1, 0, 0, 1})});
    auto picture = render(root, {200, 100});
    // The nested groups put the glass at x 60 to 140 and y 20 to 80. Both samples lie under it, 2
    // and 3 pixels from the edge at x 100.
    const Pixel blackSide = picture.at(102, 50);
    const Pixel whiteSide = picture.at(97, 50);
    EXPECT_GT(blackSide.red, 30) << "the edge is soft under the glass: " << describe(blackSide);
    EXPECT_LT(whiteSide.red, 225) << "on both sides: " << describe(whiteSide);
    EXPECT_PIXEL(picture, 98, 10, white);  // outside the glass the edge stays sharp
    EXPECT_PIXEL(picture, 101, 10, black);
    EXPECT_PIXEL(picture, 62, 50, white);  // farther from the edge than the blur reaches
    // Three pixels left of the red square, which comes after the glass in the tree. Had the blur
    // taken the square in, red would show here.
    const Pixel nearRed = picture.at(117, 45);
    EXPECT_LT(nearRed.red, 20) << "what is in front is not blurred into the glass: " << describe(nearRed);
    EXPECT_PIXEL(picture, 125, 45, red);
}

// Only "cairo" is compared with in SetUp; the other name leads to the renderer GTK chooses.
INSTANTIATE_TEST_SUITE_P(Renderers, SceneSnapshotTest, ::testing::Values("display", "cairo"));

}  // namespace
}  // namespace tarvello
