#include "sim/SimImageSource.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace tarvello {

namespace {

constexpr std::array<unsigned char, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t bigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Signature, then the IHDR chunk: length 13, "IHDR", width, height.
std::shared_ptr<const DecodedImage> decodePngHeader(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 24> header{};
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size()))
        return nullptr;
    if (!std::equal(pngSignature.begin(), pngSignature.end(), header.begin()))
        return nullptr;
    if (bigEndian(&header[8]) != 13 ||
        std::string_view(reinterpret_cast<const char*>(&header[12]), 4) != "IHDR")
        return nullptr;
    const std::uint32_t width = bigEndian(&header[16]);
    const std::uint32_t height = bigEndian(&header[20]);
    // PNG limits both to 2^31 - 1; zero is not a picture.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return nullptr;
    if (std::int64_t{width} * std::int64_t{height} > maxImagePixels)
        return nullptr;
    return std::make_shared<DecodedImage>(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace

SimImageSource::SimImageSource()
    : cache_([decodes = decodes_](const std::filesystem::path& path) {
          ++*decodes;
          return decodePngHeader(path);
      }) {}

std::string SimImageSource::pngHeader(int width, int height) {
    std::string out(pngSignature.begin(), pngSignature.end());
    appendBigEndian(out, 13);
    out += "IHDR";
    appendBigEndian(out, static_cast<std::uint32_t>(width));
    appendBigEndian(out, static_cast<std::uint32_t>(height));
    out += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    appendBigEndian(out, 0);                        // CRC (not checked here)
    return out;
}

}  // namespace tarvello
