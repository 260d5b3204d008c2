// A small turning arc that says content is on its way: a faint full circle (the track) and a fifth of it
// drawn over it that turns once a second, endlessly, from the moment the indicator comes on screen.
#pragma once

#include "model/Color.h"
#include "presentation/scene/Component.h"

namespace tarvello {

class ActivityIndicator : public Component {
  public:
    // What the playback surfaces show over loading content.
    static constexpr double standardSize = 75.0;
    static constexpr double standardLineWidth = 6.0;
    static constexpr Color standardColor{0.5, 0.5, 0.5, 1};

    ActivityIndicator(double size, double lineWidth, Color color)
        : size_(size), lineWidth_(lineWidth), color_(color) {}

    double size() const { return size_; }

    std::vector<Node> body(BuildContext& ctx) override;
    void onAppear() override;

  private:
    double size_;
    double lineWidth_;  // of the track; the arc is half as wide
    Color color_;
    bool isAnimating_ = false;
};

}  // namespace tarvello
