/*
 * Pins down how a whole saved state is written as JSON text and read back, and how the decoder
 * answers damaged input. The tests encode a sample or empty state; those about bad input then
 * alter the parsed JSON and decode it again, so a failure comes from the alteration alone.
 * Problems are expected as an error Result, not as an exception or a silent default.
 */
#include <gtest/gtest.h>

#include "fixtures/SavedStateFixture.h"
#include "model/PersistedData.h"

namespace tarvello {
namespace {

TEST(PersistedData, RealisticStateRoundTripsEqual) {
    PersistedData data = fixtures::sampleSavedState();
    Result<std::string> bytes = encodePersistedData(data);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    Result<PersistedData> restored = decodePersistedData(*bytes);
    ASSERT_TRUE(restored.ok()) << restored.error().message;
    EXPECT_EQ(*restored, data);

    // A round trip alone would still pass if encoder and decoder changed their key names together,
    // so these checks fix the stored layout itself, including the "_0" object around the payload
    // of a variant case.
    Json json = Json::parse(*bytes);
    EXPECT_TRUE(json["mediaById"]["a-video"]["cacheable"]["_0"]["isCached"].get<bool>());
    EXPECT_EQ(json["events"][0], Json::parse(R"({"recurring": {"_0": {"id": "a-weekly", "day": "MONDAY",
                                                 "time": 32400.0, "playlistId": "a-playlist"}}})"));
    EXPECT_EQ(json["theme"].size(), 13u);
    EXPECT_EQ(bytes->find('\n'), std::string::npos);
}

TEST(PersistedData, EmptyStateHasNoIdentityAndEncodesOnlyRequiredMembers) {
    PersistedData empty = PersistedData::empty();
    EXPECT_EQ(empty.screen, (Screen{std::nullopt, std::nullopt, std::nullopt, 0, ScreenOrientation::normal}));
    Result<std::string> bytes = encodePersistedData(empty);
    ASSERT_TRUE(bytes.ok());
    // Absent optionals must leave no key behind, not even a null, while empty containers are still
    // written because the decoder requires them.
    EXPECT_EQ(Json::parse(*bytes), Json::parse(R"({"screen": {"version": 0, "orientation": "normal"},
        "playlistsById": {}, "itemsById": {}, "mediaById": {}, "events": [], "theme": {}})"));
    EXPECT_EQ(decodePersistedData(*bytes).value(), empty);
}

TEST(PersistedData, DecodingFailuresAndTolerance) {
    Json base = Json::parse(encodePersistedData(fixtures::sampleSavedState()).value());

    Json noAccount = base;
    noAccount.erase("account");
    // A member the decoder does not know must be ignored, and the optional account may be missing.
    noAccount["somethingNew"] = {1, 2, 3};
    Result<PersistedData> restored = decodePersistedData(noAccount.dump());
    ASSERT_TRUE(restored.ok()) << restored.error().message;
    EXPECT_FALSE(restored->account.has_value());

    // Each edit works on a fresh copy of the valid base, so edits cannot add up.
    auto edited = [&](auto change) {
        Json copy = base;
        change(copy);
        return decodePersistedData(copy.dump());
    };
    EXPECT_FALSE(edited([](Json& j) { j.erase("theme"); }).ok());
    EXPECT_FALSE(edited([](Json& j) { j["events"] = Json::object(); }).ok());
    // A saved date must be a number: text is not silently read as some default.
    EXPECT_FALSE(edited([](Json& j) { j["playlistsById"]["a-playlist"]["startDate"] = "2024-01-01"; }).ok());
    EXPECT_FALSE(edited([](Json& j) { j["events"][1]["oneOff"]["_0"]["date"] = true; }).ok());
    Result<PersistedData> badMedia =
        edited([](Json& j) { j["mediaById"]["b-cam"]["stream"]["_0"]["type"] = "camera"; });
    ASSERT_FALSE(badMedia.ok());
    // The message gives the dotted path from the root to the bad member, then the value and the
    // expected type.
    EXPECT_EQ(badMedia.error().message,
              "mediaById.b-cam.stream._0.type: invalid value \"camera\" for StreamType");
    EXPECT_FALSE(decodePersistedData("{\"screen\": ").ok());
    EXPECT_FALSE(decodePersistedData("").ok());
    EXPECT_FALSE(decodePersistedData("[]").ok());
}

TEST(PersistedData, AnyValueInAnyPlaceGivesAResultNeverACrash) {
    Json base = Json::parse(encodePersistedData(fixtures::sampleSavedState()).value());
    // Flattening yields one JSON pointer per leaf, so replacement and removal reach every leaf of
    // the sample.
    Json flat = base.flatten();
    // The last number is the largest unsigned 64-bit value, too big for a signed 64-bit field.
    const Json replacements[] = {
        nullptr, 1.5, -1, "x", Json::array(), Json::object(), true, 18446744073709551615ull};
    int decoded = 0;
    for (auto it = flat.begin(); it != flat.end(); ++it) {
        Json::json_pointer pointer(it.key());
        for (const Json& replacement : replacements) {
            Json mutated = base;
            mutated[pointer] = replacement;
            decoded += decodePersistedData(mutated.dump()).ok() ? 1 : 0;
        }
        Json removed = fixtures::withoutPlace(base, pointer);
        decoded += decodePersistedData(removed.dump()).ok() ? 1 : 0;
    }
    // Guards against a loop that proves nothing because the decoder rejects everything.
    EXPECT_GT(decoded, 0);
}

TEST(PersistedData, NonFiniteValuesAreNotSaved) {
    PersistedData data = fixtures::sampleSavedState();
    // JSON has no notation for NaN, so encoding must fail and name the member.
    data.itemsById["a-i-video"].transitionDuration = std::numeric_limits<double>::quiet_NaN();
    Result<std::string> bytes = encodePersistedData(data);
    ASSERT_FALSE(bytes.ok());
    EXPECT_NE(bytes.error().message.find("itemsById.a-i-video.transitionDuration"), std::string::npos)
        << bytes.error().message;
}

}  // namespace
}  // namespace tarvello
