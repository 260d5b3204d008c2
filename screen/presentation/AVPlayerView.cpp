/*
 * Puts a player on a video surface and tells the owner when that surface has a picture. update()
 * hands a changed player to hosted_, then compares it with the one in coordinator_ to decide
 * whether a new observation begins. Readiness travels in two steps: a callback on the surface
 * looks for the flag turning true, then a report posted to loop_ checks the player again before it
 * logs and calls back.
 */
#include "presentation/AVPlayerView.h"

#include <cinttypes>
#include <cstdio>

#include "engine/AppState.h"
#include "engine/PlayerItems.h"

namespace tarvello {

namespace {

std::string objectText(const void* object) {
    char text[48];
    // An address of 16 hex digits gives 36 characters and a terminator, which fits the 48 bytes.
    std::snprintf(text, sizeof text, "ObjectIdentifier(0x%016" PRIxPTR ")",
                  reinterpret_cast<std::uintptr_t>(object));
    return text;
}

}  // namespace

void PlayerLayerView::setPlayer(std::shared_ptr<Player> player) {
    player_ = std::move(player);
    if (playerLayer_)
        playerLayer_->setPlayer(player_);
}

Node PlayerLayerView::node(const Rect& bounds) const {
    return Node{
        "video",
        VideoNode{.rect = bounds, .gravity = videoGravity, .player = player_, .surface = playerLayer_}};
}

// layerText_ reads hosted_, so hosted_ must stay declared before it in the class. Without a
// surface the view's own address stands in for the layer in the log.
AVPlayerView::AVPlayerView(const ViewEnvironment& env)
    : loop_(env.appState.loop()),
      hosted_(env.appState.playerFactory() ? env.appState.playerFactory()->makeVideoSurface() : nullptr),
      layerText_(
          objectText(hosted_.playerLayer() ? static_cast<const void*>(hosted_.playerLayer().get()) : this)) {}

void AVPlayerView::update(std::shared_ptr<Player> player, std::function<void()> onReadyForDisplay,
                          VideoGravity gravity) {
    if (!created_) {
        created_ = true;
        line("layer created layer=" + layerText_ + " " + playerDebugDescription(player));
    }
    hosted_.videoGravity = gravity;
    if (player != hosted_.player()) {
        line("layer assigned layer=" + layerText_ + " " + playerDebugDescription(player));
        hosted_.setPlayer(player);
    }
    // An expired observed player counts as none: a new player is always a new observation.
    if (coordinator_->observedPlayer.lock() == player)
        return;
    coordinator_->observedPlayer = player;
    // The old observation ends even when the new player is null; in that case none follows it.
    coordinator_->readinessObservation.cancel();
    if (player)
        startObservation(player, std::move(onReadyForDisplay));
}

void AVPlayerView::startObservation(const std::shared_ptr<Player>& player,
                                    std::function<void()> onReadyForDisplay) {
    const auto& layer = hosted_.playerLayer();
    if (!layer)
        return;
    std::weak_ptr<Coordinator> weakCoordinator = coordinator_;
    std::weak_ptr<VideoSurface> weakLayer = layer;
    // Runs on a later turn, when the view may be gone, so it captures a copy of the text and a
    // weak coordinator rather than this.
    auto report = [&loop = loop_, text = layerText_, weakCoordinator, player,
                   callback = std::move(onReadyForDisplay)] {
        auto coordinator = weakCoordinator.lock();
        if (!coordinator)
            return;
        if (coordinator->observedPlayer.lock() != player)
            return;
        playbackLine(loop, "layer ready layer=" + text + " " + playerDebugDescription(player));
        if (callback)
            callback();
    };
    // A change that has already been seen (the layer reports the changes of before the observation began
    // on later turns) reports nothing more.
    coordinator_->readinessObservation =
        layer->observeReadyForDisplay([&loop = loop_, weakLayer, report, wasReady = false](bool) mutable {
            // The flag as it reads now, not as the change carried it.
            auto layer = weakLayer.lock();
            const bool ready = layer && layer->isReadyForDisplay();
            // Only a step from not ready to ready posts: readings of true, true, false, true give
            // two reports. A surface that is gone reads as not ready.
            if (ready && !wasReady)
                loop.post(report);
            wasReady = ready;
        });
}

std::vector<Node> AVPlayerView::body(BuildContext& ctx) {
    return {hosted_.node(ctx.bounds())};
}

void AVPlayerView::line(const std::string& text) const {
    playbackLine(loop_, text);
}

}  // namespace tarvello
