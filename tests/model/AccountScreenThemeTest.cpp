/*
 * Pins how JSON text becomes account, screen and theme records, and how hex text becomes a colour.
 * The record tests decode literal text and compare whole values, then encode some of them again to
 * check what is written back. Texts that break a rule must come back as a failed result. The
 * colour table lists accepted and refused spellings side by side.
 */
#include <gtest/gtest.h>

#include "model/Account.h"
#include "model/Color.h"
#include "model/Screen.h"
#include "model/Theme.h"

namespace tarvello {
namespace {

TEST(AccountRecord, DecodesAllSixMembersStrictly) {
    const char* valid =
        R"({"id": "acc", "name": "Shop", "logoVersion": 3, "homeBgVersion": 4, "playlistBgVersion": 5,
            "controlStyle": "swipe", "extra": true})";
    Result<Account> account = decodeFromText<Account>(valid);
    ASSERT_TRUE(account.ok()) << account.error().message;
    EXPECT_EQ(*account, (Account{"acc", "Shop", 3, 4, 5, ControlStyle::swipe}));
    EXPECT_EQ(decodeFromJson<Account>(encodeToJson(*account).value()).value(), *account);

    // Each text breaks one rule: the letter case of an enum name, a missing member, a number given
    // as text. The unknown member `extra` in the valid text passes, so strictness covers the known
    // members only.
    for (const char* invalid : {
             R"({"id": "acc", "name": "Shop", "logoVersion": 3, "homeBgVersion": 4, "playlistBgVersion": 5,
                 "controlStyle": "Tap"})",
             R"({"id": "acc", "name": "Shop", "logoVersion": 3, "homeBgVersion": 4, "controlStyle": "tap"})",
             R"({"id": "acc", "name": "Shop", "logoVersion": "3", "homeBgVersion": 4, "playlistBgVersion": 5,
                 "controlStyle": "tap"})",
         }) {
        EXPECT_FALSE(decodeFromText<Account>(invalid).ok()) << invalid;
    }
}

TEST(ScreenRecord, OptionalIdentityRequiredVersionAndOrientation) {
    Result<Screen> screen = decodeFromText<Screen>(R"({"id": null, "version": 7, "orientation": "left"})");
    ASSERT_TRUE(screen.ok());
    EXPECT_EQ(*screen, (Screen{std::nullopt, std::nullopt, std::nullopt, 7, ScreenOrientation::left}));
    // The null id decoded to the same empty optional as an absent one, and empty optionals are not
    // written, so it does not come back as null.
    EXPECT_EQ(encodeToJson(*screen).value(), Json::parse(R"({"version": 7, "orientation": "left"})"));

    EXPECT_FALSE(decodeFromText<Screen>(R"({"version": 7})").ok());
    EXPECT_FALSE(decodeFromText<Screen>(R"({"version": 7, "orientation": "upsideDown"})").ok());
    EXPECT_FALSE(decodeFromText<Screen>(R"({"orientation": "normal"})").ok());
}

TEST(ThemeRecord, EveryMemberOptional) {
    Result<Theme> empty = decodeFromText<Theme>(R"({"hideLogo": null})");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, Theme{});
    EXPECT_EQ(encodeToJson(Theme{}).value(), Json::object());
    EXPECT_FALSE(decodeFromText<Theme>(R"({"hideLogo": "yes"})").ok());
    EXPECT_FALSE(decodeFromText<Theme>(R"({"screenSaverIdleTimeOut": 2.5})").ok());
}

TEST(ColorFromHex, Table) {
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    // The results fit this reading: outer whitespace and every hash mark go first, then six or
    // eight characters must remain, and hex digits are read up to the first other character.
    // "FF00ZZ" gives 0xFF00, which is pure green, and "0x00FF" gives blue. "#FF 0000" keeps its
    // inner space and has seven characters; "GG0000" has no leading digit to read.
    const Case cases[] = {
        {"#FF0000", Color{1, 0, 0, 1}},
        {"FF0000", Color{1, 0, 0, 1}},
        {"  #00ff00\n", Color{0, 1, 0, 1}},
        {"FF000080", Color{1, 0, 0, 128.0 / 255.0}},
        {"##0000FF", Color{0, 0, 1, 1}},
        {"#00#00#FF", Color{0, 0, 1, 1}},
        {"FF00ZZ", Color{0, 1, 0, 1}},
        {"0x00FF", Color{0, 0, 1, 1}},
        {"#FFF", std::nullopt},
        {"#FF00000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"GG0000", std::nullopt},
        {"#FF 0000", std::nullopt},
        // Six user-perceived characters although more code points: e + combining acute counts once.
        {"FFFFFe\xCC\x81", Color{1, 1, 0xFE / 255.0, 1}},
        // Seven bytes but six characters.
        {"F0F0F\xC3\xA9", Color{0x0F / 255.0, 0x0F / 255.0, 0x0F / 255.0, 1}},
    };
    for (const Case& c : cases) {
        std::optional<Color> color = colorFromHex(c.text);
        ASSERT_EQ(color.has_value(), c.expected.has_value()) << "'" << c.text << "'";
        // Both sides are empty here, so there are no channels to compare.
        if (!color)
            continue;
        EXPECT_DOUBLE_EQ(color->red, c.expected->red) << c.text;
        EXPECT_DOUBLE_EQ(color->green, c.expected->green) << c.text;
        EXPECT_DOUBLE_EQ(color->blue, c.expected->blue) << c.text;
        EXPECT_DOUBLE_EQ(color->opacity, c.expected->opacity) << c.text;
    }
}

}  // namespace
}  // namespace tarvello
