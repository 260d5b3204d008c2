#include "presentation/AudioOnlyPlaybackSurface.h"

#include "presentation/DancingAudioGraphic.h"

namespace tarvello {

std::vector<Node> AudioOnlyPlaybackSurface::body(BuildContext& ctx) {
    auto& graphic = ctx.child<DancingAudioGraphic>(
        "audioGraphic", [&] { return std::make_unique<DancingAudioGraphic>(env_); });
    std::vector<Node> nodes;
    nodes.push_back(Node{
        "player", VideoNode{.rect = ctx.bounds(), .gravity = VideoGravity::aspectFit, .player = player_}});
    nodes.push_back(ctx.mount(graphic, ctx.bounds()));
    return nodes;
}

}  // namespace tarvello
