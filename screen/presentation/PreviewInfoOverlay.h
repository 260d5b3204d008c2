// The information bar over the presentation: up to three slots (left, centre, right), each the clock, the
// date or a short text, in the glass look (a translucent capsule with a shadow, hugging a single slot or
// spanning the width) or the basic look (a full-width black bar). The clock and the date keep themselves
// current with their own timers (5 s and 60 s) while on screen. The bar lies along the top edge of the
// overlay's frame.
#pragma once

#include <string>
#include <string_view>

#include "model/InfoOverlay.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

// A text slot as shown: its first 24 characters, in capitals in the basic look.
std::string overlayText(std::string_view content, InfoOverlayTheme theme, const std::string& localeId);

class PreviewInfoOverlay : public Component {
  public:
    static constexpr double fontSize = 36.0;
    static constexpr std::size_t maxTextCharacters = 24;
    static constexpr double columnSpacing = 24.0;
    static constexpr double clockInterval = 5.0;
    static constexpr double clockTolerance = 1.0;
    static constexpr double dateInterval = 60.0;
    static constexpr double dateTolerance = 5.0;

    explicit PreviewInfoOverlay(const ViewEnvironment& env) : env_(env) {}

    void setData(InfoOverlayData data) { data_ = std::move(data); }

    std::vector<Node> body(BuildContext& ctx) override;

  private:
    const ViewEnvironment& env_;
    InfoOverlayData data_;
};

}  // namespace tarvello
