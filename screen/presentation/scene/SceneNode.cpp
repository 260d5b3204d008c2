/*
 * Works out what the drawn tree leaves implicit: where a picture lands in its rect, a node's kind,
 * and the order in which a group's children are drawn. Results depend on the arguments alone.
 */
#include "presentation/scene/SceneNode.h"

#include <algorithm>
#include <numeric>

namespace tarvello {

Rect placeContent(Size content, const Rect& bounds, ContentMode mode) {
    if (mode == ContentMode::stretch || content.width <= 0 || content.height <= 0)
        return bounds;
    // For a 200x100 picture in a 100x100 rect, across is 0.5 and down is 1: fit takes the smaller
    // and gives 100x50, fill the larger and gives 200x100. The early return above keeps zero sizes
    // out of these divisions.
    const double across = bounds.width / content.width;
    const double down = bounds.height / content.height;
    const double scale = mode == ContentMode::fit ? std::min(across, down) : std::max(across, down);
    return centeredIn({content.width * scale, content.height * scale}, bounds);
}

Rect ImageNode::drawnRect() const {
    if (!image)
        return rect;
    return placeContent({static_cast<double>(image->width()), static_cast<double>(image->height())}, rect,
                        mode);
}

// The alternatives of NodeContent stand in the order of NodeKind.
static_assert(std::variant_size_v<NodeContent> == 9);

// The variant's index is the kind, so a new kind needs the same position in both lists.
NodeKind kindOf(const Node& node) {
    return static_cast<NodeKind>(node.content.index());
}

const char* toString(NodeKind kind) {
    switch (kind) {
        case NodeKind::group:
            return "group";
        case NodeKind::color:
            return "color";
        case NodeKind::linearGradient:
            return "linearGradient";
        case NodeKind::image:
            return "image";
        case NodeKind::video:
            return "video";
        case NodeKind::text:
            return "text";
        case NodeKind::arc:
            return "arc";
        case NodeKind::shadow:
            return "shadow";
        case NodeKind::backdropBlur:
            return "backdropBlur";
    }
    return "unknown";
}

std::vector<std::size_t> drawingOrder(const GroupNode& group) {
    std::vector<std::size_t> order(group.children.size());
    std::iota(order.begin(), order.end(), 0);
    auto z = [&](std::size_t index) {
        const GroupNode* child = group.children[index].group();
        return child ? child->zIndex : 0;
    };
    // Children of zIndex 1, a colour and zIndex 0 give 1, 2, 0: stability keeps the colour before
    // its equal.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return z(a) < z(b); });
    return order;
}

}  // namespace tarvello
