/*
 * Pins the JSON form of media and scheduled events: an object whose one known key names the kind
 * and holds the payload under `_0`. Tables of texts fix what decodes and what fails, and round
 * trips hold the encoder to the same form. A further table fixes which kinds of media count as
 * player media and which as dissolvable.
 */
#include <gtest/gtest.h>

#include "model/Media.h"
#include "model/ScheduledEvent.h"

namespace tarvello {
namespace {

// Has no duration, which the round trip checks for, and gives the size as text. The decoding table
// searches for that size literally, so the two must change together.
const char* cacheablePayload =
    R"({"id": "m1", "name": "Clip", "fileId": "f1", "fileType": "mp4", "mediaType": "video", "size": "1024",
        "isCached": true, "mediaSource": "externalMedia", "hasSubtitle": true, "isSubtitleCached": false})";

TEST(MediaRecord, CacheableRoundTripWithoutDuration) {
    Json json = {{"cacheable", {{"_0", Json::parse(cacheablePayload)}}}};
    Result<Media> media = decodeFromJson<Media>(json);
    ASSERT_TRUE(media.ok()) << media.error().message;
    ASSERT_TRUE(media->isCacheable());
    EXPECT_EQ(media->cacheable()->durationSeconds, std::nullopt);
    EXPECT_TRUE(media->cacheable()->isCached);
    EXPECT_EQ(media->cacheable()->mediaSource, MediaSource::externalMedia);
    EXPECT_EQ(media->id(), "m1");
    // Comparing the whole tree also proves that the empty duration is left out and not written as
    // null.
    EXPECT_EQ(encodeToJson(*media).value(), json);
}

TEST(MediaRecord, DecodingTable) {
    std::string payload = cacheablePayload;
    struct Case {
        std::string json;
        bool ok;
    };
    auto withSize = [&](const std::string& size) {
        std::string p = payload;
        // Replaces the six characters of "1024" with its quotes, so the caller decides whether a
        // number or text stands there. If the literal were gone, find would give npos and replace
        // would throw.
        p.replace(p.find(R"("1024")"), 6, size);
        return R"({"cacheable": {"_0": )" + p + "}}";
    };
    // An unknown key such as `note` beside the kind is ignored, but two known kinds are refused.
    // Letter case counts in the stream type, and a size must be text: 1024 fails where "12"
    // passes.
    const Case cases[] = {
        {R"({"stream": {"_0": {"id": "s", "name": "Cam", "url": "http://x", "type": "web"}}, "note": 1})",
         true},
        {R"({"stream": {"_0": {"id": "s", "name": "Cam", "url": "http://x", "type": "HLS"}}})", false},
        {R"({"stream": {"_0": {"id": "s", "name": "Cam", "type": "hls"}}})", false},
        {withSize("1024"), false},
        {withSize(R"("12")"), true},
        {R"({"cacheable": {"_0": )" + payload + R"(}, "stream": {"_0": {}}})", false},
        {R"({})", false},
        {R"({"cacheable": {"payload": {}}})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFromText<Media>(c.json).ok(), c.ok) << c.json;

    // Both payloads are empty, so this message can appear only if the keys are counted before a
    // payload is decoded.
    Result<Media> both = decodeFromText<Media>(R"({"cacheable": {}, "stream": {}})");
    ASSERT_FALSE(both.ok());
    EXPECT_NE(both.error().message.find("Invalid number of keys found, expected one."), std::string::npos);
}

TEST(MediaRecord, PlayerAndDissolveKinds) {
    auto file = [](MediaType type) { return Media(CacheableMedia{.id = "m", .mediaType = type}); };
    auto stream = [](StreamType type) { return Media(StreamMedia{.id = "s", .type = type}); };
    struct Case {
        Media media;
        bool player;
        bool dissolvable;
    };
    // Every dissolvable kind but the image, image stream and web page is player media as well; a
    // document is neither.
    const Case cases[] = {
        {file(MediaType::audio), true, true},       {file(MediaType::video), true, true},
        {file(MediaType::image), false, true},      {file(MediaType::document), false, false},
        {stream(StreamType::HLS), true, true},      {stream(StreamType::Image), false, true},
        {stream(StreamType::WebPage), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPlayerMedia(&c.media), c.player) << encodeToText(c.media).value();
        EXPECT_EQ(isDissolvable(&c.media), c.dissolvable) << encodeToText(c.media).value();
    }
    // Null is a valid argument meaning no media, and both answers are then false.
    EXPECT_FALSE(isPlayerMedia(nullptr));
    EXPECT_FALSE(isDissolvable(nullptr));
}

TEST(ScheduledEventRecord, DecodingTable) {
    struct Case {
        const char* json;
        bool ok;
    };
    // In the text with two kinds both payloads are complete, so the failure comes from the second
    // key. The day must be upper case, and a time is a number, never "09:00".
    const Case cases[] = {
        {R"({"recurring": {"_0": {"id": "e", "day": "MONDAY", "time": 32400, "playlistId": "p"}}})", true},
        {R"({"oneOff": {"_0": {"id": "e", "date": 100.5, "time": 32400, "playlistId": "p"}}})", true},
        {R"({"recurring": {"_0": {"id": "e", "day": "Monday", "time": 32400, "playlistId": "p"}}})", false},
        {R"({"recurring": {"_0": {"id": "e", "day": "MONDAY", "time": "09:00", "playlistId": "p"}}})", false},
        {R"({"oneOff": {"_0": {"id": "e", "time": 1, "playlistId": "p"}}})", false},
        {R"({"recurring": {"_0": {"id": "e", "day": "MONDAY", "time": 1, "playlistId": "p"}},
             "oneOff": {"_0": {"id": "e", "date": 1, "time": 1, "playlistId": "p"}}})",
         false},
        {R"({"recurring": {}})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFromText<ScheduledEvent>(c.json).ok(), c.ok) << c.json;

    // Dates are written as seconds from the reference date without a shift, and the half second of
    // 34200.5 has to survive the round trip.
    ScheduledEvent event(OneOffEvent{"e", Date::fromReference(86400), Date::fromReference(34200.5), "p"});
    EXPECT_EQ(encodeToJson(event).value(),
              Json::parse(
                  R"({"oneOff": {"_0": {"id": "e", "date": 86400.0, "time": 34200.5, "playlistId": "p"}}})"));
    EXPECT_EQ(decodeFromJson<ScheduledEvent>(encodeToJson(event).value()).value(), event);
    EXPECT_EQ(event.id(), "e");
    EXPECT_EQ(event.playlistId(), "p");
}

}  // namespace
}  // namespace tarvello
