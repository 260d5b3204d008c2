// An image source that decodes through a given decoder and hands out the same decoded picture again while
// the file is unchanged (same path, byte size and modification time) and someone still holds the picture.
// The drawn scene holds the pictures on screen, so rebuilding a view costs one file-status call, and a
// picture no longer drawn is released with its last user: the cache keeps nothing alive by itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "platform/ImageSource.h"

namespace tarvello {

class CachedImageSource : public ImageSource {
  public:
    using Decoder = std::function<std::shared_ptr<const DecodedImage>(const std::filesystem::path&)>;

    explicit CachedImageSource(Decoder decoder) : decoder_(std::move(decoder)) {}

    std::shared_ptr<const DecodedImage> image(const std::filesystem::path& path) override;

  private:
    struct Entry {
        std::uintmax_t bytes = 0;
        std::filesystem::file_time_type modified{};
        std::weak_ptr<const DecodedImage> image;
    };

    Decoder decoder_;
    std::map<std::filesystem::path, Entry> entries_;
};

}  // namespace tarvello
