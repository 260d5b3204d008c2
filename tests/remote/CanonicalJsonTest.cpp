/*
 * Pins the text that writeCanonicalJson gives for a Json value: the exact bytes, their
 * independence of the order in which keys were added, and the refusal of numbers JSON cannot
 * express. The first two tests go through written, which reports a refusal as a test failure; the
 * last calls the writer itself, because there a refusal is the wanted result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "remote/CanonicalJson.h"

namespace tarvello {
namespace {

std::string written(const Json& value) {
    Result<std::string> text = writeCanonicalJson(value);
    // EXPECT_TRUE, because the ASSERT macros need a function that returns void; the second ok()
    // check keeps a refused value from being dereferenced.
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().message);
    return text.ok() ? *text : "";
}

TEST(CanonicalJson, WritesGoldenTexts) {
    struct Case {
        const char* name;
        Json value;
        std::string expected;
    };
    // Keys sort by their bytes: Z (5A), a (61), ~ (7E), then é, whose first byte is C3. In the bad
    // UTF-8 case C3 asks for a continuation byte but "(" follows, so C3 alone is replaced and "("
    // stays.
    const std::vector<Case> cases = {
        {"scalars",
         Json::array({nullptr, true, false, -7, std::uint64_t{18446744073709551615ULL}, 12.5, 3.0}),
         R"([null,true,false,-7,18446744073709551615,12.5,3.0])"},
        {"empty containers", Json{{"list", Json::array()}, {"object", Json::object()}},
         R"({"list":[],"object":{}})"},
        {"keys sorted at every level",
         Json{{"b", Json{{"z", 1}, {"a", Json::array({Json{{"y", 2}, {"x", 3}}})}}}, {"a", nullptr}},
         R"({"a":null,"b":{"a":[{"x":3,"y":2}],"z":1}})"},
        {"upper case before lower case, ASCII before multibyte", Json{{"é", 1}, {"a", 2}, {"Z", 3}, {"~", 4}},
         R"({"Z":3,"a":2,"~":4,"é":1})"},
        {"slash escaped in values and keys", Json{{"a/b", "/api/thumbnail/x"}},
         R"({"a\/b":"\/api\/thumbnail\/x"})"},
        {"quote, backslash and controls", Json("q\"b\\n\nt\tc\x01"), R"("q\"b\\n\nt\tc\u0001")"},
        {"multibyte text kept as UTF-8", Json("Grüße 日本 🎬"), "\"Grüße 日本 🎬\""},
        {"bad UTF-8 replaced", Json(std::string("a\xC3(b\xFF")), "\"a\xEF\xBF\xBD(b\xEF\xBF\xBD\""},
        {"truncated sequence replaced", Json(std::string("\xE6\x97")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.value), c.expected) << c.name;
}

TEST(CanonicalJson, EqualValuesGiveEqualBytes) {
    Json first = Json::object();
    first["items"] = Json::array({1, 2});
    first["progress"] = nullptr;
    first["catalogRevision"] = 3;
    Json second = Json::parse(R"({"progress":null,"catalogRevision":3,"items":[1,2]})");
    EXPECT_EQ(written(first), written(second));
    // Parsing the text and writing it again must change nothing.
    EXPECT_EQ(written(Json::parse(written(first))), written(first));
}

TEST(CanonicalJson, RefusesNumbersThatAreNotFinite) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        // The bad number sits two objects deep, so the refusal has to come up through the nested
        // levels.
        EXPECT_FALSE(writeCanonicalJson(Json{{"progress", Json{{"elapsedSeconds", bad}}}}).ok());
    }
}

}  // namespace
}  // namespace tarvello
