/*
 * Measures the volume and answers whether downloads fit above the reserve. refresh and the
 * one-argument hasSpace measure first and judge the figures they just got, not the stored ones,
 * which another thread may have replaced; the static hasSpace judges only what it is given. The
 * mutex guards just the stored pair.
 */
#include "service/MediaCache.h"

#include <charconv>
#include <limits>

#include "model/MediaCacheFiles.h"

namespace tarvello {

namespace {

// Subtracts instead of adding reserve and bytes, which could overflow; the earlier tests keep the
// difference from going below 0. With 300000000 free and the reserve of 262144000, 37856000 bytes
// still fit and one more does not.
bool fitsAboveReserve(std::int64_t freeSpace, std::int64_t reserve, std::int64_t bytes) {
    return freeSpace >= 0 && reserve >= 0 && freeSpace >= reserve && freeSpace - reserve >= bytes;
}

}  // namespace

std::optional<std::int64_t> parseByteCount(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Read the magnitude unsigned so that the most negative value is accepted too.
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // A number too large for 64 unsigned bits ends here with an error code.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > maxPositive)
            return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive + 1)
        return std::nullopt;
    // This magnitude does not fit the signed type, so it cannot be cast and negated like the
    // others.
    if (magnitude == maxPositive + 1)
        return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> parsePositiveByteCount(std::string_view text) {
    std::optional<std::int64_t> value = parseByteCount(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

// The volume is read before the lock is taken, so readers wait only for the copy.
VolumeCapacity MediaCache::measure() {
    VolumeCapacity figures;
    figures.freeBytes = freeDiskSpace(files_);
    figures.totalBytes = totalDiskSpace(files_).value_or(0);
    std::lock_guard lock(mutex_);
    figures_ = figures;
    return figures;
}

std::int64_t MediaCache::freeSpace() const {
    std::lock_guard lock(mutex_);
    return figures_.freeBytes;
}

std::int64_t MediaCache::totalSpace() const {
    std::lock_guard lock(mutex_);
    return figures_.totalBytes;
}

bool MediaCache::refresh() {
    VolumeCapacity figures = measure();
    return fitsAboveReserve(figures.freeBytes, reserveBytes, 0);
}

bool MediaCache::hasSpace(std::int64_t bytes) {
    VolumeCapacity figures = measure();
    // The measurement has already been stored by now, even when `bytes` is 0 or negative and the
    // answer is false.
    return bytes > 0 && fitsAboveReserve(figures.freeBytes, reserveBytes, bytes);
}

bool MediaCache::hasSpace(const std::vector<FileRequirement>& requirements, std::int64_t freeSpace,
                          std::int64_t reserve) {
    std::int64_t sum = 0;
    for (const FileRequirement& requirement : requirements) {
        // The size of a cached file is not even parsed, so a bad one does no harm. With nothing
        // left to fetch the sum is 0 and only the reserve must be free.
        if (requirement.isMediaCached)
            continue;
        std::optional<std::int64_t> size = parsePositiveByteCount(requirement.size);
        if (!size)
            return false;
        // Tested before adding, since signed overflow is undefined; the size is positive here, so
        // the subtraction cannot overflow.
        if (sum > std::numeric_limits<std::int64_t>::max() - *size)
            return false;
        sum += *size;
    }
    return fitsAboveReserve(freeSpace, reserve, sum);
}

}  // namespace tarvello
