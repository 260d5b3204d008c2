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

// What GET "/sync/" answers: the account, the screen, the playlists without their items, and the
// events. Account and Theme are also names in the content model, so inside this struct the model's
// types need the tarvello:: prefix; without it the nested name is found.
struct SyncDataResult {
    // The content model's account with the addresses of its three images.
    struct Account : tarvello::Account {
        // Each image has its address here and its version number in the base record. An address
        // may be missing while the version is still present, since the versions are required and
        // the addresses are not.
        std::optional<std::string> logoUrl;
        std::optional<std::string> homeBgUrl;
        std::optional<std::string> playlistBgUrl;

        // Self is deduced, so one field list can serve a const record as well as a mutable one.
        // The same holds for the other jsonFields functions below.
        template <class Self, class Fields>
        static void jsonFields(Self& self, Fields& fields) {
            // The qualified name is needed: this function hides the base's jsonFields, and an
            // unqualified call would call itself without end. Self stays the derived type, which
            // also gives access to the inherited members.
            tarvello::Account::jsonFields(self, fields);
            fields.optional("logoUrl", self.logoUrl);
            fields.optional("homeBgUrl", self.homeBgUrl);
            fields.optional("playlistBgUrl", self.playlistBgUrl);
        }
    };
    struct Screen {
        std::string name;
        std::int64_t version = 0;
        // The initial value only matters for a record built by hand; a decoded one takes its
        // orientation from the reply, where the field is required.
        ScreenOrientation orientation = ScreenOrientation::normal;

        template <class Self, class Fields>
        static void jsonFields(Self& self, Fields& fields) {
            fields.required("name", self.name);
            fields.required("version", self.version);
            fields.required("orientation", self.orientation);
        }
    };
    struct Playlist {
        std::string id;
        std::string name;
        Date updatedAt;
        // The two dates are independent: a playlist may have a start without an end, an end
        // without a start, or neither.
        std::optional<Date> startDate;
        std::optional<Date> endDate;
        // Has three states: true, false and not sent. Test has_value() before reading it, or a
        // missing setting is mistaken for false.
        std::optional<bool> infoOverlayAlwaysOn;
        std::optional<InfoOverlayData> infoOverlayData;

        template <class Self, class Fields>
        static void jsonFields(Self& self, Fields& fields) {
            fields.required("id", self.id);
            fields.required("name", self.name);
            fields.required("updatedAt", self.updatedAt);
            fields.optional("startDate", self.startDate);
            fields.optional("endDate", self.endDate);
            fields.optional("infoOverlayAlwaysOn", self.infoOverlayAlwaysOn);
            fields.optional("infoOverlayData", self.infoOverlayData);
        }
    };
    // Ties a playlist to a time. The playlist is named by id only, and decoding does not check
    // that the id occurs in the playlists of the same reply.
    struct Event {
        std::string id;
        // Code that reads an event must cope with day and date both set or both empty, because
        // neither is required.
        std::optional<DayOfWeak> day;
        std::optional<Date> date;
        Date time;
        std::string playlistId;

        template <class Self, class Fields>
        static void jsonFields(Self& self, Fields& fields) {
            fields.required("id", self.id);
            fields.optional("day", self.day);
            fields.optional("date", self.date);
            fields.required("time", self.time);
            fields.required("playlistId", self.playlistId);
        }
    };
    // The content model's theme, under the service's own keys ("primaryTextColor" for "primaryText",
    // "homeBgColor" for "homeBackground", ...).
    using Theme = tarvello::Theme;
    // An empty type whose only use is its field list. It works on a Theme handed in from outside
    // and has no data of its own, so the content model's theme can keep its own key names
    // elsewhere.
    struct ThemeKeys {
        template <class Self, class Fields>
        static void jsonFields(Self& theme, Fields& fields) {
            fields.optional("hideLogo", theme.hideLogo);
            fields.optional("homeBgFill", theme.homeBgFill);
            fields.optional("playlistBgFill", theme.playlistBgFill);
            fields.optional("primaryTextColor", theme.primaryText);
            fields.optional("secondaryTextColor", theme.secondaryText);
            fields.optional("primaryButtonColor", theme.primaryButton);
            fields.optional("primaryButtonTextColor", theme.primaryButtonText);
            fields.optional("secondaryButtonColor", theme.secondaryButton);
            fields.optional("secondaryButtonTextColor", theme.secondaryButtonText);
            fields.optional("homeBgColor", theme.homeBackground);
            fields.optional("playlistBgColor", theme.playlistBackground);
            fields.optional("screenSaverIdleTimeOut", theme.screenSaverIdleTimeOut);
            fields.optional("screenSaverPlaylistId", theme.screenSaverPlaylistId);
        }
    };

    Account account;
    Screen screen;
    std::vector<Playlist> playlists;
    std::vector<Event> events;
    std::optional<Theme> theme;  // absent or null: the reply carries no theme

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("account", self.account);
        fields.required("screen", self.screen);
        fields.required("playlists", self.playlists);
        fields.required("events", self.events);
        // The third argument swaps in the key list of ThemeKeys for this one field; without it the
        // theme would be looked up under the content model's names.
        fields.optional("theme", self.theme, ThemeKeys{});
    }
};

