// The full-screen page shown when a feed cannot be shown: a magnifying glass and seven lines that name the
// likely causes, in the theme's secondary button colours. One page per feed kind (WebFeedError,
// ImageFeedError, HLSFeedError); they differ only in wording.
#pragma once

#include <array>
#include <memory>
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

    std::vector<Node> body(BuildContext& ctx) override;

  protected:
    FeedErrorPage(const ViewEnvironment& env, StreamType type);

  private:
    const ViewEnvironment& env_;
    StreamType type_;
    Subscription themeChanges_;
};

class WebFeedError final : public FeedErrorPage {
  public:
    explicit WebFeedError(const ViewEnvironment& env) : FeedErrorPage(env, StreamType::WebPage) {}
};

class ImageFeedError final : public FeedErrorPage {
  public:
    explicit ImageFeedError(const ViewEnvironment& env) : FeedErrorPage(env, StreamType::Image) {}
};

class HLSFeedError final : public FeedErrorPage {
  public:
    explicit HLSFeedError(const ViewEnvironment& env) : FeedErrorPage(env, StreamType::HLS) {}
};

// The page of a feed of `type`.
std::unique_ptr<FeedErrorPage> makeFeedErrorPage(const ViewEnvironment& env, StreamType type);

}  // namespace tarvello
