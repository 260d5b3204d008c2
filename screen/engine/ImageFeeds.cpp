// Image feeds: the refresh of a feed's cached image, reused while fresh and otherwise downloaded.
#include "engine/ImageFeeds.h"

#include <cstdio>
#include <functional>

#include "base/Log.h"
#include "base/Task.h"
#include "base/Url.h"
#include "engine/AppStateParts.h"
#include "engine/PlayerItems.h"
#include "model/MediaCacheFiles.h"

namespace tarvello {
namespace {

// `settle` records how the download ended, on the state while it exists.
Task<void> downloadFeed(AppStateRef state, FileDownloader* downloader, std::string address,
                        std::filesystem::path file, std::function<void(AppState&, FeedState)> settle) {
    Result<void> result = co_await downloader->downloadFile(address, file);
    if (!result)
        consoleLine(quoted("Error downloading image feed"));
    AppState* app = state.get();
    if (!app)
        co_return;
    if (!result) {
        settle(*app, FeedState::error);
        co_return;
    }
    // The same address again, so that the image on screen is read anew from the replaced file.
    const auto& shown = app->currentImageURL.get();
    if (shown &&
        (*shown == fileUrl(file) || *shown == "file://" + file.string() || *shown == file.string())) {
        const std::string again = *shown;
        app->currentImageURL = again;
    }
    settle(*app, FeedState::loaded);
}

}  // namespace

std::optional<std::filesystem::path> feedCacheFile(const Files& files, const StreamMedia& stream) {
    auto parts = parseHttpUrl(stream.url);
    if (!parts)
        return std::nullopt;
    auto extension = pathExtension(parts->pathAndQuery);
    auto file = mediaFileURL(files, stream.id, extension.empty() ? "png" : extension);
    if (!file)
        return std::nullopt;
    return *file;
}

std::string feedAddress(const std::string& url, const Calendar& calendar, Date now) {
    auto time = calendar.components(now);
    int hour = time.hour % 12 == 0 ? 12 : time.hour % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", hour, time.minute, time.second);
    const std::string token = "%time%";
    std::string out;
    std::size_t from = 0;
    for (auto at = url.find(token); at != std::string::npos; at = url.find(token, from)) {
        out.append(url, from, at - from);
        out += text;
        from = at + token.size();
    }
    out.append(url, from, std::string::npos);
    return out;
}

void AppState::refreshImageFeed(const StreamMedia& stream) {
    const StreamMedia feed = stream;  // the caller's record may be replaced by what follows
    setFeedState(feed.id, FeedState::loading);
    // An address that is not http(s), or a name that cannot be formed: nothing is fetched and the
    // loading time-out turns the feed to error.
    auto file = feedCacheFile(files(), feed);
    if (!file)
        return;
    auto age = fileAge(*file, loop().now());
    if (age.ok() && age.value() > 0 && age.value() < feedReuseAge) {
        setFeedState(feed.id, FeedState::loaded);
        return;
    }
    FileDownloader* downloader = fileDownloader();
    if (!downloader)
        return;
    std::string address = feedAddress(feed.url, currentCalendar(), loop().now());
    auto settle = [id = feed.id](AppState& app, FeedState outcome) { app.setFeedState(id, outcome); };
    spawn(loop(), downloadFeed(weakRef(), downloader, std::move(address), *file, std::move(settle)));
}

}  // namespace tarvello
