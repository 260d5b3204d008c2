/*
 * Checks the JSON codec by sending small structs through it in both directions. The decodeJson and
 * encodeJson overloads below describe each struct key by key, and the library templates reach them
 * through the struct's type, so a test only calls decodeFromText, encodeToJson or a relative.
 * Sample covers the kinds of field, while Either covers a value that is one of two alternatives.
 * Failures come back as a Result whose message the tests read, not as exceptions.
 */
#include "base/JsonCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvello {
namespace {

enum class Shade { light, dark };

// One field for each kind of value the codec handles here. The defaulted comparison lets the
// round-trip test compare a whole decoded Sample with the one it started from.
struct Sample {
    std::string id;
    std::optional<std::string> label;
    std::optional<Shade> shade;
    std::optional<std::int64_t> count;
    std::optional<double> ratio;
    std::optional<Date> when;
    bool operator==(const Sample&) const = default;
};

struct First {
    std::string value;
    bool operator==(const First&) const = default;
};

}  // namespace

// The unnamed namespace is closed around this specialization because it has to be declared in a
// namespace that encloses EnumTraits itself. It also has to stand before decodeJson for Sample,
// whose use of the Shade field needs it.
template <>
struct EnumTraits<Shade> {
    // This text ends up in error messages: a bad shade is reported as "invalid value "grey" for
    // Shade".
    static constexpr std::string_view name = "Shade";
    // The strings are the JSON spellings and are matched exactly, case included.
    static constexpr std::array values{std::pair{Shade::light, std::string_view("light")},
                                       std::pair{Shade::dark, std::string_view("dark")}};
};

namespace {

// The keys must stay the same as in encodeJson below, or the round trip fails. Keys that are not
// asked for here are ignored rather than refused.
void decodeJson(const Json& json, Sample& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.optional("label", out.label);
    r.optional("shade", out.shade);
    r.optional("count", out.count);
    r.optional("ratio", out.ratio);
    r.optional("when", out.when);
}

// An empty optional leaves its key out altogether instead of writing null; decoding treats both
// alike.
Json encodeJson(const Sample& sample) {
    JsonWriter w;
    w.required("id", sample.id);
    w.optional("label", sample.label);
    w.optional("shade", sample.shade);
    w.optional("count", sample.count);
    w.optional("ratio", sample.ratio);
    w.optional("when", sample.when);
    return w.take();
}

void decodeJson(const Json& json, First& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("value", out.value);
}

struct Either {
    std::variant<First, Sample> value;
};

// The key names the alternative and its payload sits one level deeper, under "_0": {"first":
// {"_0": {"value": "x"}}} gives a First. The number returned by alternative() is a position in the
// list passed to it, so a change to the order of that list must be matched in the comparison with
// 0.
void decodeJson(const Json& json, Either& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    if (r.alternative({"first", "sample"}) == 0) {
        First first;
        r.alternativePayload("first", first);
        out.value = first;
    } else {
        Sample sample;
        r.alternativePayload("sample", sample);
        out.value = sample;
    }
}

Result<Sample> decodeSample(const char* text) {
    return decodeFromText<Sample>(text);
}

TEST(JsonCodec, RequiredOptionalAndUnknownKeys) {
    struct Case {
        const char* json;
        bool ok;
    };
    // A null counts as absent, which suits an optional field but fails the required id. A value of
    // the wrong type fails even in an optional field and is not quietly dropped. The last two
    // cases are not complete JSON at all: they must come back as a failed Result too.
    const Case cases[] = {
        {R"({"id": "a"})", true},
        {R"({"id": "a", "label": null, "shade": null, "count": null})", true},
        {R"({"id": "a", "somethingElse": [1, {"x": 2}]})", true},
        {R"({})", false},
        {R"({"id": null})", false},
        {R"({"id": 5})", false},
        {R"({"id": "a", "label": 5})", false},
        {R"([{"id": "a"}])", false},
        {R"("id")", false},
        {R"({"id": "a")", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeSample(c.json).ok(), c.ok) << c.json;
    }
    // The table only looks at success, so this checks that null really leaves the field empty.
    Result<Sample> nulls = decodeSample(R"({"id": "a", "label": null})");
    ASSERT_TRUE(nulls.ok());
    EXPECT_FALSE(nulls->label.has_value());
}

TEST(JsonCodec, EnumValuesMustMatchExactly) {
    EXPECT_EQ(decodeSample(R"({"id": "a", "shade": "dark"})")->shade, Shade::dark);
    for (const char* json : {R"({"id": "a", "shade": "Dark"})", R"({"id": "a", "shade": ""})",
                             R"({"id": "a", "shade": "dim"})", R"({"id": "a", "shade": 1})"}) {
        EXPECT_FALSE(decodeSample(json).ok()) << json;
    }
    // The direct lookup answers an unknown spelling with nullopt, not with an error.
    EXPECT_EQ(enumFromRaw<Shade>("light"), Shade::light);
    EXPECT_EQ(enumFromRaw<Shade>("LIGHT"), std::nullopt);
    EXPECT_EQ(rawValue(Shade::dark), "dark");
}

TEST(JsonCodec, IntegerForms) {
    struct Case {
        const char* count;
        std::optional<std::int64_t> expected;  // nothing: fails
    };
    // What counts is the value and not the spelling: 1.0 and -3e2 are whole numbers and pass, 1.5
    // does not. The limits are those of a signed 64-bit integer: 9223372036854775807 fits and one
    // more does not. 18446744073709551615 would fit only an unsigned field, and 9.3e18 is whole
    // but lies above the limit of about 9.22e18.
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"1.0", 1},
        {"-3e2", -300},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"9.3e18", std::nullopt},
        {"1e300", std::nullopt},
        {"1.5", std::nullopt},
        {"\"3\"", std::nullopt},
        {"true", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const Case& c : cases) {
        // The text is pasted in unquoted, so the case with its own quotes becomes a JSON string
        // and the others stay numbers, a boolean or an array.
        std::string json = std::string(R"({"id": "a", "count": )") + c.count + "}";
        Result<Sample> decoded = decodeSample(json.c_str());
        if (c.expected) {
            ASSERT_TRUE(decoded.ok()) << c.count << ": " << decoded.error().message;
            EXPECT_EQ(decoded->count, c.expected) << c.count;
        } else {
            EXPECT_FALSE(decoded.ok()) << c.count;
        }
    }
}