// Body of POST "/sync/items". Both capabilities start as true, so a caller that sets only the ids
// announces support for mixes and splits.
struct SyncItemParameters {
    std::vector<std::string> ids;
    bool supportsMixes = true;
    bool supportsSplits = true;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("ids", self.ids);
        fields.required("supportsMixes", self.supportsMixes);
        fields.required("supportsSplits", self.supportsSplits);
    }
};

struct SyncItemResults {
    // The same record as the content model's stream.
    using Stream = StreamMedia;
    // One item, despite the plural name. A single flat record covers every item type, so fields
    // that matter to some types only are optional, and a reader has to look at itemType, which may
    // itself be missing, before relying on them.
    struct Items {
        std::string id;
        std::string playlistId;
        std::optional<std::string> parentItemId;
        std::optional<PlaylistItemType> itemType;
        std::optional<SplitLayout> splitLayout;
        // Keyed by region as free text, like splitRegion below; decoding does not compare the keys
        // with splitLayout.
        std::optional<std::map<std::string, SplitFit>> splitFits;  // by region
        std::optional<std::string> splitRegion;
        std::optional<MixTrack> mixTrack;
        std::optional<MixTrack> mixDriver;
        std::optional<bool> shuffleAudio;
        std::optional<std::string> fileId;
        // The possible sources of an item's content. Each is optional by itself, so the record
        // does not guarantee that exactly one is set.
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
        // Zero and missing differ: "volume": 0 gives an optional that holds 0, while no "volume"
        // gives an empty one. Test has_value(), not the number. The same goes for duration,
        // inPoint and outPoint.
        std::optional<std::int64_t> volume;
        std::optional<bool> showSubtitles;
        std::optional<bool> showOverlay;

        template <class Self, class Fields>
        static void jsonFields(Self& self, Fields& fields) {
            fields.required("id", self.id);
            fields.required("playlistId", self.playlistId);
            fields.optional("parentItemId", self.parentItemId);
            fields.optional("itemType", self.itemType);
            fields.optional("splitLayout", self.splitLayout);
            fields.optional("splitFits", self.splitFits);
            fields.optional("splitRegion", self.splitRegion);
            fields.optional("mixTrack", self.mixTrack);
            fields.optional("mixDriver", self.mixDriver);
            fields.optional("shuffleAudio", self.shuffleAudio);
            fields.optional("fileId", self.fileId);
            fields.optional("mediaId", self.mediaId);
            fields.optional("externalMediaId", self.externalMediaId);
            fields.optional("streamId", self.streamId);
            fields.optional("stream", self.stream);
            fields.required("sort", self.sort);
            fields.required("nextAction", self.nextAction);
            fields.optional("duration", self.duration);
            fields.optional("transition", self.transition);
            fields.optional("transitionDuration", self.transitionDuration);
            fields.optional("name", self.name);
            fields.optional("inPoint", self.inPoint);
            fields.optional("outPoint", self.outPoint);
            fields.optional("volume", self.volume);
            fields.optional("showSubtitles", self.showSubtitles);
            fields.optional("showOverlay", self.showOverlay);
        }
    };
    std::vector<Items> items;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("items", self.items);
    }
};

// Body of POST "/sync/media". The ids go out in two lists, matching the two lists of the reply,
// and both keys are required even when a list is empty.
struct SyncMediaParameters {
    std::vector<std::string> mediaIds;
    std::vector<std::string> externalIds;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("mediaIds", self.mediaIds);
        fields.required("externalIds", self.externalIds);
    }
};

struct SyncMediaResults {
    // Describes one media file with the addresses to fetch it from. SyncManager passes these
    // records on to its caching stage in a map.
    struct Media {
        std::string id;
        std::string name;
        std::string fileId;
        std::string fileType;
        MediaType mediaType = MediaType::video;
        // Convert before comparing or adding: as text "900" sorts after "1000", although it is the
        // smaller size.
        std::string size;  // decimal text
        std::int64_t thumbnailCount = 0;
        std::string thumbnailUrl;
        std::string mediaUrl;
        std::optional<std::int64_t> durationSeconds;
        // Empty when the reply names no subtitle file, so check it before starting a download.
        std::optional<std::string> subtitleUrl;

        template <class Self, class Fields>
        static void jsonFields(Self& self, Fields& fields) {
            fields.required("id", self.id);
            fields.required("name", self.name);
            fields.required("fileId", self.fileId);
            fields.required("fileType", self.fileType);
            fields.required("mediaType", self.mediaType);
            fields.required("size", self.size);
            fields.required("thumbnailCount", self.thumbnailCount);
            fields.required("thumbnailUrl", self.thumbnailUrl);
            fields.required("mediaUrl", self.mediaUrl);
            fields.optional("durationSeconds", self.durationSeconds);
            fields.optional("subtitleUrl", self.subtitleUrl);
        }
    };
    // Kept apart because an id is asked for either as media or as external media; the record
    // itself does not say which list it came from.
    std::vector<Media> media;
    std::vector<Media> externalMedia;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("media", self.media);
        fields.required("externalMedia", self.externalMedia);
    }
};

}  // namespace tarvello
