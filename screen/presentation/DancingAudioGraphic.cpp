/*
 * Draws a theme-coloured gradient with a picture rocking over it. body() picks one of two angles
 * from isAnimating_, and onAppear() changes that flag inside a repeating animation, so the swing
 * is the change between the two angles. A theme change only asks for a new build.
 */
#include "presentation/DancingAudioGraphic.h"

#include "engine/AppState.h"
#include "presentation/ThemeColors.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

DancingAudioGraphic::DancingAudioGraphic(const ViewEnvironment& env)
    : env_(env), themeChanges_(env.appState.theme.subscribe([this](const Theme&) { setNeedsUpdate(); })) {}

std::vector<Node> DancingAudioGraphic::body(BuildContext& ctx) {
    const Rect bounds = ctx.bounds();
    const Resources& resources = ctx.services().resources;
    const Theme& theme = env_.appState.theme.get();
    std::vector<Node> nodes;
    nodes.push_back(
        Node{"gradient",
             LinearGradientNode{
                 .rect = bounds,
                 .start = {bounds.width / 2, 0},
                 .end = {bounds.width / 2, bounds.height},
                 .stops = {{0, themeColor(theme.primaryButton, resources, colorName::defaultSecondary)},
                           {1, themeColor(theme.secondaryButton, resources, colorName::gray7C)}}}});

    // Without a path or a decoded image the gradient is drawn alone.
    auto path = resources.imagePath(imageName::audioPages);
    auto image = path ? ctx.services().images.image(*path) : nullptr;
    if (image) {
        const Size own{static_cast<double>(image->width()), static_cast<double>(image->height())};
        GroupNode pages{.frame = centeredIn(own, bounds)};
        // At rest 350 + 360 = 710, which is 10 degrees short of two turns; swung, 350 + 380 = 730,
        // 10 degrees past them. The animation therefore covers 20 degrees.
        pages.rotation = baseRotation + (isAnimating_ ? swungRotation : restingRotation);
        pages.children.push_back(Node{"image", ImageNode{.rect = Rect::ofSize(own),
                                                         .mode = ContentMode::stretch,
                                                         .path = path->string(),
                                                         .image = image}});
        nodes.push_back(Node{"pages", std::move(pages)});
    }
    return nodes;
}

void DancingAudioGraphic::onAppear() {
    withTransaction(Animation::easeInOut(swingDuration).repeatingForever(true),
                    [this] { isAnimating_ = true; });
}

void DancingAudioGraphic::onDisappear() {
    // Cleared so that the next onAppear() has a change from false to true to animate.
    isAnimating_ = false;
}

}  // namespace tarvello
