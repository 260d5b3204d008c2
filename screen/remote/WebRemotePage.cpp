/*
 * Loads the page's files when the object is built and answers request paths from memory. The asset
 * table drives both halves: the constructor stores each file's bytes, or nothing, under its
 * request path, and a lookup returns to the table for the content type. Placeholders are filled in
 * a copy at each request for the page, so the stored bytes stay as read.
 */
#include "remote/WebRemotePage.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "base/Utf8.h"

namespace tarvello {
namespace {

std::optional<std::string> readWhole(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Only the input stream is asked: inserting an empty file sets the fail bit of `bytes`, and
    // such a file should give an empty text, not nothing.
    if (in.bad())
        return std::nullopt;
    return std::move(bytes).str();
}

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
    // The search goes on behind the inserted value, so a value that contains the placeholder
    // cannot loop forever.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

std::string filledPage(std::string text) {
    if (repairedUtf8(text) != text)
        return text;
    replaceAll(text, "__WEB_REMOTE_BRAND_NAME__", "Tarvello");
    replaceAll(text, "__WEB_REMOTE_HOST__", "mac");
    return text;
}

}  // namespace

bool isWebRemotePlaylistDeepLink(std::string_view path) {
    constexpr std::string_view prefix = "/playlist/";
    // "/playlist/42" passes; "/playlist/" has no id, and "/playlist/4/2" has one part too many.
    return path.starts_with(prefix) && path.size() > prefix.size() &&
           path.substr(prefix.size()).find('/') == std::string_view::npos;
}

WebRemotePage::WebRemotePage(const std::filesystem::path& folder) {
    for (const WebRemoteAsset& asset : webRemoteAssets)
        assets_.emplace(std::string(asset.path), readWhole(folder / asset.fileName));
}

std::optional<WebRemoteResponse> WebRemotePage::responseForPath(std::string_view path) const {
    if (isWebRemotePlaylistDeepLink(path))
        path = "/";
    auto found = assets_.find(path);
    if (found == assets_.end())
        return std::nullopt;
    if (!found->second)
        return WebRemoteResponse{500, "text/plain; charset=utf-8", "Remote asset unavailable"};
    for (const WebRemoteAsset& asset : webRemoteAssets) {
        if (asset.path == path)
            return WebRemoteResponse{200, std::string(asset.contentType),
                                     path == "/" ? filledPage(*found->second) : *found->second};
    }
    return std::nullopt;
}

}  // namespace tarvello
