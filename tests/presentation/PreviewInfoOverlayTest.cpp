/*
 * Checks the preview info overlay on a simulated screen: where its parts land in both themes, how
 * slot text is shortened and capitalised, and when its clock and date change. The view tests hand
 * slot data to a fresh overlay, then look nodes up by path in the probed scene and compare frames
 * or text. Time moves only when a test sets the wall clock or advances the simulated loop, so each
 * expected reading follows from those steps. The text rules are checked by calling overlayText
 * directly, without a scene.
 */
#include <gtest/gtest.h>

#include "ViewHarness.h"
#include "presentation/PreviewInfoOverlay.h"

namespace tarvello {
namespace {

using testing::ViewHarness;

// A missing node ends only this helper, because ASSERT returns from the function it stands in. The
// calling test goes on with its next check, and `what` tells which one failed.
void expectFrame(const std::optional<ProbedNode>& node, const Rect& expected, const std::string& what) {
    ASSERT_TRUE(node) << what;
    EXPECT_NEAR(node->frame.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(node->frame.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(node->frame.width, expected.width, 1e-9) << what;
    EXPECT_NEAR(node->frame.height, expected.height, 1e-9) << what;
}

struct OverlayFixture : ::testing::Test {
    ViewHarness v;

    void SetUp() override {
        testing::Content content;
        content.image("i1", 10);
        v.start(content);
    }
    // The data is set before the overlay goes on screen, so its first layout already has the
    // slots. Each call builds a new overlay, so no timer or text carries over from an earlier
    // case.
    void show(InfoOverlayData data) {
        auto overlay = std::make_unique<PreviewInfoOverlay>(*v.env);
        overlay->setData(std::move(data));
        v.show(std::move(overlay));
    }
    // A missing node yields a marker holding its path, so a comparison fails with a readable
    // message instead of reading an empty optional.
    std::string textAt(std::string_view path) const {
        auto node = v.probe().at(path);
        return node ? node->text() : "<missing " + std::string(path) + ">";
    }
};

InfoOverlayData overlay(InfoOverlayTheme theme, std::optional<InfoOverlaySlot> left,
                        std::optional<InfoOverlaySlot> center, std::optional<InfoOverlaySlot> right) {
    return InfoOverlayData{.slots = {std::move(left), std::move(center), std::move(right)}, .theme = theme};
}

// Slot texts are 36 points: 18 wide a character and 43.2 high (simulated measure), so "Welcome" is 126
// wide. The screen is 1920 wide; glass keeps 80 to the sides and 60 to the top, pads 48 and 16 inside the
// capsule; basic pads its row 60 and 24 inside a full-width bar.
TEST_F(OverlayFixture, LaysOutEachThemeForEachNumberOfSlots) {
    const auto text = [](const char* value) { return InfoOverlaySlot::text(value); };
    const auto glass = InfoOverlayTheme::glass;
    const auto basic = InfoOverlayTheme::basic;
    // The glass row is 1664 wide: the screen less 80 of margin and 48 of padding on both sides.
    const double rowWidth = 1920 - 160 - 96;
    // Three equal columns share the row with two gaps of 24, so each is 1616 / 3, about 538.67.
    // The right text then ends at 1792, the row's inner edge, and starts at 1666.
    const double column = (rowWidth - 48) / 3;
    struct Case {
        const char* name;
        InfoOverlayData data;
        // A hugging capsule is 126 + 96 = 222 wide and 43.2 + 32 = 75.2 high, which puts a centred
        // one at (1920 - 222) / 2 = 849. The basic bar is 43.2 + 48 = 91.2 high.
        Rect box;  // the capsule (glass) or the bar (basic)
        std::vector<std::pair<const char*, Rect>> texts;
    } cases[] = {
        {"glass, centre only: a hugging capsule in the middle",
         overlay(glass, std::nullopt, text("Welcome"), std::nullopt),
         {849, 60, 222, 75.2},
         {{"root/bar/capsule/center/text", {897, 76, 126, 43.2}}}},
        {"glass, left only: the capsule at the left margin",
         overlay(glass, text("Welcome"), std::nullopt, std::nullopt),
         {80, 60, 222, 75.2},
         {{"root/bar/capsule/left/text", {128, 76, 126, 43.2}}}},
        {"glass, right only: the capsule at the right margin",
         overlay(glass, std::nullopt, std::nullopt, text("Welcome")),
         {1618, 60, 222, 75.2},
         {{"root/bar/capsule/right/text", {1666, 76, 126, 43.2}}}},
        {"glass, left and right: one wide capsule, the items at its edges",
         overlay(glass, text("Welcome"), std::nullopt, text("Goodbye")),
         {80, 60, 1760, 75.2},
         {{"root/bar/capsule/row/left/text", {128, 76, 126, 43.2}},
          {"root/bar/capsule/row/right/text", {128 + 2 * (column + 24) + column - 126, 76, 126, 43.2}}}},
        {"glass, no slot: an empty wide capsule 32 high",
         overlay(glass, std::nullopt, std::nullopt, std::nullopt),
         {80, 60, 1760, 32},
         {}},
        {"basic, one slot: the full-width bar, the item in its third",
         overlay(basic, std::nullopt, text("Welcome"), std::nullopt),
         {0, 0, 1920, 91.2},
         {{"root/bar/row/center/text",
           {60 + (1800 - 48) / 3 + 24 + ((1800 - 48) / 3 - 126) / 2, 24, 126, 43.2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.data);
        const bool isGlass = c.data.theme == glass;
        expectFrame(v.probe().at(isGlass ? "root/bar/capsule" : "root/bar"), c.box, "box");
        for (const auto& [path, frame] : c.texts)
            expectFrame(v.probe().at(path), frame, path);

        if (isGlass) {
            // The thin material: what lies behind, blurred over the whole capsule, under the dark tint.
            auto material = v.probe().at("root/bar/capsule/material");
            // This ASSERT stands in the test body, so a missing or different material ends the
            // whole test, before the lines below dereference it.
            ASSERT_TRUE(material && material->as<BackdropBlurNode>()) << v.probe().dump(0);
            EXPECT_EQ(material->frame, v.probe().at("root/bar/capsule")->frame);
            EXPECT_GT(material->as<BackdropBlurNode>()->radius, 0);
            EXPECT_EQ(v.probe().at("root/bar/capsule/tint")->as<ColorNode>()->color, (Color{0, 0, 0, 0.3}));
        }
        auto shadow = v.probe().at("root/bar/shadow");
        // The lookup runs for both themes, so a shadow in basic fails too. EXPECT does not stop
        // the test, hence the separate check before the node is read.
        EXPECT_EQ(shadow.has_value(), isGlass) << "only glass casts a shadow";
        if (shadow) {
            const ShadowNode& cast = *shadow->as<ShadowNode>();
            EXPECT_EQ(shadow->frame, v.probe().at("root/bar/capsule")->frame);
            EXPECT_EQ(cast.color, (Color{0, 0, 0, 0.5}));
            EXPECT_EQ(cast.dy, 4);
            EXPECT_EQ(cast.blurRadius, 8);
        }
    }
    // An empty slot keeps its column.
    show(overlay(glass, text("Welcome"), std::nullopt, text("Goodbye")));
    // The column starts at 128 + 538.67 + 24 = 690.67 and keeps its full width and the row's
    // height with nothing in it.
    expectFrame(v.probe().at("root/bar/capsule/row/center"), {128 + column + 24, 76, column, 43.2},
                "centre column");
}

TEST(OverlayText, KeepsTheFirst24CharactersAndCapitalisesTheBasicTheme) {
    auto repeat = [](const std::string& unit, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += unit;
        return out;
    };
    // Two code points that count as one character: 30 of them are cut to 24, which is still 48
    // code points.
    const std::string accented = "e\u0301";  // e and a combining acute accent
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one emoji of five code points
    // Two regional indicators make one flag. With "#" in front, 24 characters are "#" and 23
    // flags, so the cut must fall between pairs, not inside one.
    const std::string flag = "\U0001F1E9\U0001F1EA";
    struct Case {
        const char* name;
        std::string content;
        InfoOverlayTheme theme;
        std::string shown;
    } cases[] = {
        {"short text unchanged", "Hello", InfoOverlayTheme::glass, "Hello"},
        {"30 characters cut to 24", "abcdefghijklmnopqrstuvwxyz0123", InfoOverlayTheme::glass,
         "abcdefghijklmnopqrstuvwx"},
        {"exactly 24 unchanged", "abcdefghijklmnopqrstuvwx", InfoOverlayTheme::glass,
         "abcdefghijklmnopqrstuvwx"},
        {"a letter with its combining mark is one character", repeat(accented, 30), InfoOverlayTheme::glass,
         repeat(accented, 24)},
        {"an emoji sequence is one character", repeat(family, 25), InfoOverlayTheme::glass,
         repeat(family, 24)},
        {"a flag is one character", "#" + repeat(flag, 30), InfoOverlayTheme::glass, "#" + repeat(flag, 23)},
        {"basic in capitals", "now", InfoOverlayTheme::basic, "NOW"},
        {"capitals keep combining marks", accented + "t" + accented, InfoOverlayTheme::basic,
         "E\u0301TE\u0301"},
        {"cut first, then capitalised (ß becomes SS)", repeat("\u00DF", 30), InfoOverlayTheme::basic,
         repeat("SS", 24)},
        {"glass keeps the case", "now", InfoOverlayTheme::glass, "now"},
    };
    // The order of cutting and capitalising shows in the ß case: 24 kept letters become 48 S's,
    // while capitalising first would leave only 12 pairs.
    for (const auto& c : cases)
        EXPECT_EQ(overlayText(c.content, c.theme, "en_US"), c.shown) << c.name;
}

TEST_F(OverlayFixture, ClockAndDateReadTheTimeOfTheirCreationAndOfEachTick) {
    const auto clockOnly =
        overlay(InfoOverlayTheme::basic, std::nullopt, std::nullopt, InfoOverlaySlot::clock());
    const Date morning = SimMainLoop::defaultStart;  // 2026-01-05 09:00:00 UTC
    struct Reading {
        // Seconds from 09:00, negative for earlier the same day: -9 h + 10 min is 00:10, which
        // must read as 12:10 AM.
        double sinceMorning;
        const char* text;
    } readings[] = {
        {4 * 3600 + 5 * 60, "1:05 PM"}, {-9 * 3600 + 10 * 60, "12:10 AM"}, {3 * 3600, "12:00 PM"}};
    for (const auto& reading : readings) {
        // The wall clock is set before the overlay is created, since the loop does not advance
        // here and the text can only come from the reading at creation.
        v.loop().setWallClock(morning.adding(reading.sinceMorning));
        show(clockOnly);
        EXPECT_EQ(textAt("root/bar/row/right/clock/text"), reading.text) << "the clock is not re-cased";
    }

    // Every 5 s the clock reads the time again: a new minute shows at the next tick.
    v.loop().setWallClock(morning.adding(57));
    show(clockOnly);
    // It is now 9:01:01, but the tick is not due until five seconds after creation, so the old
    // minute still stands.
    v.loop().advance(4);
    EXPECT_EQ(textAt("root/bar/row/right/clock/text"), "9:00 AM");
    v.loop().advance(1);
    EXPECT_EQ(textAt("root/bar/row/right/clock/text"), "9:01 AM");
    // The tick reads the current time zone.
    v.playback.h.zone = "America/New_York";
    // The next tick comes at 9:01:07 UTC, which is 4:01 AM in New York, five hours behind in
    // January.
    v.loop().advance(5);
    EXPECT_EQ(textAt("root/bar/row/right/clock/text"), "4:01 AM");
    // The zone goes back to UTC because the date check below needs midnight to fall 30 seconds
    // after its start.
    v.playback.h.zone = "UTC";

    // The date follows a 60 s tick and keeps the formatter's case in the basic theme.
    v.loop().setWallClock(Date::fromUnix(1797292770));  // 2026-12-14 23:59:30 UTC
    show(overlay(InfoOverlayTheme::basic, InfoOverlaySlot::date(), std::nullopt, std::nullopt));
    EXPECT_EQ(textAt("root/bar/row/left/date/text"), "December 14");
    // The time is 00:00:29 on December 15, yet the old date stays until the tick at 60 seconds.
    v.loop().advance(59);
    EXPECT_EQ(textAt("root/bar/row/left/date/text"), "December 14");
    v.loop().advance(1);
    EXPECT_EQ(textAt("root/bar/row/left/date/text"), "December 15");

    // The timer stops with the view.
    const auto pending = v.loop().pendingCount();
    // The count was taken with the date overlay on screen. Removing it must take away exactly one
    // pending entry, its own timer, and leave whatever else the harness has waiting.
    v.scene->clearRoot();
    v.loop().runUntilIdle();
    EXPECT_EQ(v.loop().pendingCount(), pending - 1);
}

}  // namespace
}  // namespace tarvello
