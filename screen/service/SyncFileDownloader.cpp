/*
 * Lets the feed refresh use the sync's download, turning a returned SyncError and a thrown
 * exception alike into a plain error message.
 */
#include "service/SyncFileDownloader.h"

#include <exception>

namespace tarvello {

Task<Result<void>> SyncFileDownloader::downloadFile(std::string url, std::filesystem::path path) {
    try {
        SyncResult<void> downloaded =
            co_await sync_.downloadFile(std::move(url), std::move(path), std::nullopt);
        if (!downloaded)
            co_return Result<void>(makeError(downloaded.error().description));
    } catch (const std::exception& error) {
        // Callers get a result to check and need no handler for standard exceptions.
        co_return Result<void>(makeError(error.what()));
    }
    co_return Result<void>();
}

}  // namespace tarvello
