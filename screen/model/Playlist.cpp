#include "model/Playlist.h"

namespace tarvello {

const std::optional<std::string>& PlaylistItem::mediaKey() const {
    if (mediaId)
        return mediaId;
    if (externalMediaId)
        return externalMediaId;
    return streamId;
}

void decodeJson(const Json& json, Playlist& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("name", out.name);
    r.optional("startDate", out.startDate);
    r.optional("endDate", out.endDate);
    r.required("infoOverlayAlwaysOn", out.infoOverlayAlwaysOn);
    r.optional("infoOverlayData", out.infoOverlayData);
    r.required("itemIds", out.itemIds);
}

Json encodeJson(const Playlist& playlist) {
    JsonWriter w;
    w.required("id", playlist.id);
    w.required("name", playlist.name);
    w.optional("startDate", playlist.startDate);
    w.optional("endDate", playlist.endDate);
    w.required("infoOverlayAlwaysOn", playlist.infoOverlayAlwaysOn);
    w.optional("infoOverlayData", playlist.infoOverlayData);
    w.required("itemIds", playlist.itemIds);
    return w.take();
}

namespace {

// One list of the 21 optional members, walked by both directions.
template <class T, class Visitor>
void visitOptionalItemFields(T& item, Visitor&& visit) {
    visit("parentItemId", item.parentItemId);
    visit("childItemIds", item.childItemIds);
    visit("mediaId", item.mediaId);
    visit("externalMediaId", item.externalMediaId);
    visit("streamId", item.streamId);
    visit("duration", item.duration);
    visit("transition", item.transition);
    visit("transitionDuration", item.transitionDuration);
    visit("name", item.name);
    visit("inPoint", item.inPoint);
    visit("outPoint", item.outPoint);
    visit("volume", item.volume);
    visit("showSubtitles", item.showSubtitles);
    visit("showOverlay", item.showOverlay);
    visit("itemType", item.itemType);
    visit("mixTrack", item.mixTrack);
    visit("mixDriver", item.mixDriver);
    visit("shuffleAudio", item.shuffleAudio);
    visit("splitLayout", item.splitLayout);
    visit("splitFits", item.splitFits);
    visit("splitRegion", item.splitRegion);
}

}  // namespace

void decodeJson(const Json& json, PlaylistItem& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("playlistId", out.playlistId);
    r.required("sort", out.sort);
    r.required("nextAction", out.nextAction);
    visitOptionalItemFields(out, [&](std::string_view key, auto& field) { r.optional(key, field); });
}

Json encodeJson(const PlaylistItem& item) {
    JsonWriter w;
    w.required("id", item.id);
    w.required("playlistId", item.playlistId);
    w.required("sort", item.sort);
    w.required("nextAction", item.nextAction);
    visitOptionalItemFields(item, [&](std::string_view key, const auto& field) { w.optional(key, field); });
    return w.take();
}

}  // namespace tarvello
