// Strict JSON decoding and encoding of the content records.
//
// Rules shared by every record: a required key must be present and not null; an optional key that is
// missing or null is absent; keys a record does not know are ignored; an enumeration accepts exactly its raw
// strings; integers are JSON integers in the signed 64-bit range, or floats with an exact integral value;
// records with alternatives are one key naming the alternative with the payload under "_0". Encoding
// leaves absent optionals out and refuses non-finite numbers.
//
// A record describes its fields once, in decoding order, and both directions walk that description:
//   struct Account {
//       std::string id;
//       std::optional<Date> since;
//       template <class Self, class Fields>
//       static void jsonFields(Self& self, Fields& fields) {
//           fields.required("id", self.id);
//           fields.optional("since", self.since);
//       }
//   };
// Decoding passes the record and a JsonReader, encoding the const record and a JsonWriter. A record whose
// JSON does not follow the shared rules writes its own overloads instead, found by argument-dependent
// lookup:
//   void decodeJson(const Json&, T&, const DecodeContext&);   // throws DecodingError
//   Json encodeJson(const T&);                                 // throws EncodingError
// Callers outside the codecs use decodeFromJson / decodeFromText / encodeToJson / encodeToText, which turn
// every failure into a Result error with a readable path and message.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Date.h"
#include "base/Result.h"

namespace tarvello {

using Json = nlohmann::json;

// Where in the document a value sits; a chain of stack nodes, turned into text only when decoding fails.
struct JsonPath {
    const JsonPath* parent = nullptr;
    std::string_view key;
    std::int64_t index = -1;  // >= 0 for an array element
    std::string text() const;
};

class DecodingError : public std::runtime_error {
  public:
    DecodingError(const JsonPath* path, const std::string& message);
};

class EncodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How date fields are read. The saved state writes dates as JSON numbers (seconds since 2001-01-01 UTC);
// the service sends them as text, read by the parser that the service decoding supplies.
struct DateDecoding {
    using TextParser = std::function<std::optional<Date>(std::string_view)>;
    TextParser parseText;  // empty: dates are numbers

    static DateDecoding saved() { return {}; }
    static DateDecoding service(TextParser parser) { return DateDecoding{std::move(parser)}; }
};

struct DecodeOptions {
    DateDecoding dates;
};

struct DecodeContext {
    const DecodeOptions* options;
    const JsonPath* path;

    DecodeContext at(const JsonPath* child) const { return DecodeContext{options, child}; }
    [[noreturn]] void fail(const std::string& message) const { throw DecodingError(path, message); }
};

// Enumerations with raw string values declare their table by specialising EnumTraits:
//   template <> struct EnumTraits<MixTrack> {
//       static constexpr std::string_view name = "MixTrack";
//       static constexpr std::array values{std::pair{MixTrack::audio, std::string_view("audio")}, ...};
//   };
template <class E>
struct EnumTraits;

template <class E>
concept RawEnum = requires {
    EnumTraits<E>::values;
    EnumTraits<E>::name;
};

template <RawEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [candidate, raw] : EnumTraits<E>::values) {
        if (candidate == value)
            return raw;
    }
    return {};
}

// The case whose raw value is exactly `raw` (case-sensitive), or nothing.
template <RawEnum E>
constexpr std::optional<E> enumFromRaw(std::string_view raw) {
    for (const auto& [candidate, text] : EnumTraits<E>::values) {
        if (text == raw)
            return candidate;
    }
    return std::nullopt;
}

// ---- Primitive codecs ----
void decodeJson(const Json& json, std::string& out, const DecodeContext& ctx);
void decodeJson(const Json& json, bool& out, const DecodeContext& ctx);
void decodeJson(const Json& json, std::int64_t& out, const DecodeContext& ctx);
void decodeJson(const Json& json, double& out, const DecodeContext& ctx);
void decodeJson(const Json& json, Date& out, const DecodeContext& ctx);

Json encodeJson(const std::string& value);
Json encodeJson(bool value);
Json encodeJson(std::int64_t value);
Json encodeJson(double value);
Json encodeJson(Date value);
// An already built value (a nested object assembled by hand).
inline Json encodeJson(const Json& value) {
    return value;
}

template <RawEnum E>
void decodeJson(const Json& json, E& out, const DecodeContext& ctx);
template <RawEnum E>
Json encodeJson(E value);

