/*
 * Finds parts of the control page in a screen capture by their colour. The strip below the
 * window's header is captured, its accent-coloured pixels are grouped into connected blocks, and
 * the first block whose size fits is returned, in the same coordinates as the picture's area. A
 * failed capture and a picture without a fitting block give the same empty result, so a caller can
 * ask again until the page has been drawn.
 */
#include "ControlPagePixels.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tarvello::testing {

namespace {

const Rgb muted{0x6e, 0x6e, 0x73};
const Rgb accent{0x0a, 0x66, 0xd8};

// The page below the control window's header.
std::optional<ScreenPicture> pageOf(const XvfbSession& session, const WindowArea& control, int width) {
    return session.capture(WindowArea{control.x, control.y + 140, width, control.height - 140});
}

}  // namespace

bool near(const Rgb& pixel, const Rgb& colour, int tolerance) {
    return std::abs(pixel.red - colour.red) <= tolerance &&
           std::abs(pixel.green - colour.green) <= tolerance &&
           std::abs(pixel.blue - colour.blue) <= tolerance;
}

std::vector<WindowArea> colourBlocks(const ScreenPicture& picture, const Rgb& colour, int tolerance) {
    std::vector<WindowArea> blocks;
    // Each block filled from its first pixel in reading order, its topmost.
    std::vector<bool> seen(picture.pixels.size());
    const WindowArea& area = picture.area;
    // Coordinates count from the picture's area, not from zero: with area.x 100, area.y 140 and
    // width 50, the pixel (103, 142) is at 2 * 50 + 3 = 103.
    auto index = [&](int x, int y) {
        return static_cast<std::size_t>((y - area.y) * area.width + x - area.x);
    };
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (seen[index(x, y)] || !near(picture.at(x, y), colour, tolerance))
                continue;
            WindowArea block{x, y, 1, 1};
            int right = x;
            int bottom = y;
            std::vector<std::pair<int, int>> open{{x, y}};
            // Pixels are marked when they go on the stack, not when they leave it, so one with
            // several matching neighbours is pushed once.
            seen[index(x, y)] = true;
            while (!open.empty()) {
                const auto [px, py] = open.back();
                open.pop_back();
                // A lower row can reach further left than the first pixel did, so the left edge
                // still moves; the top edge is already final.
                block.x = std::min(block.x, px);
                right = std::max(right, px);
                bottom = std::max(bottom, py);
                for (const auto& [nx, ny] :
                     {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
                    if (picture.contains(nx, ny) && !seen[index(nx, ny)] &&
                        near(picture.at(nx, ny), colour, tolerance)) {
                        seen[index(nx, ny)] = true;
                        open.emplace_back(nx, ny);
                    }
                }
            }
            // Both edges belong to the block: x from 10 to 14 is a width of 5.
            block.width = right - block.x + 1;
            block.height = bottom - block.y + 1;
            blocks.push_back(block);
        }
    }
    return blocks;
}

std::optional<WindowArea> playButtonOf(const XvfbSession& session, const WindowArea& control) {
    const auto picture = pageOf(session, control, control.width / 3);
    if (!picture)
        return std::nullopt;
    if (std::none_of(picture->pixels.begin(), picture->pixels.end(),
                     [&](const Rgb& pixel) { return near(pixel, muted, 16); }))
        return std::nullopt;
    // The progress bar's value is a block of the accent colour too.
    for (const WindowArea& block : colourBlocks(*picture, accent, 12)) {
        // 3.4 * 15 = 51 and 3 * 15 = 45, so widths from 47 to 55 and heights from 41 to 49 pass.
        if (std::abs(block.width - 51) <= 4 && std::abs(block.height - 45) <= 4)
            return block;
    }
    return std::nullopt;
}

std::optional<WindowArea> currentItemRowOf(const XvfbSession& session, const WindowArea& control) {
    const auto picture = pageOf(session, control, control.width);
    if (!picture)
        return std::nullopt;
    // Wider than the play button, taller than the progress bar.
    for (const WindowArea& block : colourBlocks(*picture, accent, 12)) {
        if (block.width >= 150 && block.height >= 24)
            return block;
    }
    return std::nullopt;
}

}  // namespace tarvello::testing
