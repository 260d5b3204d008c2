/*
 * Converts a Theme to and from JSON. Both directions pass a lambda to one template that walks the
 * members, so a key added there is read and written alike.
 */
#include "model/Theme.h"

namespace tarvello {

namespace {

// One list of the members, walked by both directions so that they cannot drift apart.
template <class Visitor, class T>
void visitTheme(T& theme, Visitor&& visit) {
    // T is deduced as Theme when decoding and as const Theme when encoding, so the same calls give
    // writable or read-only fields.
    visit("primaryText", theme.primaryText);
    visit("secondaryText", theme.secondaryText);
    visit("primaryButton", theme.primaryButton);
    visit("primaryButtonText", theme.primaryButtonText);
    visit("secondaryButton", theme.secondaryButton);
    visit("secondaryButtonText", theme.secondaryButtonText);
    visit("homeBackground", theme.homeBackground);
    visit("playlistBackground", theme.playlistBackground);
    visit("hideLogo", theme.hideLogo);
    visit("homeBgFill", theme.homeBgFill);
    visit("playlistBgFill", theme.playlistBgFill);
    visit("screenSaverIdleTimeOut", theme.screenSaverIdleTimeOut);
    visit("screenSaverPlaylistId", theme.screenSaverPlaylistId);
}

}  // namespace

void decodeJson(const Json& json, Theme& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    // The generic field parameter lets one lambda take the text, flag and integer members.
    visitTheme(out, [&](std::string_view key, auto& field) { r.optional(key, field); });
}

Json encodeJson(const Theme& theme) {
    JsonWriter w;
    visitTheme(theme, [&](std::string_view key, const auto& field) { w.optional(key, field); });
    return w.take();
}

}  // namespace tarvello
