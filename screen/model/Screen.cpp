/*
 * Converts a Screen to and from JSON under the same five keys; version and orientation are
 * required, the other three optional.
 */
#include "model/Screen.h"

namespace tarvello {

void decodeJson(const Json& json, Screen& out, const DecodeContext& ctx) {
    // A key renamed here must be renamed in encodeJson too, or written screens no longer read
    // back.
    JsonReader r(json, ctx);
    r.optional("id", out.id);
    r.optional("name", out.name);
    r.optional("activationCode", out.activationCode);
    r.required("version", out.version);
    r.required("orientation", out.orientation);
}

Json encodeJson(const Screen& screen) {
    JsonWriter w;
    w.optional("id", screen.id);
    w.optional("name", screen.name);
    w.optional("activationCode", screen.activationCode);
    w.required("version", screen.version);
    w.required("orientation", screen.orientation);
    return w.take();
}

}  // namespace tarvello
