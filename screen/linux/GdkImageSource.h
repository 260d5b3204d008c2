// The image port on GDK: a picture file decoded into a texture that the scene widget draws.
//
// The main loop only reads the picture's size from the start of the file (gdk-pixbuf's loaders tell it
// before they decode) and refuses pictures over maxImagePixels. The pixels are decoded on a worker thread
// of the source. A picture seen for the first time draws as nothing until they arrive; a file replaced
// under the same path (a feed refresh) keeps its earlier pixels meanwhile, in the same picture. Either way
// picturesChanged() tells when to draw again. Pictures are kept while someone holds them; a file that is
// no picture is not read again until it changes.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <map>
#include <memory>

#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/ThreadCheck.h"
#include "base/WorkerPool.h"
#include "linux/gtk/GObjectHandles.h"
#include "platform/ImageSource.h"

namespace tarvello {

class GdkTextureImage final : public DecodedImage {
  public:
    GdkTextureImage(int width, int height) : DecodedImage(width, height) {}

    // Nothing until the pixels are decoded.
    GdkTexture* texture() const { return texture_.get(); }
    bool hasPixels() const override { return texture_.get() != nullptr; }
    // Takes on decoded pixels, and their size. Main loop only: the scene reads the texture there.
    void show(GObjectRef<GdkTexture> texture) {
        thread_.check("a picture's pixels");
        resize(gdk_texture_get_width(texture.get()), gdk_texture_get_height(texture.get()));
        texture_ = std::move(texture);
    }

  private:
    GObjectRef<GdkTexture> texture_;
    ThreadAffinity thread_;
};

class GdkImageSource final : public ImageSource {
  public:
    // The loop must outlive the source.
    explicit GdkImageSource(MainLoop& loop);
    // Waits for a decode under way; the ones not begun are dropped.
    ~GdkImageSource() override = default;
    GdkImageSource(const GdkImageSource&) = delete;
    GdkImageSource& operator=(const GdkImageSource&) = delete;

    std::shared_ptr<const DecodedImage> image(const std::filesystem::path& path) override;

  private:
    // One version of a file: its byte size and modification time.
    struct Version {
        std::uintmax_t bytes = 0;
        std::filesystem::file_time_type modified{};
        bool operator==(const Version&) const = default;
    };
    struct Entry {
        Version version;
        std::weak_ptr<GdkTextureImage> image;
        std::uint64_t decoding = 0;  // the decode of this version under way; 0: none
        bool failed = false;         // this version is no picture
    };

    void decoded(const std::filesystem::path& path, std::uint64_t decode, GObjectRef<GdkTexture> texture);

    MainLoop& loop_;
    std::map<std::filesystem::path, Entry> entries_;
    std::uint64_t decodes_ = 0;
    Lifetime lifetime_;
    // Last, so that it stops before the fields its work uses go away.
    WorkerPool decoder_{1};
};

std::unique_ptr<ImageSource> makeGdkImageSource(MainLoop& loop);

}  // namespace tarvello
