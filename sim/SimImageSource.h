// Pictures for tests and headless runs: a PNG file "decodes" to the size its header states, without reading
// its pixels; anything else is not a picture. Cached like the real source, and counts its decodes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/CachedImageSource.h"

namespace tarvello {

class SimImageSource : public ImageSource {
  public:
    SimImageSource();

    std::shared_ptr<const DecodedImage> image(const std::filesystem::path& path) override {
        return cache_.image(path);
    }
    // Files read so far (cache hits read nothing).
    int decodeCount() const { return *decodes_; }

    // The bytes of a PNG file header of that size: enough for this source, not for a real decoder.
    static std::string pngHeader(int width, int height);

  private:
    std::shared_ptr<int> decodes_ = std::make_shared<int>(0);
    CachedImageSource cache_;
};

}  // namespace tarvello
