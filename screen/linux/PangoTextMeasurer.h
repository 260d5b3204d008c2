// The text port on Pango: the desktop's sans-serif font at the given size in points (one point is one
// pixel at scale 1). The drawing backend lays out texts with `layout`, so what is drawn has the measured
// size.
#pragma once

#include <pango/pango.h>

#include "linux/gtk/GObjectHandles.h"
#include "platform/TextMeasurer.h"

namespace tarvello {

class PangoTextMeasurer final : public TextMeasurer {
  public:
    // The size of a font without one.
    static constexpr double defaultSize = 13;

    PangoTextMeasurer();

    Size measure(std::string_view text, const FontSpec& font,
                 std::optional<double> wrapWidth = std::nullopt) const override;

    // `text` laid out as `measure` lays it out, its lines aligned with `alignment` among themselves.
    GObjectRef<PangoLayout> layout(std::string_view text, const FontSpec& font,
                                   std::optional<double> wrapWidth,
                                   PangoAlignment alignment = PANGO_ALIGN_LEFT) const;

  private:
    GObjectRef<PangoContext> context_;
};

}  // namespace tarvello
