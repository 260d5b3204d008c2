// The image port: a picture file decoded for drawing. Views ask for it on every rebuild, so an
// implementation keeps decoded pictures while they are in use (see CachedImageSource.h). Sim: reads the
// size from the file's header, its pixels at once unless a test holds them back
// (sim/SimImageSource.h); linux: reads the size from the header at once and decodes into a GPU
// texture off the main loop (linux/GdkImageSource.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/Signal.h"

namespace tarvello {

// The most pixels a picture may have: more than an 8K frame (7680 x 4320). A small file may declare far
// more, and decoding it would take gigabytes; such a picture counts as no picture, as a broken file does.
inline constexpr std::int64_t maxImagePixels = std::int64_t{1} << 25;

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
    // Whether its pixels are decoded; until they are it draws as nothing. They come once, and stay.
    virtual bool hasPixels() const { return true; }

  protected:
    // For an implementation whose picture takes on the pixels of a new version of its file.
    void resize(int width, int height) {
        width_ = width;
        height_ = height;
    }

  private:
    int width_;
    int height_;
};

class ImageSource {
  public:
    virtual ~ImageSource() = default;

    // The picture in the file at `path`; nothing when the file is missing, unreadable, not a picture or
    // larger than maxImagePixels. A failure is not remembered: the next call tries again. The picture may
    // be handed out before its pixels are decoded (its size is known): it draws as nothing until they are.
    virtual std::shared_ptr<const DecodedImage> image(const std::filesystem::path& path) = 0;

    // Emitted on the main loop when a picture handed out earlier has changed since: its pixels arrived, or
    // its file turned out to be no picture (image() now says so). Views then ask again.
    const Signal<>& picturesChanged() const { return picturesChanged_; }

  protected:
    Signal<> picturesChanged_;
};

}  // namespace tarvello
