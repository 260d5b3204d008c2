// The saved state is decoded on a fast path (one parse, records decoded one at a time). These tests hold it
// to the plain decoding of the whole Json tree: same value, or a failure with the same message.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/SavedStateFixture.h"
#include "model/PersistedData.h"

namespace tarvello {
namespace {

// Compares the outcomes first and stops there if only one side failed, printing the message of the
// side that did. Two values must be equal, and two failures must carry the same message unless the
// plain one begins with "malformed JSON". The assertion returns from this helper only, so a
// caller's loop goes on to its next case.
void expectSame(const Result<PersistedData>& fast, const Result<PersistedData>& plain,
                const std::string& label) {
    ASSERT_EQ(fast.ok(), plain.ok()) << label << ": " << (fast.ok() ? plain : fast).error().message;
    if (fast.ok()) {
        EXPECT_EQ(*fast, *plain) << label;
    } else if (plain.error().message.rfind("malformed JSON", 0) != 0) {
        // Malformed text may be worded differently; a decoding failure names the same place and cause.
        EXPECT_EQ(fast.error().message, plain.error().message) << label;
    }
}

void expectSameAsPlain(std::string_view text, const std::string& label) {
    Result<Json> json = parseJsonText(text);
    // A parse error becomes the plain result itself, so broken text and badly formed records go
    // through the same comparison.
    Result<PersistedData> plain =
        json ? decodeFromJson<PersistedData>(*json, DecodeOptions{DateDecoding::saved()}) : json.error();
    expectSame(decodePersistedData(text), plain, label);
}

// For states edited as a tree. A tree holds each key once, so duplicate members have to be tested
// through text instead.
void expectSameAsPlainJson(const Json& json, const std::string& label) {
    expectSame(decodePersistedData(json.dump()),
               decodeFromJson<PersistedData>(json, DecodeOptions{DateDecoding::saved()}), label);
}

std::string sampleText() {
    return encodePersistedData(fixtures::sampleSavedState()).value();
}

// Inserts `text` right after the first occurrence of `anchor`.
std::string insertedAfter(std::string base, std::string_view anchor, std::string_view text) {
    // The anchor must match the encoder's spelling exactly, with no space after a colon, as in
    // "theme":{ for example.
    std::size_t at = base.find(anchor);
    // A function that returns a value cannot use ASSERT, so a missing anchor marks the test as
    // failed without ending it.
    EXPECT_NE(at, std::string::npos) << anchor;
    return base.insert(at + anchor.size(), text);
}

TEST(PersistedDataFast, AgreesWithPlainDecodingOnSampleAndLargeState) {
    std::string sample = sampleText();
    ASSERT_TRUE(decodePersistedData(sample).ok());
    // Compares with the fixture as well, since two decoders that were wrong in the same way would
    // still agree.
    EXPECT_EQ(decodePersistedData(sample).value(), fixtures::sampleSavedState());
    expectSameAsPlain(sample, "sample");

    PersistedData large = fixtures::largeSavedState(400 * 1024);
    std::string text = encodePersistedData(large).value();
    Result<PersistedData> decoded = decodePersistedData(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(*decoded, large);
    // Guards the fixture: with few items the comparison would say little about long maps.
    EXPECT_GT(decoded->itemsById.size(), 1000u);
    expectSameAsPlain(text, "large");
}

TEST(PersistedDataFast, AgreesWithPlainDecodingOnEditedStates) {
    Json base = Json::parse(sampleText());
    // Changes a copy, so one case's edit does not reach the next.
    auto edited = [&](auto change) {
        Json copy = base;
        change(copy);
        return copy.dump();
    };
    // No outcome is listed, since only agreement with the plain decoder counts. The duplicate
    // cases put text in front of the real member: after the first brace, "itemsById":5 comes
    // before the true map, which then wins as the last one. The theme case closes the theme early
    // and turns its old body into a second itemsById, so there the bad value is the later one.
    const std::pair<const char*, std::string> cases[] = {
        // The failures the plain decoder reports.
        {"no theme", edited([](Json& j) { j.erase("theme"); })},
        {"events an object", edited([](Json& j) { j["events"] = Json::object(); })},
        {"maps an array", edited([](Json& j) { j["itemsById"] = Json::array(); })},
        {"date as text",
         edited([](Json& j) { j["playlistsById"]["a-playlist"]["startDate"] = "2024-01-01"; })},
        {"event date bool", edited([](Json& j) { j["events"][1]["oneOff"]["_0"]["date"] = true; })},
        {"bad stream type",
         edited([](Json& j) { j["mediaById"]["b-cam"]["stream"]["_0"]["type"] = "camera"; })},
        {"record null", edited([](Json& j) { j["itemsById"]["a-i-video"] = nullptr; })},
        {"two bad records", edited([](Json& j) {
             // Three places are wrong at once, in two maps and the screen. The fast path must
             // report the same one as the plain decoder, whatever order it meets them in.
             j["itemsById"]["a-i-video"]["sort"] = 1.5;
             j["mediaById"]["b-cam"] = 3;
             j["screen"] = "x";
         })},
        {"root an array", "[]"},
        {"root a number", "7"},
        // Tolerated.
        {"no account, unknown member", edited([](Json& j) {
             j.erase("account");
             j["somethingNew"] = {1, 2, 3};
         })},
        {"null optional", edited([](Json& j) { j["autoStartPlaylistId"] = nullptr; })},
        {"empty maps", edited([](Json& j) {
             j["itemsById"] = Json::object();
             j["events"] = Json::array();
         })},
        // Duplicate members: the last counts, as in the Json object.
        {"duplicate member, last valid", insertedAfter(sampleText(), "{", R"("itemsById":5,"events":{},)")},
        {"duplicate member, last invalid",
         insertedAfter(sampleText(), R"("theme":{)", R"("x":1},"itemsById":{)")},
        {"duplicate record, both valid",
         insertedAfter(
             sampleText(), R"("playlistsById":{)",
             R"("a-playlist":{"id":"other","name":"Other","infoOverlayAlwaysOn":true,"itemIds":[]},)")},
        {"duplicate record, first invalid",
         insertedAfter(sampleText(), R"("itemsById":{)", R"("a-i-video":{"sort":"x"},)")},
        {"duplicate record, last invalid",
         insertedAfter(sampleText(), R"("mediaById":{)", R"("zz":{},"b-cam":{},"a":1,"b-cam":{},)")},
        // Keys out of order (not written by the encoder, still read the same).
        {"records out of order", insertedAfter(sampleText(), R"("playlistsById":{)",
                                               R"("zz":{"id":"zz","name":"Z","infoOverlayAlwaysOn":false,)"
                                               R"("itemIds":[]},)")},
        {"record members out of order",
         insertedAfter(sampleText(), R"("events":[)",
                       R"({"oneOff":{"_0":{"playlistId":"p","id":"e","date":10.0,"id":"f"}}},)")},
        // Numbers of every kind in integer and floating places.
        {"integral float sort", edited([](Json& j) { j["itemsById"]["a-i-video"]["sort"] = 3.0; })},
        {"negative sort", edited([](Json& j) { j["itemsById"]["a-i-video"]["sort"] = -3; })},
        {"unsigned beyond int64", edited([](Json& j) { j["screen"]["version"] = 18446744073709551615ull; })},
        {"integer volume", edited([](Json& j) { j["itemsById"]["a-i-video"]["volume"] = 1; })},
    };
    for (const auto& [label, text] : cases)
        expectSameAsPlain(text, label);
}

// Every value in every place of the sample, and every member removed: the fast path gives what the plain
// decoding gives.
TEST(PersistedDataFast, AgreesWithPlainDecodingForAnyValueInAnyPlace) {
    Json base = Json::parse(sampleText());
    // Flattening gives one entry for each leaf, keyed by its path, such as
    // /events/1/oneOff/_0/date. Objects and arrays with content have no entry, so they are not
    // replaced as a whole.
    Json flat = base.flatten();
    // One value for each sort a decoder may treat separately: null, a fraction, a negative
    // integer, text, an object, and 2^64 - 1, which does not fit a signed 64-bit integer.
    const Json replacements[] = {nullptr, 1.5, -1, "x", Json::object(), 18446744073709551615ull};
    for (auto it = flat.begin(); it != flat.end(); ++it) {
        Json::json_pointer pointer(it.key());
        for (const Json& replacement : replacements) {
            // Edits the shared tree in place; each replacement overwrites the one before it.
            base[pointer] = replacement;
            expectSameAsPlainJson(base, it.key() + " = " + replacement.dump());
        }
        // The value from the flat copy goes back before the member is removed, and the removal
        // works on a separate tree, so these edits do not pile up from place to place.
        base[pointer] = *it;
        Json removed = fixtures::withoutPlace(base, pointer);
        expectSameAsPlainJson(removed, it.key() + " removed");
    }
}

TEST(PersistedDataFast, BrokenTextFailsWithoutCrashing) {
    const std::string sample = sampleText();
    // A parser that calls itself for each bracket could exhaust the stack at this depth; the call
    // has to return a failed result instead.
    const std::string deep(100000, '[');
    const std::string deepClosed = deep + std::string(100000, ']');
    // Numbers that break the text stand under the unknown member `x`, so 1e400, NaN and 01 must
    // fail even where no record reads them. The huge integer runs straight into the old version's
    // digits and forms one number. In the closed nesting case the brackets become the value of
    // `screen`, and the old value moves to the unknown member `s`.
    const std::pair<const char*, std::string> failing[] = {
        {"empty", ""},
        {"blank", " \n\t "},
        {"truncated", sample.substr(0, sample.size() / 2)},
        {"last byte cut", sample.substr(0, sample.size() - 1)},
        {"trailing garbage", sample + "x"},
        {"two documents", sample + sample},
        {"invalid UTF-8 in a string", insertedAfter(sample, R"("name":")", "\xff\xfe")},
        {"overlong UTF-8", insertedAfter(sample, R"("name":")", "\xc0\xaf")},
        {"encoded surrogate", insertedAfter(sample, R"("name":")", "\xed\xa0\x80")},
        {"lone escaped surrogate", insertedAfter(sample, R"("name":")", "\\ud800")},
        {"raw control character", insertedAfter(sample, R"("name":")", "\x01")},
        {"NUL byte", insertedAfter(sample, "{", std::string("\0", 1))},
        {"bad escape", insertedAfter(sample, R"("name":")", "\\x")},
        {"number overflow", insertedAfter(sample, "{", R"("x":1e400,)")},
        {"huge integer in an integer place",
         insertedAfter(sample, R"("version":)", "123456789012345678901234")},
        {"NaN", insertedAfter(sample, "{", R"("x":NaN,)")},
        {"leading zero", insertedAfter(sample, "{", R"("x":01,)")},
        {"deep nesting in a record", insertedAfter(sample, R"("theme":)", deep)},
        {"deep nesting closed in a record", insertedAfter(sample, R"("screen":)", deepClosed + ",\"s\":")},
        {"deep nesting alone", deepClosed},
        {"unclosed object", "{\"screen\": "},
    };
    for (const auto& [label, text] : failing) {
        Result<PersistedData> decoded = decodePersistedData(text);
        // Needed beside the comparison, which would also pass if both decoders accepted the text.
        EXPECT_FALSE(decoded.ok()) << label;
        expectSameAsPlain(text, label);
    }
}

TEST(PersistedDataFast, TextsBeyondTheFastParserStillDecodeAsBefore) {
    const std::string sample = sampleText();
    // The inserted number takes the member's place and the old value moves to an unknown member,
    // `t` or `v`. 10^20 is beyond 64 bits but fits a double, so the duration can hold it. Nesting
    // 3000 deep is accepted under an unknown member, so a depth limit must not refuse it there.
    const std::pair<const char*, std::string> accepted[] = {
        {"byte order mark", "\xef\xbb\xbf" + sample},
        {"integer beyond 64 bits in a float place",
         insertedAfter(sample, R"("transitionDuration":)", "100000000000000000000,\"t\":")},
        // Read as the nearest double (-2^63), which is in range.
        {"int64 minimum minus one", insertedAfter(sample, R"("version":)", "-9223372036854775809,\"v\":")},
        {"deep nesting under an unknown member",
         insertedAfter(sample, "{", "\"x\":" + std::string(3000, '[') + std::string(3000, ']') + ",")},
        {"whitespace around", "\r\n " + sample + " \t\n"},
    };
    for (const auto& [label, text] : accepted) {
        Result<PersistedData> decoded = decodePersistedData(text);
        // The message is built only when the expectation fails, so error() is not asked of a
        // successful result.
        EXPECT_TRUE(decoded.ok()) << label << ": " << decoded.error().message;
        expectSameAsPlain(text, label);
    }
}

}  // namespace
}  // namespace tarvello
