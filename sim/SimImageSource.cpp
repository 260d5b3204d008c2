/*
 * Learns a picture's size from the first 24 bytes of its file and leaves caching to cache_, which
 * calls the function given to it in the constructor. That function shares the Decoder with this
 * object: while decodes are held, it hands out pictures without pixels and remembers them.
 * finishDecodes() then gives them pixels or records their files as failed, and image() checks
 * those failures before asking the cache.
 */
#include "sim/SimImageSource.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

namespace tarvello {

namespace {

constexpr std::array<unsigned char, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each byte is widened before the shift, since a first byte of 0x80 or more would otherwise reach
// the sign bit of an int. The bytes 0, 0, 1, 0 give 256.
std::uint32_t bigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Signature, then the IHDR chunk: length 13, "IHDR", width, height.
std::optional<PictureSize> pngSize(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 24> header{};
    // A missing file or one shorter than 24 bytes fails here.
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size()))
        return std::nullopt;
    if (!std::equal(pngSignature.begin(), pngSignature.end(), header.begin()))
        return std::nullopt;
    if (bigEndian(&header[8]) != 13 ||
        std::string_view(reinterpret_cast<const char*>(&header[12]), 4) != "IHDR")
        return std::nullopt;
    const std::uint32_t width = bigEndian(&header[16]);
    const std::uint32_t height = bigEndian(&header[20]);
    // PNG limits both to 2^31 - 1; zero is not a picture.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    // Both factors are below 2^31, so the 64-bit product cannot overflow; the same bound makes the
    // casts to int below lossless.
    if (std::int64_t{width} * std::int64_t{height} > maxImagePixels)
        return std::nullopt;
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

// Callers share one object with the source, so those already holding the picture see its pixels
// arrive.
class SimImageSource::HeldPicture final : public DecodedImage {
  public:
    using DecodedImage::DecodedImage;
    bool hasPixels() const override { return pixels_; }
    void arrive() { pixels_ = true; }

  private:
    bool pixels_ = false;
};

// The lambda copies decoder_, which must therefore be declared before cache_ to be initialized
// first.
SimImageSource::SimImageSource()
    : cache_([decoder = decoder_](const std::filesystem::path& path) -> std::shared_ptr<const DecodedImage> {
          // Files that turn out to be no picture are counted as well.
          ++decoder->decodes;
          const auto size = pngSize(path);
          if (!size)
              return nullptr;
          if (!decoder->holding)
              return std::make_shared<DecodedImage>(size->width, size->height);
          auto picture = std::make_shared<HeldPicture>(size->width, size->height);
          decoder->held.emplace_back(path, picture);
          return picture;
      }) {}

std::optional<SimImageSource::FileVersion> SimImageSource::versionOf(const std::filesystem::path& path) {
    std::error_code error;
    FileVersion version{.bytes = std::filesystem::file_size(path, error)};
    if (error)
        return std::nullopt;
    version.modified = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return version;
}

std::shared_ptr<const DecodedImage> SimImageSource::image(const std::filesystem::path& path) {
    if (auto failed = failed_.find(path); failed != failed_.end()) {
        // A file that has vanished has no version and so never equals the recorded one; like a
        // changed file, it goes back to the cache.
        if (versionOf(path) == failed->second)
            return nullptr;
        failed_.erase(failed);
    }
    return cache_.image(path);
}

void SimImageSource::finishDecodes(bool failed) {
    // Cleared before the signal, so a handler that asks for a new picture gets it with pixels.
    decoder_->holding = false;
    bool changed = false;
    // The held list is emptied in the same step. It refers to pictures weakly, and those nobody
    // kept are skipped and cause no signal.
    for (const auto& [path, held] : std::exchange(decoder_->held, {})) {
        auto picture = held.lock();
        if (!picture)
            continue;
        changed = true;
        if (!failed) {
            picture->arrive();
        } else if (auto version = versionOf(path)) {
            failed_[path] = *version;
        }
    }
    if (changed)
        picturesChanged_.emit();
}

std::string SimImageSource::pngHeader(int width, int height) {
    std::string out(pngSignature.begin(), pngSignature.end());
    // 13 is the length of the chunk's data: 4 bytes of width, 4 of height and the 5 bytes below.
    appendBigEndian(out, 13);
    out += "IHDR";
    appendBigEndian(out, static_cast<std::uint32_t>(width));
    appendBigEndian(out, static_cast<std::uint32_t>(height));
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end after two.
    out += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    appendBigEndian(out, 0);                        // CRC (not checked here)
    return out;
}

}  // namespace tarvello
