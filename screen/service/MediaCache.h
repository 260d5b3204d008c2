// The disk-space accountant of the media cache: the last measured free and total bytes of the volume that
// holds the home folder, and the reserve that downloads must always leave free.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace tarvello {

class MediaCache {
  public:
    static constexpr std::int64_t reserveBytes = 262144000;  // 250 MiB

    struct FileRequirement {
        std::string size;  // bytes as decimal text, as the service states it
        bool isMediaCached = false;
    };

    explicit MediaCache(const Files& files) : files_(files) {}
    MediaCache(const MediaCache&) = delete;
    MediaCache& operator=(const MediaCache&) = delete;

    // The process's one instance, installed by the program (or a test) before first use.
    static MediaCache* shared() { return shared_; }
    static void setShared(MediaCache* cache) { shared_ = cache; }

    // The figures of the last measurement (0 before the first, and when a figure could not be read).
    std::int64_t freeSpace() const;
    std::int64_t totalSpace() const;
    std::int64_t buffer() const { return reserveBytes; }

    // Measures both figures afresh, stores them and returns them as one value (never torn).
    VolumeCapacity measure();
    // Measures; true when the free space is at least the reserve.
    bool refresh();
    // Measures; true when `bytes` (> 0) fit above the reserve.
    bool hasSpace(std::int64_t bytes);
    // True when the sizes of the requirements not yet cached fit into `freeSpace` above `reserve`; measures
    // nothing. Any unreadable or non-positive size of an uncached requirement, or an overflowing sum, is
    // false.
    static bool hasSpace(const std::vector<FileRequirement>& requirements, std::int64_t freeSpace,
                         std::int64_t reserve);

  private:
    static inline MediaCache* shared_ = nullptr;
    const Files& files_;
    mutable std::mutex mutex_;
    VolumeCapacity figures_{};
};

// A byte count as the service writes it: optional "+" or "-", then one or more ASCII digits, nothing else,
// fitting a signed 64-bit integer. Nothing for any other text.
std::optional<std::int64_t> parseByteCount(std::string_view text);
// The same, accepted only when greater than 0.
std::optional<std::int64_t> parsePositiveByteCount(std::string_view text);

}  // namespace tarvello
