// The real canvas under Xvfb: the output view in its 960 x 540 starting window, drawing the views of the
// presentation with the GTK backend, checked by sampled pixels of the window's picture.
#include <gtest/gtest.h>

#include "../engine/SelectionHarness.h"
#include "GstTestSupport.h"
#include "TestDisplay.h"
#include "engine/AppState.h"
#include "linux/GdkImageSource.h"
#include "linux/GstPlayer.h"
#include "linux/OutputViewWidget.h"
#include "linux/SceneWidget.h"
#include "presentation/FeedErrorPage.h"
#include "presentation/ImagePlayer.h"
#include "presentation/PreviewInfoOverlay.h"
#include "presentation/scene/FolderResources.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

using testing::near;
using testing::Picture;
using testing::Pixel;

// Shows one thing at a time, as the presentation does.
class Showcase : public Component {
  public:
    enum class Item { image, video, overlay, errorPage };

    // The environment is kept by reference and must outlive this component, whereas the player is
    // shared.
    Showcase(const ViewEnvironment& env, std::string imagePath, std::shared_ptr<Player> player)
        : env_(env), imagePath_(std::move(imagePath)), player_(std::move(player)) {}

    // Only requests an update. The new item reaches the window with a later commit, which is what
    // screenshot() waits for.
    void show(Item item) {
        item_ = item;
        setNeedsUpdate();
    }

    // Only the nodes of the current item are returned, so switching items takes the former one off
    // the stage.
    std::vector<Node> body(BuildContext& ctx) override {
        switch (item_) {
            case Item::image: {
                auto& image =
                    ctx.child<ImagePlayer>("image", [&] { return std::make_unique<ImagePlayer>(env_); });
                image.setImageURL("file://" + imagePath_);
                return {ctx.mount(image, ctx.bounds())};
            }
            case Item::video:
                return {Node{"video", VideoNode{.rect = ctx.bounds(), .player = player_}}};
            case Item::overlay: {
                // Over a picture white on the left half, black on the right.
                auto& overlay = ctx.child<PreviewInfoOverlay>(
                    "overlay", [&] { return std::make_unique<PreviewInfoOverlay>(env_); });
                overlay.setData(InfoOverlayData{.slots = {.center = InfoOverlaySlot::text("Welcome")}});
                const Size size = ctx.size();
                // The white half comes first so that the overlay lies over it and has something to
                // blur. No node covers the right half, which shows the black of the stage.
                return {Node{"white", ColorNode{{0, 0, size.width / 2, size.height}, {1, 1, 1, 1}}},
                        ctx.mount(overlay, ctx.bounds())};
            }
            case Item::errorPage: {
                auto& page =
                    ctx.child<HLSFeedError>("error", [&] { return std::make_unique<HLSFeedError>(env_); });
                return {ctx.mount(page, ctx.bounds())};
            }
        }
        return {};
    }

  private:
    const ViewEnvironment& env_;
    std::string imagePath_;
    std::shared_ptr<Player> player_;
    // The image is the first item, so the first screenshot needs no call to show().
    Item item_ = Item::image;
};

// Members are destroyed in reverse order, and the declarations rely on it: the commit subscription
// goes before the scene, and the scene before the resources, images, text measurer and loop it was
// given.
struct OutputCanvasTest : ::testing::Test {
    TempFiles folder;
    testing::LocalGlibLoop loop;
    testing::PlaybackHarness playback;
    std::unique_ptr<AppState> state;
    Published<ConnectionStatus> connection{nullptr, ConnectionStatus::connected};
    std::unique_ptr<ViewEnvironment> env;
    PangoTextMeasurer text;
    std::unique_ptr<ImageSource> images = makeGdkImageSource(loop);
    FolderResources resources{TARVELLO_RESOURCES_DIR};
    std::unique_ptr<Scene> scene;
    GtkWidget* window = nullptr;
    std::unique_ptr<testing::PaintCounter> paints;
    int commits = 0;
    Subscription commitCount;

    void SetUp() override {
        ASSERT_EQ(testing::TestDisplay::start(), "");
        testing::Content content;
        content.image("i1", 10);
        state = playback.start(content);
        env = std::make_unique<ViewEnvironment>(*state, connection, "en_US");
        // The scene is 1920 x 1080 and the window 960 x 540, so a scene length is halved on
        // screen.
        scene = std::make_unique<Scene>(SceneServices{loop, text, *images, resources}, Size{1920, 1080});
        commitCount = scene->didCommit().subscribe([this] { ++commits; });
    }
    void TearDown() override {
        // The counter was made on the window and is dropped before the window is destroyed.
        paints.reset();
        // TearDown also runs when SetUp fails or the test stops before open(), and then there is
        // no window.
        if (window)
            gtk_window_destroy(GTK_WINDOW(window));
        // Lets the loop handle what the destroyed window left pending while the scene and its
        // services still exist.
        loop.runFor(0.1);
    }

