/*
 * Keeps a caches path and a home path, reads volume sizes through statvfs and creates the cache
 * folders.
 */
#include "linux/XdgFiles.h"

#include <sys/statvfs.h>

#include <limits>

#include "linux/XdgDirectories.h"

namespace tarvello {

XdgFiles::XdgFiles()
    : XdgFiles(xdgBaseDirectory("XDG_CACHE_HOME", ".cache") / "tarvello-screen", userHomeDirectory()) {}

XdgFiles::XdgFiles(std::filesystem::path cachesDirectory, std::filesystem::path homeDirectory)
    : caches_(std::move(cachesDirectory)), home_(std::move(homeDirectory)) {}

std::optional<VolumeCapacity> XdgFiles::volumeCapacity(const std::filesystem::path& path) const {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // Multiplies in floating point and caps at the largest signed 64-bit value, so a huge volume
    // cannot overflow; 1000 blocks of 4096 bytes give 4096000.
    const auto bytes = [&](unsigned long long blocks) {
        const long double total = static_cast<long double>(blocks) * info.f_frsize;
        const auto limit = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
        return total >= limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(total);
    };
    return VolumeCapacity{bytes(info.f_bavail), bytes(info.f_blocks)};
}

bool XdgFiles::ensureDirectories() const {
    // Each result is stored before they are combined, so a failure of one does not keep the others
    // from being tried.
    const bool caches = createPrivateDirectories(caches_);
    const bool media = createPrivateDirectories(mediaDirectory());
    const bool temporary = createPrivateDirectories(temporaryDirectory());
    return caches && media && temporary;
}

}  // namespace tarvello