template <class T>
void decodeJson(const Json& json, std::vector<T>& out, const DecodeContext& ctx);
template <class T, class Compare>
void decodeJson(const Json& json, std::map<std::string, T, Compare>& out, const DecodeContext& ctx);
template <class T>
Json encodeJson(const std::vector<T>& values);
template <class T, class Compare>
Json encodeJson(const std::map<std::string, T, Compare>& values);

// Reads the members of one JSON object.
class JsonReader {
  public:
    // Fails unless `json` is an object.
    JsonReader(const Json& json, const DecodeContext& ctx);

    // The member under `key` when present and not null.
    const Json* find(std::string_view key) const;

    template <class T>
    void required(std::string_view key, T& out) const {
        JsonPath path{ctx_.path, key};
        const Json* value = find(key);
        if (value == nullptr) {
            throw DecodingError(&path,
                                json_->contains(key) ? "required value is null" : "required key missing");
        }
        decodeJson(*value, out, ctx_.at(&path));
    }

    template <class T>
    void optional(std::string_view key, std::optional<T>& out) const {
        const Json* value = find(key);
        if (value == nullptr) {
            out.reset();
            return;
        }
        JsonPath path{ctx_.path, key};
        T decoded{};
        decodeJson(*value, decoded, ctx_.at(&path));
        out = std::move(decoded);
    }

    // An optional record read by another field description than its own, `Description::jsonFields` (the
    // same record under other keys).
    template <class Description, class T>
    void optional(std::string_view key, std::optional<T>& out, Description) const {
        const Json* value = find(key);
        if (value == nullptr) {
            out.reset();
            return;
        }
        JsonPath path{ctx_.path, key};
        const JsonReader inner(*value, ctx_.at(&path));
        T decoded{};
        Description::jsonFields(decoded, inner);
        out = std::move(decoded);
    }

    // For records with alternatives: the position in `names` of the one alternative key present. Only the
    // listed names count (a key holding null counts too); none or several fail.
    std::size_t alternative(std::initializer_list<std::string_view> names) const;

    // Decodes the payload under "_0" of the alternative `name`.
    template <class T>
    void alternativePayload(std::string_view name, T& out) const {
        JsonPath path{ctx_.path, name};
        JsonReader inner(json_->find(name).value(), ctx_.at(&path));
        inner.required("_0", out);
    }

    // A record of two alternatives, `First` under `first` or `Second` under `second`: `out` is built
    // from the payload of the one present.
    template <class First, class Second, class Out>
    void eitherAlternative(std::string_view first, std::string_view second, Out& out) const {
        if (alternative({first, second}) == 0) {
            First payload;
            alternativePayload(first, payload);
            out = Out(std::move(payload));
        } else {
            Second payload;
            alternativePayload(second, payload);
            out = Out(std::move(payload));
        }
    }

    // The field description of a record of two alternatives, whose value() is a std::variant of the two.
    template <class Out>
    void alternatives(std::string_view first, std::string_view second, Out& out) const {
        using Variant = std::remove_cvref_t<decltype(out.value())>;
        eitherAlternative<std::variant_alternative_t<0, Variant>, std::variant_alternative_t<1, Variant>>(
            first, second, out);
    }

    const DecodeContext& context() const { return ctx_; }
    [[noreturn]] void fail(std::string_view key, const std::string& message) const;

  private:
    const Json* json_;
    DecodeContext ctx_;
};

// {name: {"_0": payload}}
Json encodeAlternative(std::string_view name, Json payload);

// Builds one JSON object; absent optionals are left out.
class JsonWriter {
  public:
    template <class T>
    void required(std::string_view key, const T& value) {
        object_[std::string(key)] = encodeField(key, value);
    }
    template <class T>
    void optional(std::string_view key, const std::optional<T>& value) {
        if (value)
            required(key, *value);
    }
    template <class Description, class T>
    void optional(std::string_view key, const std::optional<T>& value, Description) {
        if (!value)
            return;
        JsonWriter inner;
        try {
            Description::jsonFields(*value, inner);
        } catch (const EncodingError& error) {
            throw EncodingError(std::string(key) + "." + error.what());
        }
        object_[std::string(key)] = inner.take();
    }
    // A record of two alternatives: {name: {"_0": payload}} of the one it holds.
    template <class Record>
    void alternatives(std::string_view first, std::string_view second, const Record& record) {
        const auto& variant = record.value();
        object_ = variant.index() == 0 ? encodeAlternative(first, encodeJson(std::get<0>(variant)))
                                       : encodeAlternative(second, encodeJson(std::get<1>(variant)));
    }
    Json take() { return std::move(object_); }

