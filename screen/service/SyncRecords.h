// The bodies of the sync calls: GET "/sync/", POST "/sync/items", POST "/sync/media". Requests are only
// encoded, replies only decoded (strictly; see WireJson.h). Enumerated fields hold their checked raw value.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/Date.h"

namespace tarvello {

struct SyncDataResult {
    struct Account {
        std::string id;
        std::string name;
        std::int64_t logoVersion = 0;
        std::int64_t homeBgVersion = 0;
        std::int64_t playlistBgVersion = 0;
        std::string controlStyle;  // "tap", "swipe", "click"
        std::optional<std::string> logoUrl;
        std::optional<std::string> homeBgUrl;
        std::optional<std::string> playlistBgUrl;
    };
    struct Screen {
        std::string name;
        std::int64_t version = 0;
        std::string orientation;  // "normal", "left", "right"
    };
    struct Playlist {
        std::string id;
        std::string name;
        Date updatedAt;
        std::optional<Date> startDate;
        std::optional<Date> endDate;
        std::optional<bool> infoOverlayAlwaysOn;
        std::optional<nlohmann::json> infoOverlayData;  // an object, decoded by the content model
    };
    struct Event {
        std::string id;
        std::optional<std::string> day;  // "SUNDAY" ... "SATURDAY"
        std::optional<Date> date;
        Date time;
        std::string playlistId;
    };
    struct Theme {
        std::optional<bool> hideLogo;
        std::optional<bool> homeBgFill;
        std::optional<bool> playlistBgFill;
        std::optional<std::string> primaryTextColor;
        std::optional<std::string> secondaryTextColor;
        std::optional<std::string> primaryButtonColor;
        std::optional<std::string> primaryButtonTextColor;
        std::optional<std::string> secondaryButtonColor;
        std::optional<std::string> secondaryButtonTextColor;
        std::optional<std::string> homeBgColor;
        std::optional<std::string> playlistBgColor;
        std::optional<std::int64_t> screenSaverIdleTimeOut;
        std::optional<std::string> screenSaverPlaylistId;
    };

    Account account;
    Screen screen;
    std::vector<Playlist> playlists;
    std::vector<Event> events;
    std::optional<Theme> theme;

    static SyncDataResult decode(const nlohmann::json& json);  // throws wire::WireDecodeError
};

struct SyncItemParameters {
    std::vector<std::string> ids;
    bool supportsMixes = true;
    bool supportsSplits = true;
    nlohmann::json toJson() const;
};

struct SyncItemResults {
    struct Stream {
        std::string id;
        std::string name;
        std::string url;
        std::string type;  // "hls", "image", "web"
    };
    struct Items {
        std::string id;
        std::string playlistId;
        std::optional<std::string> parentItemId;
        std::optional<std::string> itemType;     // "media", "mix", "split"
        std::optional<std::string> splitLayout;  // "two", "largeLeft", "largeRight", "quad"
        std::optional<std::map<std::string, std::string>> splitFits;  // region -> "fit" | "fill"
        std::optional<std::string> splitRegion;
        std::optional<std::string> mixTrack;   // "audio", "visual"
        std::optional<std::string> mixDriver;  // "audio", "visual"
        std::optional<bool> shuffleAudio;
        std::optional<std::string> fileId;
        std::optional<std::string> mediaId;
        std::optional<std::string> externalMediaId;
        std::optional<std::string> streamId;
        std::optional<Stream> stream;
        std::int64_t sort = 0;
        std::string nextAction;  // "pause", "next", "loop"
        std::optional<std::int64_t> duration;
        std::optional<std::string> transition;  // "dissolve"
        std::optional<double> transitionDuration;
        std::optional<std::string> name;
        std::optional<std::int64_t> inPoint;
        std::optional<std::int64_t> outPoint;
        std::optional<std::int64_t> volume;
        std::optional<bool> showSubtitles;
        std::optional<bool> showOverlay;
    };
    std::vector<Items> items;

    static SyncItemResults decode(const nlohmann::json& json);
};

struct SyncMediaParameters {
    std::vector<std::string> mediaIds;
    std::vector<std::string> externalIds;
    nlohmann::json toJson() const;
};

struct SyncMediaResults {
    struct Media {
        std::string id;
        std::string name;
        std::string fileId;
        std::string fileType;
        std::string mediaType;  // "audio", "image", "video", "document"
        std::string size;       // decimal text
        std::int64_t thumbnailCount = 0;
        std::string thumbnailUrl;
        std::string mediaUrl;
        std::optional<std::int64_t> durationSeconds;
        std::optional<std::string> subtitleUrl;
    };
    std::vector<Media> media;
    std::vector<Media> externalMedia;

    static SyncMediaResults decode(const nlohmann::json& json);
};

}  // namespace tarvello
