// Now-playing information over MPRIS on the D-Bus session bus: the name
// "org.mpris.MediaPlayer2.tarvello_screen" with the root and player interfaces at /org/mpris/MediaPlayer2,
// so that desktop media widgets name what the screen shows. Read-only for them: the screen is driven by
// its playlists and the control page, so every control method answers "not supported".
//
// Without a session bus (a kiosk session, a service unit) nothing is exported and publications are kept
// only in memory. The bus calls are served on the GLib main context of the thread that made the object.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/ThreadCheck.h"
#include "platform/NowPlaying.h"

namespace tarvello {

class MprisNowPlaying final : public NowPlaying {
  public:
    static constexpr const char* busName = "org.mpris.MediaPlayer2.tarvello_screen";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";

    // `busAddress`: the session bus to use; by default DBUS_SESSION_BUS_ADDRESS, then the user's
    // $XDG_RUNTIME_DIR/bus. No bus is launched when there is none.
    explicit MprisNowPlaying(std::string identity = "Tarvello Screen",
                             std::optional<std::string> busAddress = std::nullopt);
    ~MprisNowPlaying() override;
    MprisNowPlaying(const MprisNowPlaying&) = delete;
    MprisNowPlaying& operator=(const MprisNowPlaying&) = delete;

    void setInfo(std::optional<NowPlayingInfo> info) override;

    // Connected to a session bus and exporting the objects.
    bool isExported() const;
    const std::optional<NowPlayingInfo>& info() const { return info_; }

    struct Bus;

  private:
    std::unique_ptr<Bus> bus_;
    std::optional<NowPlayingInfo> info_;
    ThreadAffinity thread_;  // the bus's replies read `info_` on the main loop
};

}  // namespace tarvello
