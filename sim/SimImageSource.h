// Pictures for tests and headless runs: a PNG file "decodes" to the size its header states, without reading
// its pixels; anything else is not a picture. Cached like the real source, and counts its decodes.
//
// A test can hold the decodes back, as a slow decoder would: a picture read meanwhile is handed out with its
// size and without pixels (it draws as nothing) until the test finishes the held decodes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CachedImageSource.h"

namespace tarvello {

class SimImageSource : public ImageSource {
  public:
    SimImageSource();

    std::shared_ptr<const DecodedImage> image(const std::filesystem::path& path) override;
    // Files read so far (cache hits read nothing).
    int decodeCount() const { return decoder_->decodes; }

    // From now on, pictures read for the first time wait for finishDecodes() for their pixels.
    void holdDecodes() { decoder_->holding = true; }
    // Ends the held decodes and the holding: the pictures get their pixels or, when `failed`, their files
    // turn out to be no picture (until they change), as a file whose header promised one. Then
    // picturesChanged() is emitted, as the real source does once a decode is done.
    void finishDecodes(bool failed = false);

    // The bytes of a PNG file header of that size: enough for this source, not for a real decoder.
    static std::string pngHeader(int width, int height);

  private:
    class HeldPicture;
    struct FileVersion {
        std::uintmax_t bytes = 0;
        std::filesystem::file_time_type modified{};
        bool operator==(const FileVersion&) const = default;
    };
    static std::optional<FileVersion> versionOf(const std::filesystem::path& path);

    struct Decoder {
        int decodes = 0;
        bool holding = false;
        std::vector<std::pair<std::filesystem::path, std::weak_ptr<HeldPicture>>> held;
    };

    std::shared_ptr<Decoder> decoder_ = std::make_shared<Decoder>();
    CachedImageSource cache_;
    std::map<std::filesystem::path, FileVersion> failed_;
};

}  // namespace tarvello
