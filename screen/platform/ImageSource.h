// The image port: a picture file decoded for drawing. Views ask for it on every rebuild, so an
// implementation keeps decoded pictures while they are in use (see CachedImageSource.h). Sim: reads the
// size from the file's header (platform/sim/SimImageSource.h); linux: decodes into a GPU texture.
#pragma once

#include <filesystem>
#include <memory>

namespace tarvello {

// A decoded picture; an implementation derives from it to carry its own pixels or texture.
class DecodedImage {
  public:
    DecodedImage(int width, int height) : width_(width), height_(height) {}
    virtual ~DecodedImage() = default;
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;

    // The picture's own size, in pixels (drawn one point per pixel at its own size).
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_;
    int height_;
};

class ImageSource {
  public:
    virtual ~ImageSource() = default;

    // The picture in the file at `path`; nothing when the file is missing, unreadable or not a picture.
    // A failure is not remembered: the next call tries again.
    virtual std::shared_ptr<const DecodedImage> image(const std::filesystem::path& path) = 0;
};

}  // namespace tarvello
