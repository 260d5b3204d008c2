// A presentation: a playlist with its ordered top-level items, and the items (top-level and children of a
// mix or split) with the small enumerations that steer playback.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Date.h"
#include "base/JsonCodec.h"
#include "model/InfoOverlay.h"

namespace tarvello {

// An item may carry no type at all; the rules then treat it as media, playing it by its own media
// key.
enum class PlaylistItemType { media, mix, split };
enum class NextAction { pause, next, loop };
// A hard cut is the absence of a transition.
enum class PlaybackTransition { dissolve };
// Used in two roles: mixTrack puts a child on a track of its mix, mixDriver names the track that
// the mix prefers to follow.
enum class MixTrack { audio, visual };
// Every layout has a fixed list of region names in splitRegionNames, so a new value needs a list
// there as well as its text in EnumTraits below.
enum class SplitLayout { two, largeLeft, largeRight, quad };
enum class SplitFit { fit, fill };

template <>
struct EnumTraits<PlaylistItemType> {
    static constexpr std::string_view name = "PlaylistItemType";
    // The array's size is deduced from the pairs, so a new enumerator compiles even without its
    // pair; add both together. The explicit string_view keeps std::pair from deducing const char*
    // for the text.
    static constexpr std::array values{std::pair{PlaylistItemType::media, std::string_view("media")},
                                       std::pair{PlaylistItemType::mix, std::string_view("mix")},
                                       std::pair{PlaylistItemType::split, std::string_view("split")}};
};
template <>
struct EnumTraits<NextAction> {
    static constexpr std::string_view name = "NextAction";
    static constexpr std::array values{std::pair{NextAction::pause, std::string_view("pause")},
                                       std::pair{NextAction::next, std::string_view("next")},
                                       std::pair{NextAction::loop, std::string_view("loop")}};
};
template <>
struct EnumTraits<PlaybackTransition> {
    static constexpr std::string_view name = "PlaybackTransition";
    static constexpr std::array values{std::pair{PlaybackTransition::dissolve, std::string_view("dissolve")}};
};
template <>
struct EnumTraits<MixTrack> {
    static constexpr std::string_view name = "MixTrack";
    static constexpr std::array values{std::pair{MixTrack::audio, std::string_view("audio")},
                                       std::pair{MixTrack::visual, std::string_view("visual")}};
};
template <>
struct EnumTraits<SplitLayout> {
    static constexpr std::string_view name = "SplitLayout";
    // The texts largeLeft and largeRight name layouts here, but the same words also serve as
    // region names inside those layouts.
    static constexpr std::array values{std::pair{SplitLayout::two, std::string_view("two")},
                                       std::pair{SplitLayout::largeLeft, std::string_view("largeLeft")},
                                       std::pair{SplitLayout::largeRight, std::string_view("largeRight")},
                                       std::pair{SplitLayout::quad, std::string_view("quad")}};
};
template <>
struct EnumTraits<SplitFit> {
    static constexpr std::string_view name = "SplitFit";
    static constexpr std::array values{std::pair{SplitFit::fit, std::string_view("fit")},
                                       std::pair{SplitFit::fill, std::string_view("fill")}};
};

// Holds the ids of its items, not the records. Those sit in a separate map, so an id here may have
// no record, and the rules then pass over it.
struct Playlist {
    std::string id{};
    std::string name{};
    // Validity as the service states it; only the remote's playlist list reads these.
    std::optional<Date> startDate{};
    std::optional<Date> endDate{};
    bool infoOverlayAlwaysOn = false;
    std::optional<InfoOverlayData> infoOverlayData{};
    // Top-level items in playing order; an index into this list is the engine's item index.
    std::vector<std::string> itemIds{};

    // The defaulted comparison picks up a new member by itself, whereas jsonFields has to be
    // extended by hand or the member is lost on saving.
    bool operator==(const Playlist&) const = default;

