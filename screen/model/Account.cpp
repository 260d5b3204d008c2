/*
 * Converts an account to and from JSON with the same keys in both directions. The two lists must
 * stay in step with each other and with Account::jsonFields: a key renamed in one place only would
 * make an encoded account undecodable.
 */
#include "model/Account.h"

namespace tarvello {

void decodeJson(const Json& json, Account& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("name", out.name);
    r.required("logoVersion", out.logoVersion);
    r.required("homeBgVersion", out.homeBgVersion);
    r.required("playlistBgVersion", out.playlistBgVersion);
    r.required("controlStyle", out.controlStyle);
}

Json encodeJson(const Account& account) {
    JsonWriter w;
    w.required("id", account.id);
    w.required("name", account.name);
    w.required("logoVersion", account.logoVersion);
    w.required("homeBgVersion", account.homeBgVersion);
    w.required("playlistBgVersion", account.playlistBgVersion);
    w.required("controlStyle", account.controlStyle);
    return w.take();
}

}  // namespace tarvello
