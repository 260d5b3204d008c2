// Whole-text JSON parsing for large documents read at once (the saved state).
//
// The text is parsed in one pass into a compact read-only document; values are then handed out one
// subtree at a time as Json, so the strict record decoders apply unchanged while no Json tree of the
// whole document is ever built (building and freeing that tree costs far more than parsing).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "base/JsonCodec.h"
#include "base/Result.h"

namespace tarvello {

// One value of a FastJsonDocument; valid while the document lives.
class FastJsonValue {
  public:
    bool isObject() const;
    bool isArray() const;

    // The same Json that Json::parse gives for this value's text: the last of duplicate keys wins,
    // non-negative integers are unsigned, negative ones signed, anything with a fraction or exponent a float
    // (only "-0" differs: unsigned zero here, signed zero there; same value, same text).
    Json toJson() const;
    // Makes `target` equal to toJson(), reusing its storage: records of one shape decoded one after another
    // through the same Json then need hardly any allocation.
    void assignTo(Json& target) const;

    // The members of an object in text order, duplicates included; nothing for any other value.
    void forEachMember(
        const std::function<void(std::string_view key, const FastJsonValue& value)>& visit) const;
    // The elements of an array in order; nothing for any other value.
    void forEachElement(const std::function<void(const FastJsonValue& value)>& visit) const;

  private:
    friend class FastJsonValueAccess;
    // The parser's own element handle (a document pointer and a position), kept opaque so that the parser's
    // header stays out of every user of this one.
    alignas(8) std::array<std::byte, 16> element_{};
};

class FastJsonDocument {
  public:
    // Nesting deeper than this is refused (keeps the conversion to Json shallow on any stack).
    static constexpr std::size_t maxDepth = 256;

    // Fails on any text that is not one complete JSON value in valid UTF-8. Also refuses a few texts that
    // Json::parse accepts: a leading byte order mark, integers beyond the 64-bit ranges and nesting deeper
    // than maxDepth; callers that must accept those fall back to Json::parse.
    static Result<FastJsonDocument> parse(std::string_view text);

    FastJsonDocument(FastJsonDocument&&) noexcept;
    FastJsonDocument& operator=(FastJsonDocument&&) noexcept;
    ~FastJsonDocument();

    FastJsonValue root() const;

  private:
    struct Parsed;
    explicit FastJsonDocument(std::unique_ptr<Parsed> parsed);
    std::unique_ptr<Parsed> parsed_;
};

}  // namespace tarvello
