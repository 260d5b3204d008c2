// The full-screen page shown when a feed cannot be shown: a magnifying glass and seven lines that name the
// likely causes, in the theme's secondary button colours. One page per stream type; they differ only in
// wording.
#pragma once

#include <array>
#include <string_view>

#include "base/Signal.h"
#include "model/Media.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

// The page's lines, top to bottom (the last one holds a line break of its own).
const std::array<std::string_view, 7>& feedErrorLines(StreamType type);

class FeedErrorPage : public Component {
  public:
    static constexpr double columnWidth = 800.0;
    static constexpr double spacing = 8.0;
    static constexpr double paragraphGap = 15.0;  // below lines 2, 3 and 6

    FeedErrorPage(const ViewEnvironment& env, StreamType type);

    std::vector<Node> body(BuildContext& ctx) override;

  private:
    const ViewEnvironment& env_;
    StreamType type_;
    Subscription themeChanges_;
};

}  // namespace tarvello
