/*
 * Turns playlist items into the records that the control page's snapshot shows. makeWebRemoteItem
 * collects an item's own values and calls the builders for split regions and the mix where they
 * apply. A mix record holds counts and totals instead of item records, so building it does not
 * lead back into makeWebRemoteItem. The app state is only read, but asking for a duration may
 * start a measurement in the catalog.
 */
#include "remote/WebRemoteItemConversion.h"

#include "engine/AppState.h"
#include "remote/WebRemoteContent.h"
#include "remote/WebRemoteDurations.h"
#include "remote/WebRemotePaths.h"
#include "remote/WebRemoteThumbnails.h"

namespace tarvello {

namespace {

// An HLS stream is shown as video; a type outside the three cases falls through to unknown.
WebRemoteItemKind streamKind(StreamType type) {
    switch (type) {
        case StreamType::HLS:
            return WebRemoteItemKind::video;
        case StreamType::Image:
            return WebRemoteItemKind::image;
        case StreamType::WebPage:
            return WebRemoteItemKind::web;
    }
    return WebRemoteItemKind::unknown;
}

WebRemoteItemKind fileKind(MediaType type) {
    switch (type) {
        case MediaType::audio:
            return WebRemoteItemKind::audio;
        case MediaType::image:
            return WebRemoteItemKind::image;
        case MediaType::video:
            return WebRemoteItemKind::video;
        case MediaType::document:
            return WebRemoteItemKind::document;
    }
    return WebRemoteItemKind::unknown;
}

// A split is recognised before the media is looked at, so it keeps its kind even when no media is
// known. The last line relies on media being a cacheable file whenever it is not a stream.
WebRemoteItemKind itemKind(const PlaylistItem& item, const Media* media) {
    if (isSplit(item))
        return WebRemoteItemKind::split;
    if (media == nullptr)
        return WebRemoteItemKind::unknown;
    if (const StreamMedia* stream = media->stream())
        return streamKind(stream->type);
    return fileKind(media->cacheable()->mediaType);
}

// Streams, documents and audio files on the visual track are not slides, so they count neither in
// slideCount nor in the visual total.
bool isSlide(const AppState& state, const PlaylistItem& child) {
    if (child.mixTrack != MixTrack::visual)
        return false;
    const Media* media = webRemoteMedia(state, child);
    if (media == nullptr || !media->isCacheable())
        return false;
    MediaType type = media->cacheable()->mediaType;
    return type == MediaType::image || type == MediaType::video;
}

}  // namespace

// A mix passed in is used as it is, which spares a caller with several leaves of one mix from
// having it built anew for each. Without one, the mix comes from the item's parent, if that
// carries one.
WebRemoteItem makeWebRemoteItem(const AppState& state, WebRemoteCatalog& catalog, const PlaylistItem& item,
                                std::optional<WebRemoteMix> mix) {
    const Media* media = webRemoteMedia(state, item);
    WebRemoteItem record;
    record.id = item.id;
    record.durationSeconds = webRemoteDurationSeconds(catalog, item, media);
    // Asked only when the duration is empty, because webRemoteDurationDebugReason takes a duration
    // that is set for an invalid one.
    if (!record.durationSeconds)
        record.durationDebugReason = webRemoteDurationDebugReason(catalog, item, media);
    record.kind = itemKind(item, media);
    // A name that is set wins even if it is empty; only a missing name falls back to the media's
    // name and then to the id.
    if (item.name)
        record.name = *item.name;
    else
        record.name = media != nullptr ? media->name() : item.id;
    record.thumbnailPath = webRemoteThumbnailPath(state, catalog.files(), item);
    if (isSplit(item)) {
        record.splitLayout = item.splitLayout;
        record.splitRegions = makeWebRemoteSplitRegions(state, catalog.files(), item);
    }
    if (mix)
        record.mix = std::move(mix);
    else if (const PlaylistItem* parent = webRemoteMixParent(state, item))
        record.mix = makeWebRemoteMix(state, catalog, *parent);
    record.nextAction = item.nextAction;
    record.transition = item.transition;
    record.volume = item.volume;
    // The file having a subtitle is not enough; the item itself must ask for it, and a split never
    // shows one.
    record.subtitles = media != nullptr && media->isCacheable() && media->cacheable()->hasSubtitle &&
                       !isSplit(item) && item.showSubtitles == true;
    return record;
}

WebRemoteMix makeWebRemoteMix(const AppState& state, WebRemoteCatalog& catalog, const PlaylistItem& parent) {
    std::vector<PlaylistItem> children = webRemoteChildren(state, parent);
    bool mixItem = isMix(parent);
    std::vector<PlaylistItem> audioSide;
    // A mix item takes its audio from its children on the audio track. Any other carrier is an
    // audio item that is itself the whole audio side, so its audioCount is 1.
    if (mixItem) {
        for (const PlaylistItem& child : children) {
            if (child.mixTrack == MixTrack::audio)
                audioSide.push_back(child);
        }
    } else {
        audioSide.push_back(parent);
    }
    std::vector<PlaylistItem> slides;
    for (const PlaylistItem& child : children) {
        if (isSlide(state, child))
            slides.push_back(child);
    }

    WebRemoteMix mix;
    mix.id = parent.id;
    if (parent.name) {
        mix.name = *parent.name;
    } else {
        // An unnamed mix item is just called Mix. An unnamed audio item takes its file's name, and
        // Mix only when its media is unknown.
        const Media* media = mixItem ? nullptr : webRemoteMedia(state, parent);
        mix.name = media != nullptr ? media->name() : "Mix";
    }
    // The children of an audio item play over it, so audio sets its length; only a mix item can be
    // driven by its visuals.
    mix.driver = mixItem ? effectiveMixDriver(parent.mixDriver, children) : MixTrack::audio;
    std::optional<std::int64_t> audioTotal = webRemoteTotalDurationSeconds(state, catalog, audioSide);
    std::optional<std::int64_t> visualTotal = webRemoteTotalDurationSeconds(state, catalog, slides);
    mix.slideCount = static_cast<std::int64_t>(slides.size());
    // The driving side sets the length. With audio of 180 and 200 s and five slides of 10 s, the
    // mix lasts 380 s when driven by audio and 50 s when driven by visuals, while
    // audioDurationSeconds is 380 in both cases.
    mix.durationSeconds = mix.driver == MixTrack::audio ? audioTotal : visualTotal;
    mix.audioCount = static_cast<std::int64_t>(audioSide.size());
    mix.audioDurationSeconds = audioTotal;
    mix.shuffleAudio = parent.shuffleAudio.value_or(false);
    return mix;
}

// All streams share one fixed path, so no file is looked up for them. For other items a route is
// given only when a thumbnail file is found, so the page is not sent to a picture that is not
// there.
std::optional<std::string> webRemoteThumbnailPath(const AppState& state, const Files& files,
                                                  const PlaylistItem& item) {
    const Media* media = webRemoteMedia(state, item);
    if (media != nullptr && media->isStream())
        return std::string(webRemoteStreamThumbnailPath);
    if (webRemoteThumbnailFileURL(state, files, item))
        return webRemoteThumbnailRoute(item.id);
    return std::nullopt;
}

std::optional<std::vector<WebRemoteSplitRegion>> makeWebRemoteSplitRegions(const AppState& state,
                                                                           const Files& files,
                                                                           const PlaylistItem& item) {
    // Without a layout there are no region names to go by, so the result is absent instead of an
    // empty list.
    if (!item.splitLayout)
        return std::nullopt;
    const ItemsById& items = state.itemsById.get();
    SplitRegionItemIds regionIds =
        splitRegionItemIds(*item.splitLayout, webRemoteChildren(state, item), items, &state.mediaById.get());
    std::vector<WebRemoteSplitRegion> regions;
    for (const std::string& name : splitRegionNames(*item.splitLayout)) {
        WebRemoteSplitRegion region;
        region.id = name;
        // Tries the region's items in order and keeps the first thumbnail. If the first id is
        // unknown, the second has no picture and the third has one, the third is shown.
        for (const std::string& id : regionIds[name]) {
            auto found = items.find(id);
            if (found == items.end())
                continue;
            region.thumbnailPath = webRemoteThumbnailPath(state, files, found->second);
            if (region.thumbnailPath)
                break;
        }
        // Only an explicit fit counts; a missing map, a missing region or another value gives
        // fill.
        bool fits =
            item.splitFits && item.splitFits->contains(name) && item.splitFits->at(name) == SplitFit::fit;
        region.fit = fits ? SplitFit::fit : SplitFit::fill;
        // A region without a thumbnail is listed too, so the page still gets the complete layout.
        regions.push_back(std::move(region));
    }
    return regions;
}

}  // namespace tarvello