TEST(JsonCodec, AlternativesNeedExactlyOneKey) {
    struct Case {
        const char* json;
        int alternative;  // -1: fails with the key-count message, -2: fails otherwise
    };
    // Only known keys are counted, so "other" beside "sample" does no harm, and "other" alone
    // counts as none. A known key counts even when its value is null: "first" with "sample": null
    // makes two keys and gives -1, while "first": null alone passes the count and then fails on
    // its payload, giving -2.
    const Case cases[] = {
        {R"({"first": {"_0": {"value": "x"}}})", 0},
        {R"({"sample": {"_0": {"id": "s"}}, "other": 1})", 1},
        {R"({})", -1},
        {R"({"other": {"_0": {}}})", -1},
        {R"({"first": {"_0": {"value": "x"}}, "sample": {"_0": {"id": "s"}}})", -1},
        {R"({"first": {"_0": {"value": "x"}}, "sample": null})", -1},
        {R"({"first": null})", -2},
        {R"({"first": {}})", -2},
        {R"({"first": {"_0": null}})", -2},
        {R"({"first": {"_1": {"value": "x"}}})", -2},
        {R"({"first": {"_0": {"value": 1}}})", -2},
    };
    for (const Case& c : cases) {
        Result<Either> decoded = decodeFromText<Either>(c.json);
        if (c.alternative >= 0) {
            ASSERT_TRUE(decoded.ok()) << c.json << ": " << decoded.error().message;
            EXPECT_EQ(static_cast<int>(decoded->value.index()), c.alternative) << c.json;
            continue;
        }
        ASSERT_FALSE(decoded.ok()) << c.json;
        bool keyCount =
            decoded.error().message.find("Invalid number of keys found, expected one.") != std::string::npos;
        EXPECT_EQ(keyCount, c.alternative == -1) << c.json << ": " << decoded.error().message;
    }
}

TEST(JsonCodec, ErrorsNameThePath) {
    // Array positions appear as [1], and object and map keys are joined with dots, with no dot in
    // front of the first.
    Result<std::vector<Sample>> decoded =
        decodeFromText<std::vector<Sample>>(R"([{"id": "a"}, {"id": "b", "shade": "grey"}])");
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().message, "[1].shade: invalid value \"grey\" for Shade");

    Result<std::map<std::string, Sample>> missing =
        decodeFromText<std::map<std::string, Sample>>(R"({"k": {}})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "k.id: required key missing");
}

TEST(JsonCodec, DatesFollowTheChosenForm) {
    Result<Sample> saved = decodeSample(R"({"id": "a", "when": 12.5})");
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->when, Date::fromReference(12.5));
    EXPECT_FALSE(decodeSample(R"({"id": "a", "when": "2024-01-01"})").ok());

    // The service form hands the text to this function, and nullopt from it makes the whole decode
    // fail. Numbers, which the default form requires, are refused in this form.
    DecodeOptions service{DateDecoding::service([](std::string_view text) -> std::optional<Date> {
        if (text == "noon")
            return Date::fromReference(43200);
        return std::nullopt;
    })};
    Result<Sample> parsed = decodeFromText<Sample>(R"({"id": "a", "when": "noon"})", service);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->when, Date::fromReference(43200));
    EXPECT_FALSE(decodeFromText<Sample>(R"({"id": "a", "when": "dusk"})", service).ok());
    EXPECT_FALSE(decodeFromText<Sample>(R"({"id": "a", "when": 5})", service).ok());
}

TEST(JsonCodec, EncodingLeavesAbsentOptionalsOutAndRefusesNonFiniteNumbers) {
    // The label is empty, so the expected JSON below has no "label" key.
    Sample sample{"a", std::nullopt, Shade::light, 3, 0.25, Date::fromReference(100)};
    Result<Json> json = encodeToJson(sample);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(*json,
              Json::parse(R"({"id": "a", "shade": "light", "count": 3, "ratio": 0.25, "when": 100.0})"));
    EXPECT_EQ(decodeFromJson<Sample>(*json).value(), sample);

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Sample broken = sample;
        broken.ratio = bad;
        EXPECT_FALSE(encodeToText(broken).ok());
        // The ratio is cleared first so that the date alone causes the second failure. Negating
        // `bad` tries minus infinity here, where the ratio had plus infinity.
        broken.ratio.reset();
        broken.when = Date::fromReference(-bad);
        EXPECT_FALSE(encodeToText(broken).ok());
    }
}

}  // namespace
}  // namespace tarvello
