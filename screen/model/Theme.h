// The account's colours, backgrounds and screen-saver settings. Every field is optional: absent is "not set".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/JsonCodec.h"

namespace tarvello {

// A plain value whose members all start out unset, so a default-constructed Theme states no
// preference at all and its reader has to supply the fallbacks.
struct Theme {
    // Colours as hexadecimal text (see colorFromHex).
    std::optional<std::string> primaryText{};
    std::optional<std::string> secondaryText{};
    std::optional<std::string> primaryButton{};
    std::optional<std::string> primaryButtonText{};
    std::optional<std::string> secondaryButton{};
    std::optional<std::string> secondaryButtonText{};
    std::optional<std::string> homeBackground{};
    std::optional<std::string> playlistBackground{};
    // Three states: unset, false and true. Testing the optional itself only tells whether a value
    // is present, so an explicit false still passes such a test; read the contained value.
    std::optional<bool> hideLogo{};
    std::optional<bool> homeBgFill{};
    std::optional<bool> playlistBgFill{};
    // A present 0 is a value of its own and differs from unset.
    std::optional<std::int64_t> screenSaverIdleTimeOut{};  // minutes
    std::optional<std::string> screenSaverPlaylistId{};

    // Compares member by member; an unset flag and an explicit false count as different.
    bool operator==(const Theme&) const = default;

    // Self may be const or not, so one list can serve reading and writing. The keys match those in
    // visitTheme in Theme.cpp; a new member belongs in both lists.
    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.optional("primaryText", self.primaryText);
        fields.optional("secondaryText", self.secondaryText);
        fields.optional("primaryButton", self.primaryButton);
        fields.optional("primaryButtonText", self.primaryButtonText);
        fields.optional("secondaryButton", self.secondaryButton);
        fields.optional("secondaryButtonText", self.secondaryButtonText);
        fields.optional("homeBackground", self.homeBackground);
        fields.optional("playlistBackground", self.playlistBackground);
        fields.optional("hideLogo", self.hideLogo);
        fields.optional("homeBgFill", self.homeBgFill);
        fields.optional("playlistBgFill", self.playlistBgFill);
        fields.optional("screenSaverIdleTimeOut", self.screenSaverIdleTimeOut);
        fields.optional("screenSaverPlaylistId", self.screenSaverPlaylistId);
    }
};

}  // namespace tarvello
