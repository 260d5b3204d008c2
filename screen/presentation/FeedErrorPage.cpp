/*
 * Lays out an error page as a row of a picture and a column of text, centred on a plain
 * background. feedErrorLines() picks the wording by feed type, and body() measures the lines,
 * stacks them, and only then places the column, since its height and the widest line are known
 * only after the last measurement. Colours are read from the current theme on each build, and a
 * theme change asks for a new one.
 */
#include "presentation/FeedErrorPage.h"

#include <algorithm>
#include <string>

#include "engine/AppState.h"
#include "presentation/ThemeColors.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

namespace {

// The three lists must keep the same order of roles, because isBold() and hasGapBelow() style a
// line by its index, whichever list it comes from.
constexpr std::array<std::string_view, 7> webLines{
    "Web Feed Not Found",
    "This page isn't loading like it should",
    "This usually means one of these things:",
    "- The internet or network connection is down",
    "- The web page is unavailable",
    "- The web page took too long to load",
    "Please contact your administrator to verify\nthe URL and Cookies in Tarvello.",
};
constexpr std::array<std::string_view, 7> imageLines{
    "Image Feed Not Found",
    "This page isn't loading like it should",
    "This usually means one of these things:",
    "- The internet or network connection is down",
    "- The image is unavailable",
    "- The image took too long to load",
    "Please contact your administrator to verify\nthe URL in Tarvello.",
};
constexpr std::array<std::string_view, 7> hlsLines{
    "HLS Feed Not Found",
    "This feed isn't loading like it should",
    "This usually means one of these things:",
    "- The internet or network connection is down",
    "- The HLS Feed is unavailable",
    "- The HLS Feed has not started yet",
    "Please contact your administrator to verify\nthe URL in Tarvello.",
};

bool isBold(std::size_t line) {
    return line < 2;
}

// Indexes count from 0, so these are the second, third and sixth lines: the gaps set off the
// heading, the introduction to the causes, and the causes themselves.
bool hasGapBelow(std::size_t line) {
    return line == 1 || line == 2 || line == 5;
}

}  // namespace

const std::array<std::string_view, 7>& feedErrorLines(StreamType type) {
    switch (type) {
        case StreamType::WebPage:
            return webLines;
        case StreamType::Image:
            return imageLines;
        case StreamType::HLS:
            // HLS leaves the switch and takes the final return, as would a value outside the
            // enumeration, so the function returns a list in every case.
            break;
    }
    return hlsLines;
}

FeedErrorPage::FeedErrorPage(const ViewEnvironment& env, StreamType type)
    : env_(env),
      type_(type),
      themeChanges_(env.appState.theme.subscribe([this](const Theme&) { setNeedsUpdate(); })) {}

std::vector<Node> FeedErrorPage::body(BuildContext& ctx) {
    const Rect bounds = ctx.bounds();
    const SceneServices& services = ctx.services();
    const Theme& theme = env_.appState.theme.get();
    const Color page = themeColor(theme.secondaryButton, services.resources, colorName::gray7C);
    const Color ink = themeColor(theme.secondaryButtonText, services.resources, colorName::grayE5);

    // The text column: leading-aligned lines, centred as a whole in a frame of the column width.
    GroupNode column;
    double columnHeight = 0;
    double linesWidth = 0;
    const auto& lines = feedErrorLines(type_);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const FontSpec font{.weight = isBold(index) ? FontWeight::bold : FontWeight::regular};
        // The measurement uses the same font and wrap width as the node below, so the height
        // reserved for a line matches the text drawn, including wrapped lines.
        const Size size = services.text.measure(lines[index], font, columnWidth);
        column.children.push_back(Node{"line" + std::to_string(index + 1),
                                       TextNode{.rect = {0, columnHeight, size.width, size.height},
                                                .text = std::string(lines[index]),
                                                .font = font,
                                                .color = ink,
                                                .wrapWidth = columnWidth}});
        linesWidth = std::max(linesWidth, size.width);
        // The paragraph gap comes on top of the normal spacing, 15 + 8 = 23, and nothing follows
        // the last line. If each line measured 20 high, the tops would be 0, 28, 71, 114, 142, 170
        // and 213, and the column 233 high.
        columnHeight += size.height + (hasGapBelow(index) ? paragraphGap : 0);
        if (index + 1 < lines.size())
            columnHeight += spacing;
    }
    // One offset for all lines keeps their left edges aligned while the block is centred: with a
    // widest line of 600 in the 800 column, each starts at 100.
    const double linesX = (columnWidth - linesWidth) / 2;
    for (Node& line : column.children)
        std::get<TextNode>(line.content).rect.x = linesX;

    // The row: the picture at its own size, then the column; both centred vertically, the row on the page.
    auto path = services.resources.imagePath(imageName::confusedMagnifyingGlass);
    auto image = path ? services.images.image(*path) : nullptr;
    const Size glassSize =
        image ? Size{static_cast<double>(image->width()), static_cast<double>(image->height())} : Size{};
    // Without a picture both its size and its spacing are zero, so the column alone is centred. A
    // picture 200 wide makes the row 200 + 8 + 800 = 1008 wide and starts the column 208 from the
    // row's left edge.
    const double glassAdvance = image ? glassSize.width + spacing : 0;
    const Size row{glassAdvance + columnWidth, std::max(glassSize.height, columnHeight)};
    const Rect rowRect = centeredIn(row, bounds);

    std::vector<Node> nodes;
    nodes.push_back(Node{"background", ColorNode{.rect = bounds, .color = page}});
    if (image) {
        // Multiplying by the ink colour tints the picture to go with the text.
        GroupNode glass{.frame = {rowRect.x, rowRect.y + (row.height - glassSize.height) / 2, glassSize.width,
                                  glassSize.height},
                        .colorMultiply = ink};
        glass.children.push_back(Node{"image", ImageNode{.rect = Rect::ofSize(glassSize),
                                                         .mode = ContentMode::stretch,
                                                         .path = path->string(),
                                                         .image = image}});
        nodes.push_back(Node{"glass", std::move(glass)});
    }
    // The lines were placed relative to the column's own corner, so setting the frame here moves
    // them all together.
    column.frame = {rowRect.x + glassAdvance, rowRect.y + (row.height - columnHeight) / 2, columnWidth,
                    columnHeight};
    nodes.push_back(Node{"column", std::move(column)});
    return nodes;
}

// The base constructor is protected, so a page is made through the subclass for its type; HLS
// takes the final return here too.
std::unique_ptr<FeedErrorPage> makeFeedErrorPage(const ViewEnvironment& env, StreamType type) {
    switch (type) {
        case StreamType::WebPage:
            return std::make_unique<WebFeedError>(env);
        case StreamType::Image:
            return std::make_unique<ImageFeedError>(env);
        case StreamType::HLS:
            break;
    }
    return std::make_unique<HLSFeedError>(env);
}

}  // namespace tarvello
