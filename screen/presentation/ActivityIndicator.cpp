/*
 * Draws a full circle and a short arc over it, and turns the arc by flipping isAnimating_ inside a
 * repeating transaction, which animates the rotation that body() derives from the flag.
 */
#include "presentation/ActivityIndicator.h"

#include "presentation/ThemeColors.h"

namespace tarvello {

std::vector<Node> ActivityIndicator::body(BuildContext&) {
    const Rect circle{0, 0, size_, size_};
    GroupNode arc{.frame = circle};
    // Both angles look the same at rest; the difference between them is what makes one whole turn.
    arc.rotation = isAnimating_ ? 360.0 : 0.0;
    arc.children.push_back(Node{"stroke", ArcNode{.rect = circle,
                                                  .startFraction = 0,
                                                  .endFraction = 0.2,
                                                  .lineWidth = lineWidth_ * 0.5,
                                                  .color = color_}});
    std::vector<Node> nodes;
    nodes.push_back(Node{"track", ArcNode{.rect = circle,
                                          .startFraction = 0,
                                          .endFraction = 1,
                                          .lineWidth = lineWidth_,
                                          .color = withOpacity(color_, 0.5)}});
    nodes.push_back(Node{"arc", std::move(arc)});
    return nodes;
}

void ActivityIndicator::onAppear() {
    // The false means no swing back: each round starts again at 0, which looks like 360, so no
    // jump shows.
    withTransaction(Animation::linear(1.0).repeatingForever(false), [this] { isAnimating_ = true; });
}

}  // namespace tarvello
