// A player's video in the view's frame. The view hosts a PlayerLayerView, whose layer (a video surface) is
// made once with the view and kept for its whole life; only the player shown on it changes. It reports
// through a callback when the layer has its first frame of the player's current item ready: once at the
// start of each observation when the layer is already ready, and on every later change in which it reads
// ready. An observation belongs to one player: a new player starts a new one, and a report that arrives
// after its player was replaced, or after the view went away, is dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/MainLoop.h"
#include "platform/Player.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

// What AVPlayerView hosts: the player layer, made with it and never replaced, always at the view's bounds,
// black where it has no frame (no player, or none yet).
class PlayerLayerView {
  public:
    // `playerLayer`: none where the program makes no players (the view then draws the player it is told).
    explicit PlayerLayerView(std::shared_ptr<VideoSurface> playerLayer)
        : playerLayer_(std::move(playerLayer)) {}

    const std::shared_ptr<VideoSurface>& playerLayer() const { return playerLayer_; }
    const std::shared_ptr<Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player);

    VideoGravity videoGravity = VideoGravity::aspectFit;

    // The node that draws it in `bounds`.
    Node node(const Rect& bounds) const;

  private:
    std::shared_ptr<VideoSurface> playerLayer_;
    std::shared_ptr<Player> player_;
};

class AVPlayerView : public Component {
  public:
    explicit AVPlayerView(const ViewEnvironment& env);

    // Applies the inputs (the parent calls it on every build, before mounting). A player that stays the
    // same keeps its observation and the callback given when that observation began.
    void update(std::shared_ptr<Player> player, std::function<void()> onReadyForDisplay,
                VideoGravity gravity);

    std::vector<Node> body(BuildContext& ctx) override;

    // The layer the backend draws the frames from; none where the program makes no players.
    const std::shared_ptr<VideoSurface>& layer() const { return hosted_.playerLayer(); }

  private:
    // What the readiness reports of the current observation check when they arrive.
    struct Coordinator {
        std::weak_ptr<Player> observedPlayer;
        PlayerObservation readinessObservation;
    };

    void startObservation(const std::shared_ptr<Player>& player, std::function<void()> onReadyForDisplay);
    void line(const std::string& text) const;

    MainLoop& loop_;
    PlayerLayerView hosted_;
    std::string layerText_;
    std::shared_ptr<Coordinator> coordinator_ = std::make_shared<Coordinator>();
    bool created_ = false;
};

}  // namespace tarvello
