/*
 * Fixes the JSON form of playlist items and playlists, one record at a time. Text is decoded into
 * a record, or a record is encoded and compared with the expected JSON, so both directions are
 * held to the same keys. Wrong values in an item make the whole decode fail, whereas the contents
 * of an info overlay fall back to defaults once its outer shape is right. Dates depend on the
 * decode options: numbers by default, text when a service parser is supplied.
 */
#include <gtest/gtest.h>

#include "model/Playlist.h"

namespace tarvello {
namespace {

TEST(PlaylistItemRecord, MinimalItemRoundTripsWithExactlyItsFourKeys) {
    // A null optional reads as absent and an unknown member is dropped, so encoding again gives
    // back just the four required keys.
    Result<PlaylistItem> item =
        decodeFromText<PlaylistItem>(R"({"id": "i", "playlistId": "p", "sort": 2, "nextAction": "loop",
                                         "itemType": null, "unknown": {"deep": [1]}})");
    ASSERT_TRUE(item.ok()) << item.error().message;
    EXPECT_EQ(item->nextAction, NextAction::loop);
    EXPECT_FALSE(item->itemType.has_value());
    EXPECT_EQ(encodeToJson(*item).value(),
              Json::parse(R"({"id": "i", "playlistId": "p", "sort": 2, "nextAction": "loop"})"));
}

TEST(PlaylistItemRecord, FullItemRoundTrips) {
    // Every field gets a value here, with a negative sort and a false flag among them, so that one
    // lost on the way shows up in the comparison.
    PlaylistItem item{.id = "s",
                      .playlistId = "p",
                      .parentItemId = "parent",
                      .childItemIds = std::vector<std::string>{"c1", "c2"},
                      .mediaId = "m",
                      .externalMediaId = "e",
                      .streamId = "st",
                      .sort = -4,
                      .nextAction = NextAction::pause,
                      .duration = 12,
                      .transition = PlaybackTransition::dissolve,
                      .transitionDuration = 1.5,
                      .name = "Split",
                      .inPoint = 1500,
                      .outPoint = 9000,
                      .volume = 80,
                      .showSubtitles = true,
                      .showOverlay = false,
                      .itemType = PlaylistItemType::split,
                      .mixTrack = MixTrack::audio,
                      .mixDriver = MixTrack::visual,
                      .shuffleAudio = true,
                      .splitLayout = SplitLayout::largeRight,
                      .splitFits = std::map<std::string, SplitFit>{{"topLeft", SplitFit::fill}},
                      .splitRegion = "left"};
    Result<Json> json = encodeToJson(item);
    ASSERT_TRUE(json.ok());
    // One key for each of the 25 fields set above; showOverlay counts too, since false is a value
    // and not an absence.
    EXPECT_EQ(json->size(), 25u);
    EXPECT_EQ((*json)["splitFits"], Json::parse(R"({"topLeft": "fill"})"));
    EXPECT_EQ(decodeFromJson<PlaylistItem>(*json).value(), item);

    // The same item encoded with 1.5 a moment ago, so the infinite duration is the only cause of
    // this failure.
    item.transitionDuration = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeToJson(item).ok());
}

TEST(PlaylistItemRecord, InvalidItemsFailAsAWhole) {
    // The object is left open on purpose: each extra starts with a comma and brings the closing
    // brace.
    const char* base = R"({"id": "i", "playlistId": "p", "sort": 1, "nextAction": "next")";
    // These members are all optional, yet a bad value is not treated as missing: unknown enum
    // text, a fractional volume, a number among the child ids and 1 in place of a boolean each
    // reject the item.
    for (const char* extra : {R"(, "itemType": "slideshow"})", R"(, "splitFits": {"left": "stretch"}})",
                              R"(, "transition": "wipe"})", R"(, "volume": 50.5})",
                              R"(, "childItemIds": ["a", 1]})", R"(, "showSubtitles": 1})"}) {
        std::string json = std::string(base) + extra;
        EXPECT_FALSE(decodeFromText<PlaylistItem>(json).ok()) << json;
    }
    // The required members get the same treatment: first sort is missing, then nextAction has an
    // unknown value.
    EXPECT_FALSE(
        decodeFromText<PlaylistItem>(R"({"id": "i", "playlistId": "p", "nextAction": "next"})").ok());
    EXPECT_FALSE(
        decodeFromText<PlaylistItem>(R"({"id": "i", "playlistId": "p", "sort": 1, "nextAction": "stop"})")
            .ok());
}

