#include "linux/GdkImageSource.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace tarvello {

namespace {

// How much of a file the main loop reads to learn a picture's size: the formats pictures come in state it
// in their first bytes; a file that does not within this much is not shown.
constexpr std::size_t headerBytes = 1 << 20;

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size that gdk-pixbuf reads from the start of a file, fed a piece at a time, before decoding any pixel:
// its loader stops as soon as it knows.
class SizeProbe {
  public:
    SizeProbe() : loader_(gdk_pixbuf_loader_new()) {
        auto prepared = +[](GdkPixbufLoader* self, int width, int height, std::optional<PictureSize>* size) {
            *size = PictureSize{width, height};
            gdk_pixbuf_loader_set_size(self, 0, 0);  // decode nothing
        };
        handler_ = g_signal_connect(loader_, "size-prepared", G_CALLBACK(prepared), &size_);
    }
    ~SizeProbe() {
        finish();
        g_signal_handler_disconnect(loader_, handler_);
        g_object_unref(loader_);
    }
    SizeProbe(const SizeProbe&) = delete;
    SizeProbe& operator=(const SizeProbe&) = delete;

    // False once the size is known or no loader recognises the bytes.
    bool feed(const char* bytes, std::size_t length) {
        if (!size_ &&
            !gdk_pixbuf_loader_write(loader_, reinterpret_cast<const guchar*>(bytes), length, nullptr))
            refused_ = true;
        return !size_ && !refused_;
    }
    // Nothing when no loader recognised the bytes, or they ended before the size. The loader reads the
    // first kilobyte of a file before it knows its format, so a small file gives its size only here.
    const std::optional<PictureSize>& size() {
        finish();
        return size_;
    }

  private:
    void finish() {
        if (!std::exchange(finished_, true))
            gdk_pixbuf_loader_close(loader_, nullptr);  // it fails for the size set to nothing
    }

    GdkPixbufLoader* loader_;
    gulong handler_ = 0;
    std::optional<PictureSize> size_;
    bool refused_ = false;
    bool finished_ = false;
};

constexpr std::size_t probeChunk = 64 * 1024;

std::optional<PictureSize> pictureSize(const char* bytes, std::size_t length) {
    SizeProbe probe;
    for (std::size_t offset = 0; offset < length; offset += probeChunk) {
        if (!probe.feed(bytes + offset, std::min(probeChunk, length - offset)))
            break;
    }
    return probe.size();
}

// Reads no more of the file than it takes.
std::optional<PictureSize> pictureSizeOfFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    SizeProbe probe;
    std::string buffer(probeChunk, '\0');
    for (std::size_t read = 0; read < headerBytes && file;) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
        read += got;
        if (got == 0 || !probe.feed(buffer.data(), got))
            break;
    }
    return probe.size();
}

bool withinLimit(const std::optional<PictureSize>& size) {
    return size && size->width > 0 && size->height > 0 &&
           std::int64_t{size->width} * std::int64_t{size->height} <= maxImagePixels;
}

// On a worker: the whole file, its size checked again on the bytes that are decoded (the file may have been
// replaced since its header was read), then decoded by GDK's own loaders.
GObjectRef<GdkTexture> decodeTexture(const std::filesystem::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    char* contents = nullptr;
    gsize length = 0;
    const bool loaded = g_file_load_contents(file, nullptr, &contents, &length, nullptr, nullptr);
    g_object_unref(file);
    if (!loaded)
        return {};
    GBytes* bytes = g_bytes_new_take(contents, length);
    GdkTexture* texture = nullptr;
    if (withinLimit(pictureSize(contents, length)))
        texture = gdk_texture_new_from_bytes(bytes, nullptr);
    g_bytes_unref(bytes);
    return GObjectRef<GdkTexture>::adopt(texture);
}

}  // namespace

GdkImageSource::GdkImageSource(MainLoop& loop) : loop_(loop) {}

std::shared_ptr<const DecodedImage> GdkImageSource::image(const std::filesystem::path& path) {
    std::error_code error;
    Version version;
    version.bytes = std::filesystem::file_size(path, error);
    if (error)
        return nullptr;
    version.modified = std::filesystem::last_write_time(path, error);
    if (error)
        return nullptr;

    // Pictures nobody draws any more leave the table, so it stays as small as the set on screen.
    std::erase_if(entries_, [&](const auto& entry) {
        return entry.first != path && entry.second.image.expired() && !entry.second.failed;
    });
    Entry& entry = entries_[path];
    std::shared_ptr<GdkTextureImage> image = entry.image.lock();
    if (entry.version == version && entry.failed)
        return nullptr;
    if (entry.version == version && image)
        return image;

    // A new file or a new version of it: its size now, its pixels off the main loop.
    entry.version = version;
    entry.failed = false;
    const std::optional<PictureSize> size = pictureSizeOfFile(path);
    if (!withinLimit(size)) {
        entry.failed = true;
        entry.decoding = 0;
        return nullptr;
    }
    if (!image) {
        image = std::make_shared<GdkTextureImage>(size->width, size->height);
        entry.image = image;
    }
    const std::uint64_t decode = ++decodes_;
    entry.decoding = decode;
    decoder_.submit([this, path, decode, alive = lifetime_.watch()] {
        auto texture = std::make_shared<GObjectRef<GdkTexture>>(decodeTexture(path));
        loop_.post(
            guarded(alive, [this, path, decode, texture] { decoded(path, decode, std::move(*texture)); }));
    });
    return image;
}

void GdkImageSource::decoded(const std::filesystem::path& path, std::uint64_t decode,
                             GObjectRef<GdkTexture> texture) {
    auto found = entries_.find(path);
    if (found == entries_.end() || found->second.decoding != decode)
        return;  // a newer version of the file is on its way, or nobody holds its picture
    Entry& entry = found->second;
    entry.decoding = 0;
    std::shared_ptr<GdkTextureImage> image = entry.image.lock();
    if (!image)
        return;
    if (texture)
        image->show(std::move(texture));
    else
        entry.failed = true;  // a header that promised a picture, and bytes that are none
    picturesChanged_.emit();
}

std::unique_ptr<ImageSource> makeGdkImageSource(MainLoop& loop) {
    return std::make_unique<GdkImageSource>(loop);
}

}  // namespace tarvello
