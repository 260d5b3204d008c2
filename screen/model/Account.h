// The owner's account: brand-image versions and how the remote's centre click behaves.
#pragma once

#include <cstdint>
#include <string>

#include "base/JsonCodec.h"

namespace tarvello {

// These enumerators are tied to their JSON texts by the EnumTraits below, so a new style needs a
// pair there as well.
enum class ControlStyle { tap, swipe, click };

template <>
struct EnumTraits<ControlStyle> {
    static constexpr std::string_view name = "ControlStyle";
    static constexpr std::array values{std::pair{ControlStyle::tap, std::string_view("tap")},
                                       std::pair{ControlStyle::swipe, std::string_view("swipe")},
                                       std::pair{ControlStyle::click, std::string_view("click")}};
};

struct Account {
    std::string id{};
    std::string name{};
    // The version has the type logoImageFileURL takes, which turns 3 into "logo-3.png"; the two
    // background versions have their own prefixes.
    std::int64_t logoVersion = 0;
    std::int64_t homeBgVersion = 0;
    std::int64_t playlistBgVersion = 0;
    ControlStyle controlStyle = ControlStyle::tap;

    bool operator==(const Account&) const = default;

    // Self can be deduced as a const or a mutable Account, so one list of keys can serve writing
    // and reading; Fields decides what is done with each member.
    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("id", self.id);
        fields.required("name", self.name);
        fields.required("logoVersion", self.logoVersion);
        fields.required("homeBgVersion", self.homeBgVersion);
        fields.required("playlistBgVersion", self.playlistBgVersion);
        fields.required("controlStyle", self.controlStyle);
    }
};

}  // namespace tarvello