    // Must run before screenshot(), which needs both the window and the paint counter.
    void open() {
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 960, 540);
        gtk_window_set_child(GTK_WINDOW(window), makeOutputViewWidget(makeSceneWidget(*scene, loop, text),
                                                                      ScreenOrientation::normal));
        gtk_window_present(GTK_WINDOW(window));
        paints = std::make_unique<testing::PaintCounter>(window);
        ASSERT_TRUE(paints->valid());
    }

    // Waits for the next commit of the scene and a frame painted after it, then renders the window's content.
    Picture screenshot() {
        // Only a commit after this point counts, so take the screenshot straight after the change.
        // If the loop ran in between, the commit could already be over and the wait would last its
        // full 30 seconds and fail.
        const int seen = commits;
        EXPECT_TRUE(loop.runUntil([&] { return commits > seen; }, 30)) << "no commit";
        const auto painted = paints->count();
        EXPECT_TRUE(loop.runUntil([&] { return paints->count() > painted; }, 30)) << "no frame painted";
        loop.runFor(0.2);
        // Renders the window's child rather than the window, so the coordinates start at the
        // content.
        return testing::screenshotOf(gtk_window_get_child(GTK_WINDOW(window)));
    }
};

// The texture of that size the widget draws now (a child of any depth); none without one.
GdkTexture* textureIn(GskRenderNode* node, int width, int height) {
    // Searches depth first and returns the first match as a borrowed pointer. Node kinds without a
    // case here end their branch, so a texture below one of them is not found.
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_TEXTURE_NODE: {
            GdkTexture* texture = gsk_texture_node_get_texture(node);
            return gdk_texture_get_width(texture) == width && gdk_texture_get_height(texture) == height
                       ? texture
                       : nullptr;
        }
        case GSK_CONTAINER_NODE:
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
                if (GdkTexture* found = textureIn(gsk_container_node_get_child(node, i), width, height))
                    return found;
            }
            return nullptr;
        // A transform changes the size on screen but not the texture's own pixels, so a 320 x 180
        // frame stretched over the window is still found as 320 x 180.
        case GSK_TRANSFORM_NODE:
            return textureIn(gsk_transform_node_get_child(node), width, height);
        case GSK_CLIP_NODE:
            return textureIn(gsk_clip_node_get_child(node), width, height);
        case GSK_ROUNDED_CLIP_NODE:
            return textureIn(gsk_rounded_clip_node_get_child(node), width, height);
        case GSK_OPACITY_NODE:
            return textureIn(gsk_opacity_node_get_child(node), width, height);
        default:
            return nullptr;
    }
}

// The widget keeps it alive while it shows it.
GdkTexture* textureOfSize(GtkWidget* widget, int width, int height) {
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    // A snapshot to which nothing was added gives no node at all.
    if (!node)
        return nullptr;
    GdkTexture* texture = textureIn(node, width, height);
    gsk_render_node_unref(node);
    return texture;
}

// Arguments with commas inside braces need their own parentheses, as in (Pixel{0, 0, 255}), or the
// preprocessor splits them. The macro ends in a stream, so callers can append a message with <<.
#define EXPECT_PIXEL(picture, x, y, expected, tolerance)       \
    EXPECT_TRUE(near((picture).at(x, y), expected, tolerance)) \
        << "at " << x << ", " << y << ": " << describe((picture).at(x, y))

