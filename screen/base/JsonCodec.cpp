/*
 * Holds the non-template half of the JSON codec: the primitive decoders and encoders, object
 * lookup, error paths and text parsing. Decoders check the JSON kind first and report a mismatch
 * through the context, which throws DecodingError with the path of the value; `out` is written
 * only once the value has passed. The templates in the header call these functions for the leaves
 * of a record, and its entry points catch what is thrown.
 */
#include "base/JsonCodec.h"

#include <cmath>
#include <limits>

namespace tarvello {

namespace {

// 2^63: the first double outside the signed 64-bit range (every double below it converts exactly).
constexpr double twoToThe63 = 9223372036854775808.0;

const char* typeName(const Json& json) {
    return json.type_name();
}

}  // namespace

// Nodes link from the value up to the root, so the chain is collected first and read backwards.
// Key "items", index 2 and key "id" give "items[2].id".
std::string JsonPath::text() const {
    std::vector<const JsonPath*> chain;
    for (const JsonPath* node = this; node != nullptr; node = node->parent)
        chain.push_back(node);
    std::string result;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonPath& node = **it;
        if (node.index >= 0) {
            result += "[" + std::to_string(node.index) + "]";
        } else {
            if (!result.empty())
                result += ".";
            result.append(node.key);
        }
    }
    return result;
}

// The path becomes text right here because its nodes live on the stack frames that the exception
// is about to unwind. A null path means the root value, and the message then stands alone.
DecodingError::DecodingError(const JsonPath* path, const std::string& message)
    : std::runtime_error(path == nullptr ? message : path->text() + ": " + message) {}

void decodeJson(const Json& json, std::string& out, const DecodeContext& ctx) {
    if (!json.is_string())
        ctx.fail(std::string("expected a string, found ") + typeName(json));
    out = json.get_ref<const std::string&>();
}

void decodeJson(const Json& json, bool& out, const DecodeContext& ctx) {
    if (!json.is_boolean())
        ctx.fail(std::string("expected a boolean, found ") + typeName(json));
    out = json.get<bool>();
}

void decodeJson(const Json& json, std::int64_t& out, const DecodeContext& ctx) {
    switch (json.type()) {
        case Json::value_t::number_integer:
            out = json.get<std::int64_t>();
            return;
        // Non-negative integers from parsed text arrive as this kind, so this is the usual branch.
        // 9223372036854775807 is the largest value accepted.
        case Json::value_t::number_unsigned: {
            auto value = json.get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                ctx.fail("integer out of the 64-bit range");
            }
            out = static_cast<std::int64_t>(value);
            return;
        }
        case Json::value_t::number_float: {
            double value = json.get<double>();
            // 3.0 decodes to 3, while 3.5 fails. The lower bound is inclusive because -2^63 is
            // itself a valid result, the upper one exclusive; a cast from outside this range would
            // be undefined.
            if (!std::isfinite(value) || value != std::trunc(value) || value < -twoToThe63 ||
                value >= twoToThe63) {
                ctx.fail("expected an integer, found a number with a fraction or out of range");
            }
            out = static_cast<std::int64_t>(value);
            return;
        }
        default:
            ctx.fail(std::string("expected an integer, found ") + typeName(json));
    }
}

void decodeJson(const Json& json, double& out, const DecodeContext& ctx) {
    if (!json.is_number())
        ctx.fail(std::string("expected a number, found ") + typeName(json));
    out = json.get<double>();
}

// The options pick one form for the whole decoding: with a text parser a numeric date fails, and
// without one a text date fails.
void decodeJson(const Json& json, Date& out, const DecodeContext& ctx) {
    const DateDecoding::TextParser& parser = ctx.options->dates.parseText;
    if (!parser) {
        if (!json.is_number())
            ctx.fail(std::string("expected a date as a number, found ") + typeName(json));
        double seconds = json.get<double>();
        if (!std::isfinite(seconds))
            ctx.fail("date is not a finite number");
        out = Date::fromReference(seconds);
        return;
    }
    if (!json.is_string())
        ctx.fail(std::string("expected a date as text, found ") + typeName(json));
    const auto& text = json.get_ref<const std::string&>();
    std::optional<Date> date = parser(text);
    if (!date)
        ctx.fail("invalid date \"" + text + "\"");
    out = *date;
}

Json encodeJson(const std::string& value) {
    return Json(value);
}
Json encodeJson(bool value) {
    return Json(value);
}
Json encodeJson(std::int64_t value) {
    return Json(value);
}

// JSON has no NaN or infinity, and dump() would write them as null, which a required field refuses
// when read back.
Json encodeJson(double value) {
    if (!std::isfinite(value))
        throw EncodingError("non-finite number");
    return Json(value);
}

// Writes the numeric form only, through the double overload, so a non-finite date is refused too.
Json encodeJson(Date value) {
    return encodeJson(value.sinceReference());
}

// Keeps a pointer to `json` and, inside the context, to the caller's path nodes; both must outlive
// the reader.
JsonReader::JsonReader(const Json& json, const DecodeContext& ctx) : json_(&json), ctx_(ctx) {
    if (!json.is_object())
        ctx.fail(std::string("expected an object, found ") + typeName(json));
}

// Treating null as missing serves optional fields; required() looks again with contains() to tell
// the two apart in its message.
const Json* JsonReader::find(std::string_view key) const {
    auto it = json_->find(key);
    if (it == json_->end() || it->is_null())
        return nullptr;
    return &*it;
}

// With names {"a", "b"} and only "b" present the result is 1, which makes eitherAlternative() read
// its second type. The initial names.size() is never returned, since a count of 0 fails.
std::size_t JsonReader::alternative(std::initializer_list<std::string_view> names) const {
    std::size_t found = names.size();
    std::size_t count = 0;
    std::size_t position = 0;
    for (std::string_view name : names) {
        if (json_->contains(name)) {
            ++count;
            found = position;
        }
        ++position;
    }
    if (count != 1)
        ctx_.fail("Invalid number of keys found, expected one.");
    return found;
}

// The local node is enough, as the error turns it into text before this frame ends.
void JsonReader::fail(std::string_view key, const std::string& message) const {
    JsonPath path{ctx_.path, key};
    throw DecodingError(&path, message);
}

// JsonReader::alternativePayload() reads this shape back.
Json encodeAlternative(std::string_view name, Json payload) {
    Json inner = Json::object();
    inner["_0"] = std::move(payload);
    Json outer = Json::object();
    outer[std::string(name)] = std::move(inner);
    return outer;
}

// Json::parse throws on malformed input, an empty text included; the exception stops here and its
// message goes into the error.
Result<Json> parseJsonText(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        return makeError(std::string("malformed JSON: ") + error.what());
    }
}

}  // namespace tarvello