    // Self is a template parameter so that one member list can take a const record for writing and
    // a mutable one for reading.
    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("id", self.id);
        fields.required("name", self.name);
        fields.optional("startDate", self.startDate);
        fields.optional("endDate", self.endDate);
        fields.required("infoOverlayAlwaysOn", self.infoOverlayAlwaysOn);
        fields.optional("infoOverlayData", self.infoOverlayData);
        fields.required("itemIds", self.itemIds);
    }
};

// No defaults are applied when decoding: an absent optional stays absent and the rules give it meaning.
struct PlaylistItem {
    std::string id{};
    std::string playlistId{};
    std::optional<std::string> parentItemId{};
    // Absent and empty both mean no children. The order here is not the playing order: the rules
    // sort children by sort and id.
    std::optional<std::vector<std::string>> childItemIds{};
    // Of the three media ids only the first present one is used. If no media record exists under
    // it, the others are not tried.
    std::optional<std::string> mediaId{};
    std::optional<std::string> externalMediaId{};
    std::optional<std::string> streamId{};
    // Orders the children within a mix or split; top-level items follow Playlist::itemIds instead.
    std::int64_t sort = 0;
    // The default matters for records built in code, because decoding requires the member.
    NextAction nextAction = NextAction::next;
    // In a split estimate this counts for images and streams, while a video's length comes from
    // its trim points or its file.
    std::optional<std::int64_t> duration{};  // seconds
    std::optional<PlaybackTransition> transition{};
    std::optional<double> transitionDuration{};  // seconds
    std::optional<std::string> name{};
    std::optional<std::int64_t> inPoint{};   // milliseconds
    std::optional<std::int64_t> outPoint{};  // milliseconds
    std::optional<std::int64_t> volume{};    // percent
    std::optional<bool> showSubtitles{};
    std::optional<bool> showOverlay{};
    std::optional<PlaylistItemType> itemType{};
    // A child without a track is left out of both track queues of a mix.
    std::optional<MixTrack> mixTrack{};
    // A preference only: when no child is on this track, the mix is driven by the other one.
    std::optional<MixTrack> mixDriver{};
    std::optional<bool> shuffleAudio{};
    // A split without a layout has no regions to fill and does not count as playable.
    std::optional<SplitLayout> splitLayout{};
    std::optional<std::map<std::string, SplitFit>> splitFits{};
    // Must equal a region name of the parent's layout. If the layout goes from two to quad, a
    // child still on "left" belongs to no region.
    std::optional<std::string> splitRegion{};

    bool operator==(const PlaylistItem&) const = default;

    // The id under which the item's media is found: the first present of mediaId, externalMediaId, streamId.
    const std::optional<std::string>& mediaKey() const;

    // The texts below are the saved format. After a renaming, an older record no longer supplies
    // the member: an optional one comes back absent, a required one fails the decoding.
    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("id", self.id);
        fields.required("playlistId", self.playlistId);
        fields.required("sort", self.sort);
        fields.required("nextAction", self.nextAction);
        fields.optional("parentItemId", self.parentItemId);
        fields.optional("childItemIds", self.childItemIds);
        fields.optional("mediaId", self.mediaId);
        fields.optional("externalMediaId", self.externalMediaId);
        fields.optional("streamId", self.streamId);
        fields.optional("duration", self.duration);
        fields.optional("transition", self.transition);
        fields.optional("transitionDuration", self.transitionDuration);
        fields.optional("name", self.name);
        fields.optional("inPoint", self.inPoint);
        fields.optional("outPoint", self.outPoint);
        fields.optional("volume", self.volume);
        fields.optional("showSubtitles", self.showSubtitles);
        fields.optional("showOverlay", self.showOverlay);
        fields.optional("itemType", self.itemType);
        fields.optional("mixTrack", self.mixTrack);
        fields.optional("mixDriver", self.mixDriver);
        fields.optional("shuffleAudio", self.shuffleAudio);
        fields.optional("splitLayout", self.splitLayout);
        fields.optional("splitFits", self.splitFits);
        fields.optional("splitRegion", self.splitRegion);
    }
};

}  // namespace tarvello
