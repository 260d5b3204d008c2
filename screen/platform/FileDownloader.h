// The file-downloader port: one file fetched from an address into a path of the media cache. The image-feed
// refresh uses it; the content sync's downloader implements it, tests give a scripted one.
#pragma once

#include <filesystem>
#include <string>

#include "base/Result.h"
#include "base/Task.h"

namespace tarvello {

class FileDownloader {
  public:
    virtual ~FileDownloader() = default;

    // Downloads `url` and puts the file at `path` once it is complete (a failed download leaves a file
    // already there untouched). Runs on the main loop; the transfer itself may happen elsewhere.
    virtual Task<Result<void>> downloadFile(std::string url, std::filesystem::path path) = 0;
};

}  // namespace tarvello
