// What the service link hands the application state: the stages of a sync, the answer of an enrollment poll
// and the play counts a status report delivered. Plain values; the state's commands store them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Account.h"
#include "model/Playlist.h"
#include "model/ScheduledEvent.h"
#include "model/Screen.h"
#include "model/Theme.h"

namespace tarvello {

// The first stage of a sync: the account, the screen's name, version and orientation, and the theme.
struct SyncAccountStage {
    Account account;
    std::string screenName;
    std::int64_t screenVersion = 0;
    ScreenOrientation screenOrientation = ScreenOrientation::normal;
    std::optional<Theme> theme;  // nothing: the reply carries no theme and the stored one stays
};

// The second stage: the playlists that have items, all items, and the events of those playlists.
struct SyncPlaylistStage {
    std::map<std::string, Playlist> playlistsById;
    std::map<std::string, PlaylistItem> itemsById;
    std::vector<ScheduledEvent> events;
};

// The service's answer to an enrollment poll.
struct EnrollmentReply {
    bool activated = false;
    std::string screenId;
    std::optional<std::string> activationCode;
    std::optional<std::string> name;
};

// The plays a status report carried, by media id.
struct ReportedPlays {
    std::map<std::string, std::int64_t> media;
    std::map<std::string, std::int64_t> externalMedia;
};

}  // namespace tarvello