TEST(PlaylistRecord, OverlayIsStrictAtThePlaylistAndLenientInside) {
    // Left open like the item base above, so that each case can append its own overlay and the
    // closing brace.
    const std::string head = R"({"id": "p", "name": "Lobby", "infoOverlayAlwaysOn": true, "itemIds": ["a"])";
    Result<Playlist> noOverlay = decodeFromText<Playlist>(head + R"(, "infoOverlayData": null})");
    ASSERT_TRUE(noOverlay.ok());
    EXPECT_FALSE(noOverlay->infoOverlayData.has_value());

    // Both slots and theme must be present with the right JSON type, an object and a string. A
    // wrong shape here rejects the entire playlist, not just its overlay.
    EXPECT_FALSE(decodeFromText<Playlist>(head + R"(, "infoOverlayData": {"theme": "basic"}})").ok());
    EXPECT_FALSE(
        decodeFromText<Playlist>(head + R"(, "infoOverlayData": {"slots": [], "theme": "basic"}})").ok());
    EXPECT_FALSE(decodeFromText<Playlist>(head + R"(, "infoOverlayData": {"slots": {}}})").ok());
    EXPECT_FALSE(decodeFromText<Playlist>(head + R"(, "infoOverlayData": {"slots": {}, "theme": 1}})").ok());
    // The playlist's own infoOverlayAlwaysOn is missing here, and it has no default.
    EXPECT_FALSE(decodeFromText<Playlist>(R"({"id": "p", "name": "Lobby", "itemIds": []})").ok());

    struct Case {
        const char* overlay;
        InfoOverlayData expected;
    };
    // Theme text is matched by exact case, so "BASIC" falls back to glass while "basic" is kept. A
    // slot that is not an object, has no type or has an unknown type becomes empty. A text slot
    // without content becomes empty text, but one whose content is a number is dropped as a whole;
    // content on a date slot is ignored.
    const Case cases[] = {
        {R"({"slots": {}, "theme": "BASIC"})", {{}, InfoOverlayTheme::glass}},
        {R"({"slots": {}, "theme": ""})", {{}, InfoOverlayTheme::glass}},
        {R"({"slots": {}, "theme": "basic"})", {{}, InfoOverlayTheme::basic}},
        {R"({"slots": {"left": {"type": "weather"}, "center": {"type": "clock"}}, "theme": "glass"})",
         {{std::nullopt, InfoOverlaySlot::clock(), std::nullopt}, InfoOverlayTheme::glass}},
        {R"({"slots": {"left": 5, "center": {"content": "x"}, "right": {"type": "text", "content": 3}},
             "theme": "glass"})",
         {{}, InfoOverlayTheme::glass}},
        {R"({"slots": {"left": {"type": "text"}, "center": {"type": "date", "content": "ignored"},
             "right": {"type": "text", "content": "Hello"}}, "theme": "basic"})",
         {{InfoOverlaySlot::text(""), InfoOverlaySlot::date(), InfoOverlaySlot::text("Hello")},
          InfoOverlayTheme::basic}},
    };
    for (const Case& c : cases) {
        Result<Playlist> playlist =
            decodeFromText<Playlist>(head + R"(, "infoOverlayData": )" + c.overlay + "}");
        ASSERT_TRUE(playlist.ok()) << c.overlay << ": " << playlist.error().message;
        EXPECT_EQ(playlist->infoOverlayData, c.expected) << c.overlay;
    }

    // An empty slot is left out of the output, while a text slot writes its content even when that
    // is an empty string.
    InfoOverlayData data{{InfoOverlaySlot::text(""), InfoOverlaySlot::date(), std::nullopt},
                         InfoOverlayTheme::basic};
    EXPECT_EQ(encodeToJson(data).value(),
              Json::parse(R"({"slots": {"left": {"type": "text", "content": ""}, "center": {"type": "date"}},
                              "theme": "basic"})"));
    // The raw lookup itself stays strict, so the fallback to glass belongs to overlay decoding and
    // not to the enum.
    EXPECT_EQ(enumFromRaw<InfoOverlayTheme>("other"), std::nullopt);
}

TEST(PlaylistRecord, DatesAreNumbersInTheSavedFormAndTextFromTheService) {
    // The fraction .25 is exact in binary floating point, so the dates can be compared for
    // equality without a tolerance.
    Playlist playlist{"p",          "Lobby",   Date::fromReference(1000.25), std::nullopt, false,
                      std::nullopt, {"a", "b"}};
    Result<Json> json = encodeToJson(playlist);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ((*json)["startDate"], Json(1000.25));
    EXPECT_FALSE(json->contains("endDate"));
    EXPECT_EQ(decodeFromJson<Playlist>(*json).value(), playlist);

    // The parser is injected and knows a single text: 16 minutes 40.25 seconds after the start of
    // 2001 is 1000.25 seconds, the date used above. Returning nullopt for other text must turn
    // into a decode error.
    DecodeOptions service{DateDecoding::service([](std::string_view text) -> std::optional<Date> {
        if (text == "2001-01-01T00:16:40.250Z")
            return Date::fromReference(1000.25);
        return std::nullopt;
    })};
    Result<Playlist> fromService = decodeFromText<Playlist>(
        R"({"id": "p", "name": "Lobby", "startDate": "2001-01-01T00:16:40.250Z", "infoOverlayAlwaysOn": false,
            "itemIds": ["a", "b"]})",
        service);
    ASSERT_TRUE(fromService.ok()) << fromService.error().message;
    EXPECT_EQ(*fromService, playlist);
    EXPECT_FALSE(decodeFromText<Playlist>(
                     R"({"id": "p", "name": "L", "startDate": "yesterday", "infoOverlayAlwaysOn": false,
                         "itemIds": []})",
                     service)
                     .ok());
}

}  // namespace
}  // namespace tarvello
