#include "model/PersistedData.h"

namespace tarvello {

void decodeJson(const Json& json, PersistedData& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("screen", out.screen);
    r.optional("account", out.account);
    r.required("playlistsById", out.playlistsById);
    r.required("itemsById", out.itemsById);
    r.required("mediaById", out.mediaById);
    r.required("events", out.events);
    r.required("theme", out.theme);
    r.optional("autoStartPlaylistId", out.autoStartPlaylistId);
}

Json encodeJson(const PersistedData& data) {
    JsonWriter w;
    w.required("screen", data.screen);
    w.optional("account", data.account);
    w.required("playlistsById", data.playlistsById);
    w.required("itemsById", data.itemsById);
    w.required("mediaById", data.mediaById);
    w.required("events", data.events);
    w.required("theme", data.theme);
    w.optional("autoStartPlaylistId", data.autoStartPlaylistId);
    return w.take();
}

Result<std::string> encodePersistedData(const PersistedData& data) {
    return encodeToText(data);
}

Result<PersistedData> decodePersistedData(std::string_view bytes) {
    return decodeFromText<PersistedData>(bytes, DecodeOptions{DateDecoding::saved()});
}

}  // namespace tarvello
