// The now-playing port: what the presentation shows, published to the desktop's media controls and
// widgets. Each publication replaces the previous one completely; none withdraws it.
#pragma once

#include <optional>
#include <string>

namespace tarvello {

struct NowPlayingInfo {
    std::string title;
    double playbackRate = 0;           // 1.0 while playing, else 0.0
    std::optional<double> duration{};  // seconds; absent for stills and live streams
    std::optional<double> elapsed{};   // seconds of the current position

    bool operator==(const NowPlayingInfo&) const = default;
};

class NowPlaying {
  public:
    virtual ~NowPlaying() = default;
    // Main thread only.
    virtual void setInfo(std::optional<NowPlayingInfo> info) = 0;
};

}  // namespace tarvello
