// File places of a desktop user: the caches folder $XDG_CACHE_HOME/tarvello-screen (default
// ~/.cache/tarvello-screen) and the home directory; capacities from statvfs.
#pragma once

#include "platform/Files.h"

namespace tarvello {

class XdgFiles : public Files {
  public:
    // From the environment (XDG_CACHE_HOME, HOME, else the password entry).
    XdgFiles();
    // Given places, for tests.
    XdgFiles(std::filesystem::path cachesDirectory, std::filesystem::path homeDirectory);

    std::filesystem::path cachesDirectory() const override { return caches_; }
    std::filesystem::path homeDirectory() const override { return home_; }
    std::optional<VolumeCapacity> volumeCapacity(const std::filesystem::path& path) const override;

    // Creates the caches folder (mode 0700) with its "media" and "tmp" folders. False when any is missing
    // afterwards; the paths stay usable either way.
    bool ensureDirectories() const;

  private:
    std::filesystem::path caches_;
    std::filesystem::path home_;
};

}  // namespace tarvello
