// The readiness half of a video surface, shared by the simulated and the GStreamer surfaces: a surface is
// ready for display once its player's current item has its first frame. The concrete surface says how
// to watch that on its own kind of player, and how to give the latest frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Signal.h"
#include "platform/Player.h"

namespace tarvello {

class FirstFrameVideoSurface : public VideoSurface {
  public:
    FirstFrameVideoSurface(MainLoop& loop, std::uint64_t id) : loop_(loop), id_(id) {}

    std::uint64_t id() const final { return id_; }
    void setPlayer(std::shared_ptr<Player> player) final;
    std::shared_ptr<Player> player() const final { return player_; }
    bool isReadyForDisplay() const final { return ready_; }
    PlayerObservation observeReadyForDisplay(std::function<void(bool)> observer) final;

  protected:
    // Observes the first-frame readiness of `player` when it is this surface's kind of player; nothing
    // otherwise (the surface then stays black and never ready).
    virtual std::optional<PlayerObservation> observeFirstFrameOf(Player& player,
                                                                 std::function<void(bool)> observer) = 0;

  private:
    void setReady(bool ready);

    MainLoop& loop_;
    std::uint64_t id_;
    Lifetime lifetime_;
    std::shared_ptr<Player> player_;
    PlayerObservation frameObservation_;
    bool ready_ = false;
    Signal<bool> readyObservers_;
};

}  // namespace tarvello
