/*
 * Checks the page shown when a feed cannot be loaded: its colours, its wording for each stream
 * type and its layout. Each test shows a page through the fixture and reads the nodes back by key,
 * with the seven text lines named line1 to line7 inside one column. Colours come from the theme in
 * the engine state, while the wording depends on the stream type passed in.
 */
#include <gtest/gtest.h>

#include "ViewHarness.h"
#include "engine/AppState.h"
#include "presentation/FeedErrorPage.h"

namespace tarvello {
namespace {

using testing::ViewHarness;

struct ErrorPageFixture : ::testing::Test {
    ViewHarness v;

    void SetUp() override {
        testing::Content content;
        content.image("i1", 10);
        v.start(content);
    }
    // Builds a new page on each call, so a test can switch stream type without leftovers from the
    // page before.
    void show(StreamType type) { v.show(makeFeedErrorPage(*v.env, type)); }
    std::vector<std::string> lines() const {
        // Reads the lines from top to bottom by their numbered keys; a page lacking one of the
        // seven would fail here rather than give a shorter list.
        std::vector<std::string> out;
        for (int line = 1; line <= 7; ++line)
            out.push_back(v.probe().at("root/column/line" + std::to_string(line))->text());
        return out;
    }
};

TEST_F(ErrorPageFixture, TakesItsColoursFromTheThemeWithTheNamedColoursAsFallback) {
    // The secondary button colour paints the page and the secondary button text colour is the ink.
    // Each falls back on its own: in the third case the page colour is invalid but the black ink
    // is still used.
    struct Case {
        const char* name;
        std::optional<std::string> secondaryButton;
        std::optional<std::string> secondaryButtonText;
        Color page;
        Color ink;
    } cases[] = {
        {"theme colours", "#1E1E1E", "#FFFFFF", {30 / 255.0, 30 / 255.0, 30 / 255.0, 1}, {1, 1, 1, 1}},
        {"five digits are no colour", "#12345", std::nullopt, testing::gray7C, testing::grayE5},
        {"a first character that is no digit", "G12345", "#000000", testing::gray7C, {0, 0, 0, 1}},
        {"an empty theme", std::nullopt, std::nullopt, testing::gray7C, testing::grayE5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Theme theme;
        theme.secondaryButton = c.secondaryButton;
        theme.secondaryButtonText = c.secondaryButtonText;
        // Set before the page is shown, so the first drawing already has these colours.
        v.state->theme = theme;
        show(StreamType::Image);
        EXPECT_EQ(v.node("background").as<ColorNode>()->color, c.page);
        EXPECT_EQ(v.node("glass").as<GroupNode>()->colorMultiply, c.ink)
            << "the picture is tinted with the ink";
        for (int line = 1; line <= 7; ++line)
            EXPECT_EQ(v.node("line" + std::to_string(line)).as<TextNode>()->color, c.ink);
    }

    // A theme change redraws a page on screen.
    v.state->theme = Theme{.secondaryButton = "#FF0000"};
    // The page is not shown again here; running the loop lets the changed theme reach the page
    // already on screen.
    v.loop().runUntilIdle();
    EXPECT_EQ(v.node("background").as<ColorNode>()->color, (Color{1, 0, 0, 1}));
}

TEST_F(ErrorPageFixture, EachFeedKindHasItsOwnWording) {
    // Wording shared by several kinds is written once; the web page alone also mentions cookies in
    // its last line.
    const std::string common3 = "This usually means one of these things:";
    const std::string common4 = "- The internet or network connection is down";
    const std::string plainUrl = "Please contact your administrator to verify\nthe URL in Tarvello.";
    struct Case {
        StreamType type;
        std::vector<std::string> lines;
    } cases[] = {
        {StreamType::WebPage,
         {"Web Feed Not Found", "This page isn't loading like it should", common3, common4,
          "- The web page is unavailable", "- The web page took too long to load",
          "Please contact your administrator to verify\nthe URL and Cookies in Tarvello."}},
        {StreamType::Image,
         {"Image Feed Not Found", "This page isn't loading like it should", common3, common4,
          "- The image is unavailable", "- The image took too long to load", plainUrl}},
        {StreamType::HLS,
         {"HLS Feed Not Found", "This feed isn't loading like it should", common3, common4,
          "- The HLS Feed is unavailable", "- The HLS Feed has not started yet", plainUrl}},
    };
    for (const auto& c : cases) {
        show(c.type);
        EXPECT_EQ(lines(), c.lines);
        for (int line = 1; line <= 7; ++line) {
            // The title and the sentence below it are bold, the other five lines regular.
            EXPECT_EQ(v.node("line" + std::to_string(line)).as<TextNode>()->font.weight,
                      line <= 2 ? FontWeight::bold : FontWeight::regular)
                << "line " << line;
        }
    }
}

// Default text (13 points simulated): 6.5 wide a character, 15.6 a line. The column holds six one-line
// lines, the two-line seventh, three 15-point gaps and six 8-point spacings: 217.8 high. The widest line
// (line 4, 44 characters) is 286 wide.
TEST_F(ErrorPageFixture, CentresThePictureAndAn800PointColumnOnAnyOutput) {
    for (Size output : {Size{1920, 1080}, Size{1280, 720}}) {
        SCOPED_TRACE(output.width);
        v.scene->setSize(output);
        show(StreamType::WebPage);
        // The row is the 160 wide picture, an 8 point space and the 800 wide column, 968 in all.
        // On a 1920 wide output it starts at (1920 - 968) / 2 = 476, which puts the column at 644.
        const double rowX = (output.width - (160 + 8 + 800)) / 2;
        const double rowY = (output.height - 217.8) / 2;
        auto column = v.node("column");
        EXPECT_NEAR(column.frame.x, rowX + 168, 1e-9);
        EXPECT_NEAR(column.frame.y, rowY, 1e-9);
        EXPECT_EQ(column.frame.width, 800);
        EXPECT_NEAR(column.frame.height, 217.8, 1e-9);
        auto glass = v.node("glass");
        EXPECT_EQ(glass.frame.size(), (Size{160, 120})) << "the picture at its own size";
        // The picture is shorter than the column, so it sits (217.8 - 120) / 2 = 48.9 below the
        // top of the row.
        EXPECT_NEAR(glass.frame.y, rowY + (217.8 - 120) / 2, 1e-9) << "centred on the row";

        // The lines share one leading edge, centred as a block in the column, with the gaps after 2, 3, 6.
        const double left = column.frame.x + (800 - 286) / 2.0;
        double y = column.frame.y;
        for (int line = 1; line <= 7; ++line) {
            auto text = v.node("line" + std::to_string(line));
            EXPECT_NEAR(text.frame.x, left, 1e-9) << line;
            EXPECT_NEAR(text.frame.y, y, 1e-9) << line;
            y = text.frame.maxY() + (line == 2 || line == 3 || line == 6 ? 15 : 0) + 8;
        }
    }
}

}  // namespace
}  // namespace tarvello
