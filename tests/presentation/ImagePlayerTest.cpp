/*
 * Tests the view that draws one still picture on black. The fixture writes real picture files to a
 * temporary folder, shows a player for a file address, and reports which path was drawn and where.
 * With no address of its own the view follows the current image in the engine state; when nothing
 * can be drawn, only the black background remains.
 */
#include <gtest/gtest.h>

#include "ViewHarness.h"
#include "engine/AppState.h"
#include "presentation/ImagePlayer.h"
#include "presentation/ThemeColors.h"

namespace tarvello {
namespace {

using testing::ViewHarness;

struct ImageFixture : ::testing::Test {
    ViewHarness v;

    void SetUp() override {
        testing::Content content;
        content.image("i1", 10);
        v.start(content);
    }
    // A nullopt address leaves the choice to the current image in the state.
    void show(std::optional<std::string> url) {
        auto made = std::make_unique<ImagePlayer>(*v.env);
        made->setImageURL(std::move(url));
        v.show(std::move(made));
    }
    // Writes a picture file of the given pixel size as a side effect and returns its file address.
    std::string url(const std::string& name, int width, int height) {
        return "file://" + v.picture(name, width, height).string();
    }
    // The picture's path and where it lands, or nothing when only black is drawn.
    std::optional<std::pair<std::string, Rect>> drawn() const {
        // The background is checked on every call, so each test also confirms the black behind the
        // picture.
        EXPECT_EQ(v.probe().at("root/background")->as<ColorNode>()->color, black);
        auto image = v.probe().at("root/image");
        if (!image)
            return std::nullopt;
        return std::pair{image->imagePath(), image->as<ImageNode>()->drawnRect()};
    }
};

TEST_F(ImageFixture, FitsThePictureCentredWithBlackBars) {
    struct Case {
        const char* name;
        Size output;
        int width, height;
        Rect drawn;
    } cases[] = {
        {"portrait on landscape: full height, bars left and right",
         {1920, 1080},
         500,
         1000,
         {690, 0, 540, 1080}},
        {"landscape on portrait: full width, bars above and below",
         {1080, 1920},
         2000,
         1000,
         {0, 690, 1080, 540}},
        {"the frame's aspect ratio fills it", {1920, 1080}, 3840, 2160, {0, 0, 1920, 1080}},
        {"a small picture is scaled up", {1920, 1080}, 192, 108, {0, 0, 1920, 1080}},
    };
    int number = 0;
    for (const auto& c : cases) {
        v.scene->setSize(c.output);
        // A new file name for each case keeps a picture decoded earlier from being mistaken for
        // this one.
        show(url("picture" + std::to_string(++number) + ".png", c.width, c.height));
        auto picture = drawn();
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->second, c.drawn) << c.name;
    }
}

TEST_F(ImageFixture, ShowsTheGivenAddressOrElseTheCurrentImageAndBlackWithoutAPicture) {
    const std::string given = url("given.png", 10, 10);
    const std::string current = url("current.png", 10, 10);
    // Both addresses are valid pictures, so the path drawn tells which one was chosen.
    v.state->currentImageURL = current;
    show(given);
    EXPECT_EQ(drawn()->first, (v.folder.root() / "given.png").string())
        << "the current image is not consulted";

    show(std::nullopt);
    EXPECT_EQ(drawn()->first, (v.folder.root() / "current.png").string());
    // A feed refresh names a new file: the view follows without being rebuilt by anyone else.
    v.state->currentImageURL = url("refreshed.png", 10, 10);
    // Lets the view react to the state change; it is not shown again.
    v.loop().runUntilIdle();
    EXPECT_EQ(drawn()->first, (v.folder.root() / "refreshed.png").string());

    v.state->currentImageURL = std::nullopt;
    v.loop().runUntilIdle();
    EXPECT_FALSE(drawn()) << "no address: black";

    // The name ends in .png but the content is plain text, so the file's extension alone must not
    // be enough.
    std::ofstream(v.folder.root() / "text.png") << "not a picture";
    show("file://" + (v.folder.root() / "text.png").string());
    EXPECT_FALSE(drawn()) << "not a picture: black";
    show("https://feed.test/picture.png");
    EXPECT_FALSE(drawn()) << "not a local file: black";
    // A small file may declare more pixels than decoding could hold.
    show(url("huge.png", 20000, 20000));
    EXPECT_FALSE(drawn()) << "more pixels than any screen: black, as for a broken file";
    show(url("eight-k.png", 7680, 4320));
    EXPECT_TRUE(drawn()) << "an 8K picture is a picture";
}

TEST_F(ImageFixture, AMissingPictureIsTriedAgainAtTheNextDraw) {
    const auto path = v.folder.root() / "late.png";
    show("file://" + path.string());
    EXPECT_FALSE(drawn());

    // The file appears only after a failed attempt, so the failure must not be remembered for that
    // path.
    v.picture("late.png", 20, 20);
    v.scene->updateNow();
    ASSERT_TRUE(drawn());
    EXPECT_EQ(drawn()->first, path.string());
    // Counted after the picture has been drawn, so any increase would come from the second update.
    const int decodes = v.images.decodeCount();
    v.scene->updateNow();
    EXPECT_EQ(v.images.decodeCount(), decodes) << "an unchanged file on screen is not read again";
}

}  // namespace
}  // namespace tarvello
