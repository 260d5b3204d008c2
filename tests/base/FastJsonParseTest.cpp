/*
 * Holds the fast parser to the results of `Json::parse`, value by value and number type by number
 * type. The same list of texts serves fresh conversion through `toJson` and repeated assignment
 * into one Json. Other tests cover the order in which members are visited and the texts that must
 * be refused, including the nesting limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/FastJsonParse.h"

namespace tarvello {
namespace {

// Same value and same kind of number all through (Json's == takes 1 and 1u and 1.0 as equal).
void expectSameJson(const Json& actual, const Json& expected, const std::string& label) {
    EXPECT_EQ(actual, expected) << label;
    EXPECT_EQ(actual.dump(), expected.dump()) << label;
    // Flattening gives one entry per leaf, keyed by its path, so number types can be compared at
    // any depth. A bare scalar becomes a single entry under the empty path.
    Json flatActual = actual.flatten();
    Json flatExpected = expected.flatten();
    // Sizes come first because `flatActual[...]` adds a null for a missing key instead of failing.
    ASSERT_EQ(flatActual.size(), flatExpected.size()) << label;
    for (auto it = flatExpected.begin(); it != flatExpected.end(); ++it)
        EXPECT_EQ(flatActual[it.key()].type(), it->type()) << label << " at " << it.key();
}

// The long integers sit on the 64-bit edges: 9223372036854775807 is the largest signed value, one
// more needs unsigned, and 18446744073709551615 is the largest unsigned. In the repeated "k" the
// last value wins.
const char* const texts[] = {
    "0",
    "5",
    "-5",
    "9223372036854775807",
    "9223372036854775808",
    "18446744073709551615",
    "-9223372036854775808",
    "1.5",
    "-0.0",
    "1e3",
    "2.5E-3",
    "true",
    "null",
    R"("")",
    R"("a\"b\\c\n\u00e9\ud83d\ude00\u0000")",
    "\"\xc3\xa9 \xf0\x9f\x98\x80\"",
    "[]",
    "{}",
    R"([1, -1, 1.0, "x", null, false, [[]], {"a": {}}])",
    R"({"b": 1, "a": [2, {"c": null}], "a longer key than fits in place": "a longer text than fits in place"})",
    R"({"k": 1, "k": "last"})",
    R"({"z": 1, "a": 2, "m": {"y": 0, "x": [1]}})",
    R"({"id": "p", "sort": 3, "mediaId": "m", "volume": 0.5})",
    R"({"id": "q", "sort": -3, "transition": "dissolve"})",
    R"({"id": "r", "childItemIds": ["a", "b", "c"], "sort": 1.0})",
    R"({"id": "s", "childItemIds": ["d"], "sort": 18446744073709551615})",
};

TEST(FastJsonParse, ValuesConvertAsJsonParseReadsThem) {
    for (const char* text : texts) {
        Result<FastJsonDocument> document = FastJsonDocument::parse(text);
        ASSERT_TRUE(document.ok()) << text << ": " << document.error().message;
        expectSameJson(document->root().toJson(), Json::parse(text), text);
    }
    // The one difference: "-0" is unsigned zero here, signed zero for Json::parse (same value and text).
    Json negativeZero = FastJsonDocument::parse("[-0]").value().root().toJson();
    // Compared without `expectSameJson`, whose type check would tell signed from unsigned.
    EXPECT_EQ(negativeZero, Json::parse("[-0]"));
    EXPECT_EQ(negativeZero.dump(), "[0]");
}

// One Json reused for value after value of changing shape ends up equal to each in turn.
TEST(FastJsonParse, AssigningReusesOneJsonForValueAfterValue) {
    std::vector<FastJsonDocument> documents;
    for (const char* text : texts)
        documents.push_back(std::move(FastJsonDocument::parse(text).value()));
    Json reused;
    // The second round runs backwards, so each value also follows a different neighbour: with 26
    // texts it starts at index 25. Members or elements left over from the previous value would
    // show up as a difference.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < documents.size(); ++i) {
            std::size_t at = round == 0 ? i : documents.size() - 1 - i;
            documents[at].root().assignTo(reused);
            expectSameJson(reused, Json::parse(texts[at]), texts[at]);
        }
    }
}

TEST(FastJsonParse, MembersAndElementsInTextOrder) {
    FastJsonDocument document =
        std::move(FastJsonDocument::parse(R"({"b": [1, 2], "a": 3, "b": 4})").value());
    std::vector<std::string> keys;
    document.root().forEachMember([&](std::string_view key, const FastJsonValue& value) {
        keys.emplace_back(key);
        if (value.isArray()) {
            int count = 0;
            value.forEachElement([&](const FastJsonValue&) { ++count; });
            EXPECT_EQ(count, 2);
        }
    });
    // Both "b" members are visited, unlike in `toJson`, where a repeated key keeps only its last
    // value.
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_TRUE(document.root().isObject());
    EXPECT_FALSE(document.root().isArray());
}

TEST(FastJsonParse, RefusesMalformedTextAndWhatItCannotHold) {
    // Among these are a byte that is not UTF-8, surrogates without a partner (raw and escaped), an
    // unescaped control character, a number too big for a double, an integer beyond 64 bits, a
    // leading byte order mark, and nesting one level past `maxDepth`.
    const std::string refused[] = {
        "",
        "   ",
        "{",
        R"({"a": 1,})",
        "[1] [2]",
        "\"\xff\"",
        "\"\xed\xa0\x80\"",
        R"("\ud800")",
        "\"a\x01\"",
        "[1e400]",
        "[01]",
        "[NaN]",
        "[100000000000000000000]",
        "\xef\xbb\xbf[1]",
        std::string(FastJsonDocument::maxDepth + 1, '[') + std::string(FastJsonDocument::maxDepth + 1, ']'),
        std::string(100000, '['),
    };
    // The label is cut to 40 characters because one text is 100000 brackets long.
    for (const std::string& text : refused)
        EXPECT_FALSE(FastJsonDocument::parse(text).ok()) << text.substr(0, 40);
    // Exactly `maxDepth` levels must still parse, which together with the refused row pins the
    // limit from both sides.
    std::string deepest =
        std::string(FastJsonDocument::maxDepth, '[') + std::string(FastJsonDocument::maxDepth, ']');
    EXPECT_TRUE(FastJsonDocument::parse(deepest).ok());
}

}  // namespace
}  // namespace tarvello
