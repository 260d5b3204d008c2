// The bodies of the sync calls: GET "/sync/", POST "/sync/items", POST "/sync/media". Requests are only
// encoded, replies only decoded, strictly (see base/JsonCodec.h) and with the service's date texts (see
// serviceDecodeOptions): a failure anywhere inside fails the whole reply. Enumerated fields hold the content
// model's types, so an unknown raw value never gets past decoding.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Date.h"
#include "base/JsonCodec.h"
#include "model/Account.h"
#include "model/InfoOverlay.h"
#include "model/Media.h"
#include "model/Playlist.h"
#include "model/ScheduledEvent.h"
#include "model/Screen.h"
#include "model/Theme.h"

namespace tarvello {

struct SyncDataResult {
    struct Account {
        std::string id;
        std::string name;
        std::int64_t logoVersion = 0;
        std::int64_t homeBgVersion = 0;
        std::int64_t playlistBgVersion = 0;
        ControlStyle controlStyle = ControlStyle::tap;
        std::optional<std::string> logoUrl;
        std::optional<std::string> homeBgUrl;
        std::optional<std::string> playlistBgUrl;
    };
    struct Screen {
        std::string name;
        std::int64_t version = 0;
        ScreenOrientation orientation = ScreenOrientation::normal;
    };
    struct Playlist {
        std::string id;
        std::string name;
        Date updatedAt;
        std::optional<Date> startDate;
        std::optional<Date> endDate;
        std::optional<bool> infoOverlayAlwaysOn;
        std::optional<InfoOverlayData> infoOverlayData;
    };
    struct Event {
        std::string id;
        std::optional<DayOfWeak> day;
        std::optional<Date> date;
        Date time;
        std::string playlistId;
    };
    // The content model's theme; the service spells its colour keys differently ("primaryTextColor" for
    // "primaryText", "homeBgColor" for "homeBackground", ...), so the reply reads it with its own keys.
    using Theme = tarvello::Theme;

    Account account;
    Screen screen;
    std::vector<Playlist> playlists;
    std::vector<Event> events;
    std::optional<Theme> theme;
};

struct SyncItemParameters {
    std::vector<std::string> ids;
    bool supportsMixes = true;
    bool supportsSplits = true;
};

struct SyncItemResults {
    // The same record as the content model's stream.
    using Stream = StreamMedia;
    struct Items {
        std::string id;
        std::string playlistId;
        std::optional<std::string> parentItemId;
        std::optional<PlaylistItemType> itemType;
        std::optional<SplitLayout> splitLayout;
        std::optional<std::map<std::string, SplitFit>> splitFits;  // by region
        std::optional<std::string> splitRegion;
        std::optional<MixTrack> mixTrack;
        std::optional<MixTrack> mixDriver;
        std::optional<bool> shuffleAudio;
        std::optional<std::string> fileId;
        std::optional<std::string> mediaId;
        std::optional<std::string> externalMediaId;
        std::optional<std::string> streamId;
        std::optional<Stream> stream;
        std::int64_t sort = 0;
        NextAction nextAction = NextAction::next;
        std::optional<std::int64_t> duration;
        std::optional<PlaybackTransition> transition;
        std::optional<double> transitionDuration;
        std::optional<std::string> name;
        std::optional<std::int64_t> inPoint;
        std::optional<std::int64_t> outPoint;
        std::optional<std::int64_t> volume;
        std::optional<bool> showSubtitles;
        std::optional<bool> showOverlay;
    };
    std::vector<Items> items;
};

struct SyncMediaParameters {
    std::vector<std::string> mediaIds;
    std::vector<std::string> externalIds;
};

struct SyncMediaResults {
    struct Media {
        std::string id;
        std::string name;
        std::string fileId;
        std::string fileType;
        MediaType mediaType = MediaType::video;
        std::string size;  // decimal text
        std::int64_t thumbnailCount = 0;
        std::string thumbnailUrl;
        std::string mediaUrl;
        std::optional<std::int64_t> durationSeconds;
        std::optional<std::string> subtitleUrl;
    };
    std::vector<Media> media;
    std::vector<Media> externalMedia;
};

void decodeJson(const Json& json, SyncDataResult::Account& out, const DecodeContext& ctx);
void decodeJson(const Json& json, SyncDataResult::Screen& out, const DecodeContext& ctx);
void decodeJson(const Json& json, SyncDataResult::Playlist& out, const DecodeContext& ctx);
void decodeJson(const Json& json, SyncDataResult::Event& out, const DecodeContext& ctx);
void decodeJson(const Json& json, SyncDataResult& out, const DecodeContext& ctx);
void decodeJson(const Json& json, SyncItemResults::Items& out, const DecodeContext& ctx);
void decodeJson(const Json& json, SyncItemResults& out, const DecodeContext& ctx);
void decodeJson(const Json& json, SyncMediaResults::Media& out, const DecodeContext& ctx);
void decodeJson(const Json& json, SyncMediaResults& out, const DecodeContext& ctx);

Json encodeJson(const SyncItemParameters& parameters);
Json encodeJson(const SyncMediaParameters& parameters);

}  // namespace tarvello
