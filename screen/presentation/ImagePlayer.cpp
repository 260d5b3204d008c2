/*
 * Draws one local picture over black and asks for another build whenever the application state's
 * current image address changes. Each build picks an address, turns it into a file path, asks the
 * image service for the picture and passes the result to the readiness tracker, whether or not
 * there is a picture.
 */
#include "presentation/ImagePlayer.h"

#include "base/Url.h"
#include "engine/AppState.h"
#include "presentation/ThemeColors.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

namespace {

// A "file://" address or a plain absolute path; anything else is not a local picture.
std::optional<std::filesystem::path> localPath(const std::string& address) {
    // The path is taken literally, so a "%20" in it stays three characters; it never goes through
    // filePathOfUrl.
    if (address.starts_with('/'))
        return std::filesystem::path(address);
    return filePathOfUrl(address);
}

}  // namespace

ImagePlayer::ImagePlayer(const ViewEnvironment& env)
    : env_(env),
      currentImageChanges_(env.appState.currentImageURL.subscribe(
          [this](const std::optional<std::string>&) { setNeedsUpdate(); })) {}

std::vector<Node> ImagePlayer::body(BuildContext& ctx) {
    std::vector<Node> nodes;
    nodes.push_back(Node{"background", ColorNode{.rect = ctx.bounds(), .color = black}});
    const auto& address = imageURL_ ? imageURL_ : env_.appState.currentImageURL.get();
    const auto path = address ? localPath(*address) : std::nullopt;
    auto image = path ? ctx.services().images.image(*path) : nullptr;
    // Must come before the image is moved into its node: the emptied pointer would read as having
    // no picture, and readiness would be reported before the pixels are decoded.
    readiness_.update(ctx.services().loop, address, image, onReadyForDisplay_);
    if (image) {
        nodes.push_back(Node{"image", ImageNode{.rect = ctx.bounds(),
                                                .mode = ContentMode::fit,
                                                .path = path->string(),
                                                .image = std::move(image)}});
    }
    return nodes;
}

}  // namespace tarvello
