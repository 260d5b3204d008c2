// Audio media on screen: the player view of the player (its layer has no picture to show but keeps the
// player attached while it sounds), covered completely by the dancing audio graphic.
#pragma once

#include <memory>

#include "platform/Player.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

class AudioOnlyPlaybackSurface : public Component {
  public:
    explicit AudioOnlyPlaybackSurface(const ViewEnvironment& env) : env_(env) {}

    void setPlayer(std::shared_ptr<Player> player) { player_ = std::move(player); }

    std::vector<Node> body(BuildContext& ctx) override;

  private:
    const ViewEnvironment& env_;
    std::shared_ptr<Player> player_;
};

}  // namespace tarvello
