// The image port on GDK: a picture file decoded into a texture that the scene widget draws, cached by
// path, size and modification time while it is drawn (CachedImageSource).
#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/ImageSource.h"
#include "platform/linux/gtk/GObjectHandles.h"

namespace tarvello {

class GdkTextureImage final : public DecodedImage {
  public:
    explicit GdkTextureImage(GObjectRef<GdkTexture> texture)
        : DecodedImage(gdk_texture_get_width(texture.get()), gdk_texture_get_height(texture.get())),
          texture_(std::move(texture)) {}

    GdkTexture* texture() const { return texture_.get(); }

  private:
    GObjectRef<GdkTexture> texture_;
};

// The file decoded, or nothing when it is missing or not a picture GDK reads.
std::shared_ptr<const DecodedImage> decodeGdkTexture(const std::filesystem::path& path);

std::unique_ptr<ImageSource> makeGdkImageSource();

}  // namespace tarvello
