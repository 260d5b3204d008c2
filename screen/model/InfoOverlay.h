// What a playlist's information overlay shows: three optional slots and a look.
#pragma once

#include <optional>
#include <string>

#include "base/JsonCodec.h"

namespace tarvello {

enum class InfoOverlayTheme { glass, basic };

template <>
struct EnumTraits<InfoOverlayTheme> {
    static constexpr std::string_view name = "InfoOverlayTheme";
    static constexpr std::array values{std::pair{InfoOverlayTheme::glass, std::string_view("glass")},
                                       std::pair{InfoOverlayTheme::basic, std::string_view("basic")}};
};

// A fixed text, the current time or the current date.
class InfoOverlaySlot {
  public:
    enum class Kind { text, clock, date };

    static InfoOverlaySlot text(std::string content) {
        return InfoOverlaySlot(Kind::text, std::move(content));
    }
    static InfoOverlaySlot clock() { return InfoOverlaySlot(Kind::clock, {}); }
    static InfoOverlaySlot date() { return InfoOverlaySlot(Kind::date, {}); }

    InfoOverlaySlot() = default;  // an empty text
    Kind kind() const { return kind_; }
    // The text of a text slot; empty for the others.
    const std::string& content() const { return content_; }

    bool operator==(const InfoOverlaySlot&) const = default;

  private:
    InfoOverlaySlot(Kind kind, std::string content) : kind_(kind), content_(std::move(content)) {}
    Kind kind_ = Kind::text;
    std::string content_;
};

struct InfoOverlayData {
    struct Slots {
        std::optional<InfoOverlaySlot> left{};
        std::optional<InfoOverlaySlot> center{};
        std::optional<InfoOverlaySlot> right{};
        bool operator==(const Slots&) const = default;
    };

    Slots slots{};
    InfoOverlayTheme theme = InfoOverlayTheme::glass;

    bool operator==(const InfoOverlayData&) const = default;
};

// The one lenient decoding of the content model: a slot that does not decode becomes absent, and any theme
// text other than exactly "basic" reads as glass. "slots" (an object) and "theme" (a string) are required.
void decodeJson(const Json& json, InfoOverlayData& out, const DecodeContext& ctx);
void decodeJson(const Json& json, InfoOverlaySlot& out, const DecodeContext& ctx);
Json encodeJson(const InfoOverlayData& data);
Json encodeJson(const InfoOverlaySlot& slot);

}  // namespace tarvello
