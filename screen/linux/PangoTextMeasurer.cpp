/*
 * Lays out text with Pango and reads sizes from the result. One context, set up in the
 * constructor, serves every layout, and `measure` goes through `layout`, so font, wrapping and the
 * repair of bad text are decided in one place.
 */
#include "linux/PangoTextMeasurer.h"

#include <pango/pangocairo.h>

#include <string>

namespace tarvello {

namespace {

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::regular:
            return PANGO_WEIGHT_NORMAL;
        case FontWeight::semibold:
            return PANGO_WEIGHT_SEMIBOLD;
        case FontWeight::bold:
            return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

}  // namespace

PangoTextMeasurer::PangoTextMeasurer()
    : context_(GObjectRef<PangoContext>::adopt(
          pango_font_map_create_context(pango_cairo_font_map_get_default()))) {
    // Sizes must not depend on the screen's hinting: the views lay out in fractional points.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_.get(), options);
    cairo_font_options_destroy(options);
}

GObjectRef<PangoLayout> PangoTextMeasurer::layout(std::string_view text, const FontSpec& font,
                                                  std::optional<double> wrapWidth,
                                                  PangoAlignment alignment) const {
    auto result = GObjectRef<PangoLayout>::adopt(pango_layout_new(context_.get()));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, "Sans");
    pango_font_description_set_weight(description, pangoWeight(font.weight));
    // A missing, zero or negative size falls back to `defaultSize`.
    const double size = font.size && *font.size > 0 ? *font.size : defaultSize;
    // An absolute size counts in device units and so ignores the context's resolution; 13 becomes
    // 13 * 1024 = 13312 Pango units.
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    pango_layout_set_font_description(result.get(), description);
    pango_font_description_free(description);
    // Without a positive width the layout keeps Pango's default of no wrapping, and only line
    // breaks in the text start new lines.
    if (wrapWidth && *wrapWidth > 0) {
        pango_layout_set_width(result.get(), static_cast<int>(*wrapWidth * PANGO_SCALE));
        // Breaks between words, and inside a word only when it is wider than the whole line.
        pango_layout_set_wrap(result.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(result.get(), alignment);
    // Pango wants valid UTF-8; service texts are checked before, but a bad byte must not end the drawing.
    const std::string owned(text);
    if (g_utf8_validate(owned.data(), static_cast<gssize>(owned.size()), nullptr)) {
        pango_layout_set_text(result.get(), owned.data(), static_cast<int>(owned.size()));
    } else {
        // Replaces the invalid bytes with U+FFFD and returns a new terminated string, hence the
        // length of -1 and the `g_free`.
        gchar* valid = g_utf8_make_valid(owned.data(), static_cast<gssize>(owned.size()));
        pango_layout_set_text(result.get(), valid, -1);
        g_free(valid);
    }
    return result;
}

Size PangoTextMeasurer::measure(std::string_view text, const FontSpec& font,
                                std::optional<double> wrapWidth) const {
    auto laidOut = layout(text, font, wrapWidth);
    PangoRectangle logical{};
    // The logical rectangle covers the full line heights, so the height does not vary with which
    // letters occur.
    pango_layout_get_extents(laidOut.get(), nullptr, &logical);
    double width = static_cast<double>(logical.width) / PANGO_SCALE;
    // A line can come out wider than the wrap width; the reported width is held to it.
    if (wrapWidth && *wrapWidth > 0 && width > *wrapWidth)
        width = *wrapWidth;
    return {width, static_cast<double>(logical.height) / PANGO_SCALE};
}

}  // namespace tarvello