  private:
    template <class T>
    static Json encodeField(std::string_view key, const T& value) {
        try {
            return encodeJson(value);
        } catch (const EncodingError& error) {
            throw EncodingError(std::string(key) + "." + error.what());
        }
    }
    Json object_ = Json::object();
};

// A record that describes its fields (see the top of this file).
template <class T>
concept JsonRecord = requires(T& record, const T& value, const JsonReader& reader, JsonWriter& writer) {
    T::jsonFields(record, reader);
    T::jsonFields(value, writer);
};

template <JsonRecord T>
void decodeJson(const Json& json, T& out, const DecodeContext& ctx);
template <JsonRecord T>
Json encodeJson(const T& value);

// ---- Template definitions ----
template <JsonRecord T>
void decodeJson(const Json& json, T& out, const DecodeContext& ctx) {
    const JsonReader reader(json, ctx);
    T::jsonFields(out, reader);
}

template <JsonRecord T>
Json encodeJson(const T& value) {
    JsonWriter writer;
    T::jsonFields(value, writer);
    return writer.take();
}

template <RawEnum E>
void decodeJson(const Json& json, E& out, const DecodeContext& ctx) {
    if (!json.is_string())
        ctx.fail(std::string("expected a string for ") + std::string(EnumTraits<E>::name));
    const auto& text = json.get_ref<const std::string&>();
    std::optional<E> value = enumFromRaw<E>(text);
    if (!value) {
        ctx.fail("invalid value \"" + text + "\" for " + std::string(EnumTraits<E>::name));
    }
    out = *value;
}

template <RawEnum E>
Json encodeJson(E value) {
    return Json(std::string(rawValue(value)));
}

template <class T>
void decodeJson(const Json& json, std::vector<T>& out, const DecodeContext& ctx) {
    if (!json.is_array())
        ctx.fail("expected an array");
    out.clear();
    out.reserve(json.size());
    std::int64_t index = 0;
    for (const Json& element : json) {
        JsonPath path{ctx.path, {}, index++};
        T value{};
        decodeJson(element, value, ctx.at(&path));
        out.push_back(std::move(value));
    }
}

template <class T, class Compare>
void decodeJson(const Json& json, std::map<std::string, T, Compare>& out, const DecodeContext& ctx) {
    if (!json.is_object())
        ctx.fail("expected an object");
    out.clear();
    // The members come in key order, so each insertion lands at the end.
    for (auto it = json.begin(); it != json.end(); ++it) {
        JsonPath path{ctx.path, it.key()};
        T value{};
        decodeJson(it.value(), value, ctx.at(&path));
        out.emplace_hint(out.end(), it.key(), std::move(value));
    }
}

template <class T>
Json encodeJson(const std::vector<T>& values) {
    Json array = Json::array();
    for (const T& value : values)
        array.push_back(encodeJson(value));
    return array;
}

template <class T, class Compare>
Json encodeJson(const std::map<std::string, T, Compare>& values) {
    Json object = Json::object();
    for (const auto& [key, value] : values) {
        try {
            object[key] = encodeJson(value);
        } catch (const EncodingError& error) {
            throw EncodingError(key + "." + error.what());
        }
    }
    return object;
}

// ---- Entry points: every failure becomes an Error, never an exception ----
Result<Json> parseJsonText(std::string_view text);

template <class T>
Result<T> decodeFromJson(const Json& json, const DecodeOptions& options = {}) {
    try {
        T value{};
        decodeJson(json, value, DecodeContext{&options, nullptr});
        return value;
    } catch (const DecodingError& error) {
        return makeError(error.what());
    } catch (const Json::exception& error) {
        return makeError(error.what());
    }
}

template <class T>
Result<T> decodeFromText(std::string_view text, const DecodeOptions& options = {}) {
    Result<Json> json = parseJsonText(text);
    if (!json)
        return json.error();
    return decodeFromJson<T>(*json, options);
}

template <class T>
Result<Json> encodeToJson(const T& value) {
    try {
        return encodeJson(value);
    } catch (const EncodingError& error) {
        return makeError(std::string("cannot encode: ") + error.what());
    }
}

template <class T>
Result<std::string> encodeToText(const T& value) {
    Result<Json> json = encodeToJson(value);
    if (!json)
        return json.error();
    return json->dump();
}

}  // namespace tarvello
