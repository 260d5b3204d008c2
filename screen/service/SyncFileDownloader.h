// The feed refresh's downloader on top of the sync's download: the same checked, atomic fetch into the
// media cache, with its failure given as a value.
#pragma once

#include "platform/FileDownloader.h"
#include "service/SyncManager.h"

namespace tarvello {

class SyncFileDownloader final : public FileDownloader {
  public:
    explicit SyncFileDownloader(SyncManager& sync) : sync_(sync) {}

    Task<Result<void>> downloadFile(std::string url, std::filesystem::path path) override;

  private:
    SyncManager& sync_;
};

}  // namespace tarvello
