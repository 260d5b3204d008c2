// The file-system places of the program. Nothing outside the app's own folders is listed or deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarvello {

struct VolumeCapacity {
    std::int64_t freeBytes = 0;  // available to this user
    std::int64_t totalBytes = 0;
};

class Files {
  public:
    virtual ~Files() = default;

    // The app-private caches folder ($XDG_CACHE_HOME/tarvello-screen). Its "media" and "tmp" folders hold the
    // media cache and downloads in progress.
    virtual std::filesystem::path cachesDirectory() const = 0;
    virtual std::filesystem::path homeDirectory() const = 0;
    // Free and total bytes of the volume holding `path`; nothing when it cannot be measured.
    virtual std::optional<VolumeCapacity> volumeCapacity(const std::filesystem::path& path) const = 0;

    std::filesystem::path mediaDirectory() const { return cachesDirectory() / "media"; }
    std::filesystem::path temporaryDirectory() const { return cachesDirectory() / "tmp"; }
};

}  // namespace tarvello
