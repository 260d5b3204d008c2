/*
 * Turns player state into text for diagnostics. The enum overloads supply fixed words, and the
 * diagnostics line joins them with the numbers, the shortened URL and the error read from the
 * player. As it calls the player's methods, it belongs on the main loop.
 */
#include "platform/Player.h"

#include <cstdio>

namespace tarvello {

const char* toString(PlayerStatus status) {
    switch (status) {
        case PlayerStatus::unknown:
            return "unknown";
        case PlayerStatus::readyToPlay:
            return "readyToPlay";
        case PlayerStatus::failed:
            return "failed";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch, a
    // compiler can warn when a new enumerator is left unhandled.
    return "unrecognized";
}

const char* toString(TimeControlStatus status) {
    switch (status) {
        case TimeControlStatus::paused:
            return "paused";
        case TimeControlStatus::waitingToPlay:
            return "waiting";
        case TimeControlStatus::playing:
            return "playing";
    }
    return "unrecognized";
}

const char* toString(PlayerEventKind kind) {
    switch (kind) {
        case PlayerEventKind::playedToEnd:
            return "playedToEnd";
        case PlayerEventKind::failedToPlayToEnd:
            return "failedToPlayToEnd";
        case PlayerEventKind::stalled:
            return "stalled";
        case PlayerEventKind::timeJumped:
            return "timeJumped";
    }
    return "unrecognized";
}

std::string playerDiagnosticsText(const Player* player) {
    if (!player)
        return "player=none";
    auto item = player->currentItem();
    std::string url = "none";
    if (item) {
        auto slash = item->url.find_last_of('/');
        url = slash == std::string::npos ? item->url : item->url.substr(slash + 1);
    }
    char numbers[160];
    auto duration = player->duration();
    // A time of -1.000 marks a missing item, since currentTime() would give 0 there, the same as
    // an item at its start.
    std::snprintf(numbers, sizeof numbers, " rate=%.1f time=%.3f", player->rate(),
                  item ? player->currentTime() : -1.0);
    std::string durationText = "indefinite";
    if (duration) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", *duration);
        durationText = text;
    }
    return std::string("status=") + toString(player->status()) + " item=" + toString(player->itemStatus()) +
           " control=" + toString(player->timeControlStatus()) + numbers + " duration=" + durationText +
           " url=" + url + " error=" + player->itemError().value_or("none");
}

}  // namespace tarvello