TEST_F(OutputCanvasTest, ShowsAnImageAVideoFrameTheOverlayAndAnErrorPage) {
    ASSERT_EQ(testing::missingClipTools(), "");
    const auto clip = folder.root() / "red.mp4";
    ASSERT_TRUE(testing::makeClip(clip, 10, 320, 180, false, "", "red"));
    // A square blue picture: fitted to the stage, black at the sides.
    const auto picture = folder.root() / "square.png";
    testing::solidPng(picture, 100, 100, 0xff0000ff);
    GstPlayerFactory players(loop, GstPlayerOptions{.mediaRoot = folder.root(), .audioSink = "fake"});
    // The factory returns the general player type; the cast gives access to hasFirstFrame().
    auto player = std::dynamic_pointer_cast<GstPlayer>(
        players.makePlayer(PlayerItem{"file://" + clip.string(), std::nullopt, false}));
    ASSERT_TRUE(player);
    auto showcase = std::make_unique<Showcase>(*env, picture.string(), player);
    // The reference is taken before ownership moves to the scene, so that the item can still be
    // switched later.
    Showcase& shown = *showcase;
    open();
    scene->setRoot("root", std::move(showcase));

    // The stage is drawn at half size: the picture covers x 210 ... 750 of the 960 x 540 window.
    auto still = screenshot();
    ASSERT_EQ(still.width(), 960);
    EXPECT_PIXEL(still, 480, 270, (Pixel{0, 0, 255}), 3);
    EXPECT_PIXEL(still, 100, 270, (Pixel{0, 0, 0}), 3);

    // The video must have a frame before it is shown, or the screenshot could catch an empty
    // stage.
    ASSERT_TRUE(loop.runUntil([&] { return player->hasFirstFrame(); }, 30))
        << playerDiagnosticsText(player.get());
    shown.show(Showcase::Item::video);
    auto frame = screenshot();
    // Video coding and colour conversion shift the red a little, hence 40 here against 3 for the
    // PNG.
    EXPECT_PIXEL(frame, 480, 270, (Pixel{255, 0, 0}), 40);
    EXPECT_PIXEL(frame, 10, 10, (Pixel{255, 0, 0}), 40) << "a 16:9 frame fills the 16:9 stage";
    // Under another renderer the frame need not be a GL texture, so the check is skipped there.
    if (g_strcmp0(G_OBJECT_TYPE_NAME(gtk_native_get_renderer(GTK_NATIVE(window))), "GskGLRenderer") == 0) {
        // The search goes by the clip's own size, which tells the frame from other textures
        // whatever size it is drawn at.
        GdkTexture* drawn = textureOfSize(gtk_window_get_child(GTK_WINDOW(window)), 320, 180);
        EXPECT_TRUE(drawn && GDK_IS_GL_TEXTURE(drawn)) << "the frame is uploaded into a GL texture of GTK's";
    }

    // The glass capsule of a centred slot along the top (window y 30 to 68, x 424 to 536): the picture's
    // edge at x 480 is blurred through it and sharp elsewhere; the slot's text is light on it.
    shown.show(Showcase::Item::overlay);
    auto overlay = screenshot();
    // Counts light pixels in a box of 80 by 26 inside the capsule. Columns 476 to 484 are left out
    // because the picture's blurred edge at 480 runs through them.
    int textLit = 0;
    for (int y = 36; y < 62; ++y) {
        for (int x = 440; x < 520; ++x) {
            const Pixel p = overlay.at(x, y);
            textLit += p.red > 150 && p.green > 150 && p.blue > 150 && (x < 476 || x > 484);
        }
    }
    EXPECT_GT(textLit, 20);
    // Row 33 is inside the capsule but above the rows searched for text. The samples lie 4 pixels
    // right and 5 pixels left of the edge, close enough for the blur to mix both sides.
    const Pixel darkSide = overlay.at(484, 33);
    const Pixel lightSide = overlay.at(475, 33);
    EXPECT_GT(darkSide.red, 20) << "white blurred into the black side: " << describe(darkSide);
    EXPECT_LT(lightSide.red, 165) << "black blurred into the white side under the tint: "
                                  << describe(lightSide);
    // Even when blurred, the white side must stay the lighter one.
    EXPECT_GT(lightSide.red, darkSide.red);
    // Well below the capsule, 3 pixels either side of the edge must be pure white and pure black,
    // so the blur may not reach beyond the capsule.
    EXPECT_PIXEL(overlay, 477, 300, (Pixel{255, 255, 255}), 3);
    EXPECT_PIXEL(overlay, 483, 300, (Pixel{0, 0, 0}), 3);

    // The error page's colour over the whole page (the theme's, else the named fallback grey).
    shown.show(Showcase::Item::errorPage);
    auto error = screenshot();
    const Pixel page = error.at(20, 20);
    // The empty stage is black, so a red value above 40 shows that the page was drawn.
    EXPECT_GT(page.red, 40) << describe(page);
    // This point is 20 pixels in from the opposite corner, so equal colours show that the page
    // reaches across the whole window.
    EXPECT_TRUE(near(error.at(940, 520), page, 3)) << describe(error.at(940, 520));
}

}  // namespace
}  // namespace tarvello
