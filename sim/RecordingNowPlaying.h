// Now-playing information for tests: keeps every publication.
#pragma once

#include <optional>
#include <vector>

#include "platform/NowPlaying.h"

namespace tarvello {

class RecordingNowPlaying final : public NowPlaying {
  public:
    void setInfo(std::optional<NowPlayingInfo> info) override { history_.push_back(std::move(info)); }

    const std::vector<std::optional<NowPlayingInfo>>& history() const { return history_; }
    // The last publication (nothing also when nothing was ever published).
    std::optional<NowPlayingInfo> current() const {
        return history_.empty() ? std::nullopt : history_.back();
    }

  private:
    std::vector<std::optional<NowPlayingInfo>> history_;
};

}  // namespace tarvello
