// The records the control page receives: the state snapshot with its playlists, items, mix summaries, split
// regions and progress. Plain values, only ever written. Every key is written: an absent optional value as
// null, an empty list as [].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/JsonCodec.h"
#include "model/Playlist.h"

namespace tarvello {

// What an item shows: a media file's type; a stream's as video (live stream), image (image feed) or web
// (web-page feed); a split; unknown for an item without media that is no split (a mix).
enum class WebRemoteItemKind { audio, image, video, document, web, split, unknown };
// The screen's state as the page shows it.
enum class WebRemoteStatus { standby, home, playlist, playing, paused };

template <>
struct EnumTraits<WebRemoteItemKind> {
    static constexpr std::string_view name = "WebRemoteItemKind";
    static constexpr std::array values{std::pair{WebRemoteItemKind::audio, std::string_view("audio")},
                                       std::pair{WebRemoteItemKind::image, std::string_view("image")},
                                       std::pair{WebRemoteItemKind::video, std::string_view("video")},
                                       std::pair{WebRemoteItemKind::document, std::string_view("document")},
                                       std::pair{WebRemoteItemKind::web, std::string_view("web")},
                                       std::pair{WebRemoteItemKind::split, std::string_view("split")},
                                       std::pair{WebRemoteItemKind::unknown, std::string_view("unknown")}};
};
template <>
struct EnumTraits<WebRemoteStatus> {
    static constexpr std::string_view name = "WebRemoteStatus";
    static constexpr std::array values{std::pair{WebRemoteStatus::standby, std::string_view("standby")},
                                       std::pair{WebRemoteStatus::home, std::string_view("home")},
                                       std::pair{WebRemoteStatus::playlist, std::string_view("playlist")},
                                       std::pair{WebRemoteStatus::playing, std::string_view("playing")},
                                       std::pair{WebRemoteStatus::paused, std::string_view("paused")}};
};

struct WebRemoteSplitRegion {
    std::string id{};  // the region's name
    std::optional<std::string> thumbnailPath{};
    SplitFit fit = SplitFit::fill;

    bool operator==(const WebRemoteSplitRegion&) const = default;
};

// The summary of the mix an item belongs to: a mix item, or an audio item whose children play over it.
struct WebRemoteMix {
    std::string id{};
    std::string name{};
    std::int64_t slideCount = 0;
    std::optional<std::int64_t> durationSeconds{};
    std::int64_t audioCount = 0;
    std::optional<std::int64_t> audioDurationSeconds{};
    bool shuffleAudio = false;
    std::optional<MixTrack> driver{};

    bool operator==(const WebRemoteMix&) const = default;
};

struct WebRemoteItem {
    std::string id{};
    std::string name{};
    WebRemoteItemKind kind = WebRemoteItemKind::unknown;
    std::optional<std::int64_t> durationSeconds{};
    std::optional<std::string> durationDebugReason{};
    std::optional<std::string> thumbnailPath{};
    std::optional<SplitLayout> splitLayout{};
    std::optional<std::vector<WebRemoteSplitRegion>> splitRegions{};
    std::optional<WebRemoteMix> mix{};
    NextAction nextAction = NextAction::next;
    std::optional<PlaybackTransition> transition{};
    std::optional<std::int64_t> volume{};
    bool subtitles = false;

    bool operator==(const WebRemoteItem&) const = default;
};

struct WebRemoteProgress {
    double elapsedSeconds = 0;  // from the item's in point
    double totalSeconds = 0;

    bool operator==(const WebRemoteProgress&) const = default;
};

struct WebRemotePlaylist {
    std::string id{};
    std::string name{};
    std::int64_t itemCount = 0;

    bool operator==(const WebRemotePlaylist&) const = default;
};

struct WebRemoteSnapshot {
    std::string analyticsMixpanelToken{};
    std::string analyticsPosthogKey{};
    std::string analyticsPosthogHost{};
    std::optional<std::string> accountId{};
    std::optional<std::string> screenId{};
    std::string screenName{};
    WebRemoteStatus status = WebRemoteStatus::standby;
    bool playing = false;
    std::optional<std::string> activePlaylistId{};
    std::optional<std::string> selectedPlaylistId{};
    std::optional<std::string> focusedItemId{};
    std::optional<std::int64_t> index{};
    std::optional<WebRemoteItem> current{};
    std::optional<WebRemoteProgress> progress{};
    std::optional<WebRemoteItem> next{};
    std::string nextLabel{};
    std::vector<WebRemotePlaylist> playlists{};
    std::vector<WebRemoteItem> items{};

    bool operator==(const WebRemoteSnapshot&) const = default;
};

// Throw EncodingError for a number that is not finite (encodeToJson turns that into an error value).
Json encodeJson(const WebRemoteSplitRegion& region);
Json encodeJson(const WebRemoteMix& mix);
Json encodeJson(const WebRemoteItem& item);
Json encodeJson(const WebRemoteProgress& progress);
Json encodeJson(const WebRemotePlaylist& playlist);
Json encodeJson(const WebRemoteSnapshot& snapshot);

}  // namespace tarvello
