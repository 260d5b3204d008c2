// A command of the control page: one action, with the item and playlist it names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/JsonCodec.h"
#include "base/Result.h"

namespace tarvello {

// The ids matter only to jump, which needs itemId, and to startPlaylist, which needs both. The
// command handlers check that, not the decoder.
enum class WebRemoteAction {
    next,
    previous,
    playPause,
    jump,
    startPlaylist,
    back,
    up,
    down,
    left,
    right,
    select
};

// Ties each action to its text in the message. A new action needs a row here and a case in
// CommandRun::run; without the case it would end up in navigate and, not being an arrow, count as
// a select.
template <>
struct EnumTraits<WebRemoteAction> {
    static constexpr std::string_view name = "WebRemoteAction";
    static constexpr std::array values{
        std::pair{WebRemoteAction::next, std::string_view("next")},
        std::pair{WebRemoteAction::previous, std::string_view("previous")},
        std::pair{WebRemoteAction::playPause, std::string_view("playPause")},
        std::pair{WebRemoteAction::jump, std::string_view("jump")},
        std::pair{WebRemoteAction::startPlaylist, std::string_view("startPlaylist")},
        std::pair{WebRemoteAction::back, std::string_view("back")},
        std::pair{WebRemoteAction::up, std::string_view("up")},
        std::pair{WebRemoteAction::down, std::string_view("down")},
        std::pair{WebRemoteAction::left, std::string_view("left")},
        std::pair{WebRemoteAction::right, std::string_view("right")},
        std::pair{WebRemoteAction::select, std::string_view("select")}};
};

// The navigation handlers take whatever is not an arrow for a select, so this test alone decides
// between the two.
inline bool isArrow(WebRemoteAction action) {
    return action == WebRemoteAction::up || action == WebRemoteAction::down ||
           action == WebRemoteAction::left || action == WebRemoteAction::right;
}

struct WebRemoteCommand {
    WebRemoteAction action = WebRemoteAction::next;
    // Empty when the message names no item; jump and startPlaylist then answer 400.
    std::optional<std::string> itemId{};
    std::optional<std::string> playlistId{};

    bool operator==(const WebRemoteCommand&) const = default;
};

// Other keys of the message are ignored; an unknown action (also one in another letter case) fails.
void decodeJson(const Json& json, WebRemoteCommand& out, const DecodeContext& ctx);

}  // namespace tarvello
