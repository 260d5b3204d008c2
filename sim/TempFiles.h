// File places in a fresh temporary tree per instance (removed on destruction), with a volume capacity the
// test chooses.
#pragma once

#include "platform/Files.h"

namespace tarvello {

class TempFiles : public Files {
  public:
    // The tree is made under $TARVELLO_TEST_TMP when set, else the system's temporary directory. It holds
    // "home" and "caches", and the caches folder holds "media" and "tmp".
    TempFiles();
    ~TempFiles() override;
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    std::filesystem::path cachesDirectory() const override { return root_ / "caches"; }
    std::filesystem::path homeDirectory() const override { return root_ / "home"; }
    // The capacity set by the test, for any path (default 50 GB free of 100 GB); nothing when set so.
    std::optional<VolumeCapacity> volumeCapacity(const std::filesystem::path& path) const override;

    void setVolumeCapacity(std::optional<VolumeCapacity> capacity) { capacity_ = capacity; }
    std::filesystem::path root() const { return root_; }

  private:
    std::filesystem::path root_;
    std::optional<VolumeCapacity> capacity_ = VolumeCapacity{50'000'000'000, 100'000'000'000};
};

}  // namespace tarvello
