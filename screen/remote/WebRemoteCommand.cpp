/*
 * Reads a command from its JSON message: the action is mandatory, the two ids may be left out.
 */
#include "remote/WebRemoteCommand.h"

namespace tarvello {

void decodeJson(const Json& json, WebRemoteCommand& out, const DecodeContext& ctx) {
    JsonReader reader(json, ctx);
    reader.required("action", out.action);
    reader.optional("itemId", out.itemId);
    reader.optional("playlistId", out.playlistId);
}

}  // namespace tarvello
