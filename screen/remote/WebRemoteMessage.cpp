/*
 * Fills a request from JSON: version and type must be present, the other fields may be missing and
 * are not checked against the type.
 */
#include "remote/WebRemoteMessage.h"

namespace tarvello {

void decodeJson(const Json& json, WebRemoteMessage& out, const DecodeContext& ctx) {
    JsonReader reader(json, ctx);
    reader.required("version", out.version);
    reader.optional("id", out.id);
    reader.required("type", out.type);
    reader.optional("action", out.action);
    reader.optional("itemId", out.itemId);
    reader.optional("playlistId", out.playlistId);
}

}  // namespace tarvello
