#include "presentation/AudioOnlyPlaybackSurface.h"

#include "presentation/AVPlayerView.h"
#include "presentation/DancingAudioGraphic.h"

namespace tarvello {

std::vector<Node> AudioOnlyPlaybackSurface::body(BuildContext& ctx) {
    // The player view keeps the player on a layer while it sounds; it reports no readiness.
    auto& playerView =
        ctx.child<AVPlayerView>("player", [&] { return std::make_unique<AVPlayerView>(env_); });
    playerView.update(player_, nullptr, VideoGravity::aspectFit);
    auto& graphic = ctx.child<DancingAudioGraphic>(
        "audioGraphic", [&] { return std::make_unique<DancingAudioGraphic>(env_); });
    std::vector<Node> nodes;
    nodes.push_back(ctx.mount(playerView, ctx.bounds()));
    nodes.push_back(ctx.mount(graphic, ctx.bounds()));
    return nodes;
}

}  // namespace tarvello
