// The full-frame video of a slot: black, the player's video at aspect fit, and the end of the playing item
// handed to the player state that plays it. The player shown is the one given, else the player state's
// current player (the effective player).
#pragma once

#include <functional>
#include <memory>

#include "engine/AVPlayerState.h"
#include "presentation/PlayerItemEndObserver.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

class VideoMediaPlayer : public Component {
  public:
    explicit VideoMediaPlayer(const ViewEnvironment& env);

    void setInputs(std::shared_ptr<AVPlayerState> playerState, std::shared_ptr<Player> player,
                   std::function<void()> onReadyForDisplay);

    std::vector<Node> body(BuildContext& ctx) override;

  private:
    std::shared_ptr<Player> effectivePlayer() const;
    void handleEndNotification();

    const ViewEnvironment& env_;
    std::shared_ptr<AVPlayerState> playerState_;
    std::shared_ptr<Player> player_;
    std::function<void()> onReadyForDisplay_;
    PlayerItemEndObserver itemEnd_;
};

}  // namespace tarvello
