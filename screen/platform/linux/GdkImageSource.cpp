/*
 * Decodes a picture file into a GDK texture, wraps it as a shared image and hands this decoder to
 * the caching image source; a failed decode gives null.
 */
#include "platform/linux/GdkImageSource.h"

#include "platform/CachedImageSource.h"

namespace tarvello {

std::shared_ptr<const DecodedImage> decodeGdkTexture(const std::filesystem::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_file(file, &error);
    g_object_unref(file);
    if (!texture) {
        g_clear_error(&error);
        return nullptr;
    }
    // The new texture's only reference moves into the handle, so no unref is needed here.
    return std::make_shared<GdkTextureImage>(GObjectRef<GdkTexture>::adopt(texture));
}

std::unique_ptr<ImageSource> makeGdkImageSource() {
    return std::make_unique<CachedImageSource>(&decodeGdkTexture);
}

}  // namespace tarvello
