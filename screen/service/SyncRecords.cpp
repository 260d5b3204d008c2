/*
 * Turns the sync replies' JSON into the records declared in the header, and the request records
 * into JSON, with one function per record. A reply is decoded from the outside in: the overload
 * for the whole reply names its nested records, and each of those has an overload of its own. Only
 * the theme takes another route, because several of its JSON keys differ from the content model's
 * member names. The functions share no state: input arrives with the JSON value and the context,
 * and results leave through the reference or the return value.
 */
#include "service/SyncRecords.h"

namespace tarvello {

namespace {

// The reply's theme keys on the content model's theme members.
template <class Visitor>
void visitServiceTheme(Theme& theme, Visitor&& visit) {
    // The first three and the last two keys equal their member names; the eight colour keys
    // between them do not, so "homeBgColor" lands in homeBackground. A new theme key has to be
    // added here and in ThemeKeys, which holds the same pairs.
    visit("hideLogo", theme.hideLogo);
    visit("homeBgFill", theme.homeBgFill);
    visit("playlistBgFill", theme.playlistBgFill);
    visit("primaryTextColor", theme.primaryText);
    visit("secondaryTextColor", theme.secondaryText);
    visit("primaryButtonColor", theme.primaryButton);
    visit("primaryButtonTextColor", theme.primaryButtonText);
    visit("secondaryButtonColor", theme.secondaryButton);
    visit("secondaryButtonTextColor", theme.secondaryButtonText);
    visit("homeBgColor", theme.homeBackground);
    visit("playlistBgColor", theme.playlistBackground);
    visit("screenSaverIdleTimeOut", theme.screenSaverIdleTimeOut);
    visit("screenSaverPlaylistId", theme.screenSaverPlaylistId);
}

// The reply's "theme": absent or null gives none; anything else must be an object of optional fields.
void decodeServiceTheme(const JsonReader& reply, std::optional<Theme>& out) {
    // The lookup goes through the enclosing reply's reader, so the theme counts as one of the
    // reply's own fields.
    const Json* value = reply.find("theme");
    if (value == nullptr) {
        out.reset();
        return;
    }
    // The nested context keeps a pointer to this path, so path has to stay alive for as long as r
    // is used. It places "theme" below the reply's own path.
    JsonPath path{reply.context().path, "theme"};
    JsonReader r(*value, reply.context().at(&path));
    // Filled locally and moved out at the end. An empty object still sets out, to a Theme with
    // nothing taken from the reply, which is not the same as no theme.
    Theme theme;
    visitServiceTheme(theme, [&](std::string_view key, auto& field) { r.optional(key, field); });
    out = std::move(theme);
}

}  // namespace

// The required fields are members inherited from the content model's account; the three optional
// addresses belong to the derived record.
void decodeJson(const Json& json, SyncDataResult::Account& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("name", out.name);
    r.required("logoVersion", out.logoVersion);
    r.required("homeBgVersion", out.homeBgVersion);
    r.required("playlistBgVersion", out.playlistBgVersion);
    r.required("controlStyle", out.controlStyle);
    r.optional("logoUrl", out.logoUrl);
    r.optional("homeBgUrl", out.homeBgUrl);
    r.optional("playlistBgUrl", out.playlistBgUrl);
}

void decodeJson(const Json& json, SyncDataResult::Screen& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("name", out.name);
    r.required("version", out.version);
    r.required("orientation", out.orientation);
}

void decodeJson(const Json& json, SyncDataResult::Playlist& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("name", out.name);
    r.required("updatedAt", out.updatedAt);
    r.optional("startDate", out.startDate);
    r.optional("endDate", out.endDate);
    r.optional("infoOverlayAlwaysOn", out.infoOverlayAlwaysOn);
    r.optional("infoOverlayData", out.infoOverlayData);
}

// Neither "day" nor "date" is demanded, and no check ties them together, so an event with both or
// with neither passes.
void decodeJson(const Json& json, SyncDataResult::Event& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.optional("day", out.day);
    r.optional("date", out.date);
    r.required("time", out.time);
    r.required("playlistId", out.playlistId);
}

void decodeJson(const Json& json, SyncDataResult& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("account", out.account);
    r.required("screen", out.screen);
    r.required("playlists", out.playlists);
    r.required("events", out.events);
    // Not a plain optional field: the content model's own key names would miss keys such as
    // "primaryTextColor".
    decodeServiceTheme(r, out.theme);
}

// Only "id", "playlistId", "sort" and "nextAction" are demanded. Whether the other fields fit the
// item's type is not checked here.
void decodeJson(const Json& json, SyncItemResults::Items& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("playlistId", out.playlistId);
    r.optional("parentItemId", out.parentItemId);
    r.optional("itemType", out.itemType);
    r.optional("splitLayout", out.splitLayout);
    r.optional("splitFits", out.splitFits);
    r.optional("splitRegion", out.splitRegion);
    r.optional("mixTrack", out.mixTrack);
    r.optional("mixDriver", out.mixDriver);
    r.optional("shuffleAudio", out.shuffleAudio);
    r.optional("fileId", out.fileId);
    r.optional("mediaId", out.mediaId);
    r.optional("externalMediaId", out.externalMediaId);
    r.optional("streamId", out.streamId);
    r.optional("stream", out.stream);
    r.required("sort", out.sort);
    r.required("nextAction", out.nextAction);
    r.optional("duration", out.duration);
    r.optional("transition", out.transition);
    r.optional("transitionDuration", out.transitionDuration);
    r.optional("name", out.name);
    r.optional("inPoint", out.inPoint);
    r.optional("outPoint", out.outPoint);
    r.optional("volume", out.volume);
    r.optional("showSubtitles", out.showSubtitles);
    r.optional("showOverlay", out.showOverlay);
}

void decodeJson(const Json& json, SyncItemResults& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("items", out.items);
}

void decodeJson(const Json& json, SyncMediaResults::Media& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("name", out.name);
    r.required("fileId", out.fileId);
    r.required("fileType", out.fileType);
    r.required("mediaType", out.mediaType);
    // Read as text, not as a number; turning it into a byte count is left to the user of the
    // record.
    r.required("size", out.size);
    r.required("thumbnailCount", out.thumbnailCount);
    r.required("thumbnailUrl", out.thumbnailUrl);
    r.required("mediaUrl", out.mediaUrl);
    r.optional("durationSeconds", out.durationSeconds);
    r.optional("subtitleUrl", out.subtitleUrl);
}

// Both lists must be present, even when one has no entries, and both use the same record type.
void decodeJson(const Json& json, SyncMediaResults& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("media", out.media);
    r.required("externalMedia", out.externalMedia);
}

// All three keys are written on each request, so a capability that is switched off is sent as
// false, not left out.
Json encodeJson(const SyncItemParameters& parameters) {
    JsonWriter w;
    w.required("ids", parameters.ids);
    w.required("supportsMixes", parameters.supportsMixes);
    w.required("supportsSplits", parameters.supportsSplits);
    return w.take();
}

Json encodeJson(const SyncMediaParameters& parameters) {
    JsonWriter w;
    w.required("mediaIds", parameters.mediaIds);
    w.required("externalIds", parameters.externalIds);
    return w.take();
}

}  // namespace tarvello
