/*
 * Shows one player's video over black and moves the playlist on when its item ends. Each build
 * works out the effective player afresh, points the end observer at it and passes it to the layer
 * view. The end handler works it out again and compares it with what the player state plays.
 */
#include "presentation/VideoMediaPlayer.h"

#include "engine/AppState.h"
#include "engine/PlayerItems.h"
#include "presentation/AVPlayerView.h"
#include "presentation/ThemeColors.h"

namespace tarvello {

VideoMediaPlayer::VideoMediaPlayer(const ViewEnvironment& env)
    : env_(env), itemEnd_([this] { handleEndNotification(); }) {}

void VideoMediaPlayer::setInputs(std::shared_ptr<AVPlayerState> playerState, std::shared_ptr<Player> player,
                                 std::function<void()> onReadyForDisplay) {
    playerState_ = std::move(playerState);
    player_ = std::move(player);
    onReadyForDisplay_ = std::move(onReadyForDisplay);
}

std::shared_ptr<Player> VideoMediaPlayer::effectivePlayer() const {
    if (player_)
        return player_;
    return playerState_ ? playerState_->currentPlayer : nullptr;
}

std::vector<Node> VideoMediaPlayer::body(BuildContext& ctx) {
    const Rect bounds = ctx.bounds();
    auto player = effectivePlayer();
    itemEnd_.follow(player);
    // The fixed key keeps one layer view across builds; the callable runs only when there is no
    // such child yet.
    auto& view = ctx.child<AVPlayerView>("layer", [&] { return std::make_unique<AVPlayerView>(env_); });
    view.update(player, onReadyForDisplay_, VideoGravity::aspectFit);
    return {Node{"background", ColorNode{.rect = bounds, .color = black}}, ctx.mount(view, bounds)};
}

void VideoMediaPlayer::handleEndNotification() {
    playbackLine(env_.appState.loop(), "end notification " + playerDebugDescription(effectivePlayer()));
    // Only the end of what the player state plays moves the playlist on.
    if (playerState_ && effectivePlayer() == playerState_->currentPlayer)
        playerState_->handleItemEnd();
}

}  // namespace tarvello
