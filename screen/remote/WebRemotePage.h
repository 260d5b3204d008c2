// The control page and its assets, read once from the resource folder "WebRemoteAssets" and served from
// memory. A file missing at that moment stays unavailable (500) for the page object's life.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "remote/WebRemoteResponse.h"

namespace tarvello {

struct WebRemoteAsset {
    std::string_view path;  // the request path
    std::string_view fileName;
    std::string_view contentType;
};

inline constexpr std::string_view webRemoteAssetFolder = "WebRemoteAssets";

// The page's content security policy, as its own markup states it: only its own scripts, styles, pictures
// and fonts, and no frames (nothing embedded can post through the page's message handler). Every answer of
// the scheme carries it too, so that no document of the scheme goes without it.
inline constexpr std::string_view webRemoteContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
    "base-uri 'none'; form-action 'none'";

inline constexpr std::array<WebRemoteAsset, 12> webRemoteAssets{{
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/assets/remote.css", "remote.css", "text/css; charset=utf-8"},
    {"/assets/remote-transport.js", "remote-transport.js", "application/javascript; charset=utf-8"},
    {"/assets/remote.js", "remote.js", "application/javascript; charset=utf-8"},
    {"/assets/tarvello-logo.svg", "tarvello-logo.svg", "image/svg+xml"},
    {"/assets/tarvello-logo-dark.svg", "tarvello-logo-dark.svg", "image/svg+xml"},
    {"/assets/favicon.svg", "favicon.svg", "image/svg+xml"},
    {"/assets/thumbnail-audio.svg", "thumbnail-audio.svg", "image/svg+xml"},
    {"/assets/thumbnail-stream.svg", "thumbnail-stream.svg", "image/svg+xml"},
    {"/favicon.ico", "favicon.svg", "image/svg+xml"},
    {"/assets/libre-franklin-latin.woff2", "libre-franklin-latin.woff2", "font/woff2"},
    {"/assets/libre-franklin-latin-ext.woff2", "libre-franklin-latin-ext.woff2", "font/woff2"},
}};

// "/playlist/<id>": exactly an empty part, "playlist" and a non-empty id when split at "/".
bool isWebRemotePlaylistDeepLink(std::string_view path);

class WebRemotePage {
  public:
    // Reads every asset of the table from `folder` now.
    explicit WebRemotePage(const std::filesystem::path& folder);

    // The asset's answer (a deep link answers as "/"); nothing for a path that is no asset. The page has
    // its placeholders filled in, unless it is not UTF-8, when it is served as it is.
    std::optional<WebRemoteResponse> responseForPath(std::string_view path) const;

  private:
    // By request path; nothing for a file that could not be read.
    std::map<std::string, std::optional<std::string>, std::less<>> assets_;
};

}  // namespace tarvello
