#include "platform/CachedImageSource.h"

#include <system_error>

namespace tarvello {

std::shared_ptr<const DecodedImage> CachedImageSource::image(const std::filesystem::path& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    if (error)
        return nullptr;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return nullptr;

    auto found = entries_.find(path);
    if (found != entries_.end() && found->second.bytes == bytes && found->second.modified == modified) {
        if (auto image = found->second.image.lock())
            return image;
    }
    auto image = decoder_(path);
    // Pictures nobody draws any more leave the table here, so it stays as small as the set on screen.
    std::erase_if(entries_, [](const auto& entry) { return entry.second.image.expired(); });
    if (image)
        entries_[path] = Entry{bytes, modified, image};
    return image;
}

}  // namespace tarvello
