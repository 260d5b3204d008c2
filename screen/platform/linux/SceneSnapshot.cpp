/*
 * Turns a tree of scene nodes into GTK snapshot operations. appendNode picks the drawing routine
 * by the node's content, and the group routine calls it again for its children, so the tree is
 * walked depth first. Each group moves the origin to its own corner, which makes its children's
 * coordinates relative to it. The sources passed down supply the presentation time for animated
 * values, the text layouts and the current video textures. Every save, push and translation must
 * be undone in nested order before the routine returns, or later siblings would be drawn with it.
 */
#include "platform/linux/SceneSnapshot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/linux/GdkImageSource.h"

namespace tarvello {

namespace {

GdkRGBA rgba(const Color& color) {
    return {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
            static_cast<float>(color.opacity)};
}

graphene_rect_t grapheneRect(const Rect& rect) {
    graphene_rect_t result;
    graphene_rect_init(&result, static_cast<float>(rect.x), static_cast<float>(rect.y),
                       static_cast<float>(rect.width), static_cast<float>(rect.height));
    return result;
}

bool isEmpty(const Rect& rect) {
    // Written as a negation so that a NaN width or height counts as empty too.
    return !(rect.width > 0 && rect.height > 0);
}

// Counts the layers pushed for one group so that every push gets its pop.
class Layers {
  public:
    // Call pushed() right after each push on the snapshot. The pops happen in the destructor, so
    // the object's scope decides where the layers end.
    explicit Layers(GtkSnapshot* snapshot) : snapshot_(snapshot) {}
    ~Layers() {
        for (int i = 0; i < pushed_; ++i)
            gtk_snapshot_pop(snapshot_);
    }
    Layers(const Layers&) = delete;
    Layers& operator=(const Layers&) = delete;
    void pushed() { ++pushed_; }

  private:
    GtkSnapshot* snapshot_;
    int pushed_ = 0;
};

void pushClip(GtkSnapshot* snapshot, const Rect& bounds, const Clip& clip, Layers& layers) {
    const graphene_rect_t rect = grapheneRect(bounds);
    if (clip.shape == ClipShape::rect) {
        gtk_snapshot_push_clip(snapshot, &rect);
        layers.pushed();
        return;
    }
    // Half the shorter side is the largest radius that fits. For bounds of 200 by 40 it is 20: a
    // capsule takes 20, a corner radius of 30 is cut to 20, and one of 8 stays.
    const double limit = std::min(bounds.width, bounds.height) / 2;
    const double radius =
        clip.shape == ClipShape::capsule ? limit : std::clamp(clip.cornerRadius, 0.0, limit);
    GskRoundedRect rounded;
    const graphene_size_t corner = {static_cast<float>(radius), static_cast<float>(radius)};
    gsk_rounded_rect_init(&rounded, &rect, &corner, &corner, &corner, &corner);
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    layers.pushed();
}

void pushColorMultiply(GtkSnapshot* snapshot, const Color& color, Layers& layers) {
    // Only the diagonal is set, so each channel is scaled by its own factor and none mixes into
    // another: a red of 0.5 halves the red of everything drawn in the layer. White at full opacity
    // changes nothing.
    const float values[16] = {
        static_cast<float>(color.red),  0, 0, 0, 0, static_cast<float>(color.green),  0, 0, 0, 0,
        static_cast<float>(color.blue), 0, 0, 0, 0, static_cast<float>(color.opacity)};
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, values);
    graphene_vec4_t offset;
    graphene_vec4_init(&offset, 0, 0, 0, 0);
    gtk_snapshot_push_color_matrix(snapshot, &matrix, &offset);
    layers.pushed();
}

void appendGroup(GtkSnapshot* snapshot, const GroupNode& group, const SnapshotSources& sources) {
    // An animated value may run outside the range, so it is clamped. At zero the whole subtree is
    // skipped, children included.
    const double opacity = std::clamp(group.opacity.presented(sources.time), 0.0, 1.0);
    if (opacity <= 0 || group.children.empty())
        return;
    gtk_snapshot_save(snapshot);
    const graphene_point_t origin = {static_cast<float>(group.frame.x), static_cast<float>(group.frame.y)};
    gtk_snapshot_translate(snapshot, &origin);
    const double degrees = group.rotation.presented(sources.time);
    if (degrees != 0) {
        const graphene_point_t centre = {static_cast<float>(group.frame.width / 2),
                                         static_cast<float>(group.frame.height / 2)};
        const graphene_point_t back = {-centre.x, -centre.y};
        // The last transform applies to the points first: the centre moves to the origin, the turn
        // happens there, and the centre moves back. In a frame of 100 by 60 the point (50, 30)
        // therefore stays where it is.
        gtk_snapshot_translate(snapshot, &centre);
        gtk_snapshot_rotate(snapshot, static_cast<float>(degrees));
        gtk_snapshot_translate(snapshot, &back);
    }
    {
        // The inner block ends before the restore below, because the layers were pushed after the
        // save and must be popped first.
        Layers layers(snapshot);
        // Opacity is the outermost layer, so the children are blended together first and then
        // faded as one picture; overlapping children do not show through each other.
        if (opacity < 1) {
            gtk_snapshot_push_opacity(snapshot, opacity);
            layers.pushed();
        }
        // The origin is already at the frame's corner, so the clip starts at zero and turns with
        // the group.
        if (group.clip.shape != ClipShape::none)
            pushClip(snapshot, Rect::ofSize(group.frame.size()), group.clip, layers);
        if (group.colorMultiply)
            pushColorMultiply(snapshot, *group.colorMultiply, layers);
        // The indices give the order of painting; a later child covers an earlier one.
        for (std::size_t index : drawingOrder(group))
            appendNode(snapshot, group.children[index], sources);
    }
    gtk_snapshot_restore(snapshot);
}

void appendGradient(GtkSnapshot* snapshot, const LinearGradientNode& node) {
    if (isEmpty(node.rect) || node.stops.empty())
        return;
    const graphene_rect_t bounds = grapheneRect(node.rect);
    // One stop has nothing to blend with, so its colour fills the rect.
    if (node.stops.size() == 1) {
        const GdkRGBA color = rgba(node.stops.front().color);
        gtk_snapshot_append_color(snapshot, &color, &bounds);
        return;
    }
    // GSK wants offsets in [0, 1] that never go back.
    std::vector<GskColorStop> stops;
    // Holds the highest offset so far. Locations 0.2, 0.6, 0.4 and 1.3 become 0.2, 0.6, 0.6 and 1,
    // which turns the backward step into a hard edge.
    float last = 0;
    for (const auto& stop : node.stops) {
        last = std::max(last, static_cast<float>(std::clamp(stop.location, 0.0, 1.0)));
        stops.push_back(GskColorStop{last, rgba(stop.color)});
    }
    const graphene_point_t start = {static_cast<float>(node.start.x), static_cast<float>(node.start.y)};
    const graphene_point_t end = {static_cast<float>(node.end.x), static_cast<float>(node.end.y)};
    gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, stops.data(), stops.size());
}

// `texture` placed in `target`, clipped to `clipTo` when it overflows it (fill).
void appendTexture(GtkSnapshot* snapshot, GdkTexture* texture, const Rect& target, const Rect& clipTo) {
    // The clip is pushed only when some edge sticks out, which spares a layer for content that
    // fits. The pop below tests the same flag, so the two stay paired.
    const bool overflows = target.x < clipTo.x || target.y < clipTo.y || target.maxX() > clipTo.maxX() ||
                           target.maxY() > clipTo.maxY();
    const graphene_rect_t clip = grapheneRect(clipTo);
    if (overflows)
        gtk_snapshot_push_clip(snapshot, &clip);
    const graphene_rect_t bounds = grapheneRect(target);
    gtk_snapshot_append_texture(snapshot, texture, &bounds);
    if (overflows)
        gtk_snapshot_pop(snapshot);
}

void appendImage(GtkSnapshot* snapshot, const ImageNode& node) {
    // The cast gives null for an absent image and for one decoded by another backend; neither is
    // drawn.
    const auto* image = dynamic_cast<const GdkTextureImage*>(node.image.get());
    if (!image || !image->texture() || isEmpty(node.rect))
        return;
    appendTexture(snapshot, image->texture(), node.drawnRect(), node.rect);
}

void appendVideo(GtkSnapshot* snapshot, const VideoNode& node, const SnapshotSources& sources) {
    if (isEmpty(node.rect))
        return;
    const graphene_rect_t bounds = grapheneRect(node.rect);
    const GdkRGBA black = {0, 0, 0, 1};
    // Black goes down first, so it shows while there is no frame yet and in any part of the rect
    // the frame leaves uncovered.
    gtk_snapshot_append_color(snapshot, &black, &bounds);
    // The texture is only borrowed for this call and is not released here.
    GdkTexture* texture = node.player && sources.videoTexture ? sources.videoTexture(*node.player) : nullptr;
    if (!texture)
        return;
    const Size size{static_cast<double>(gdk_texture_get_width(texture)),
                    static_cast<double>(gdk_texture_get_height(texture))};
    // Any gravity other than aspectFit fills the rect, and appendTexture cuts off what overflows.
    const auto mode = node.gravity == VideoGravity::aspectFit ? ContentMode::fit : ContentMode::fill;
    appendTexture(snapshot, texture, placeContent(size, node.rect, mode), node.rect);
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::leading:
            return PANGO_ALIGN_LEFT;
        case TextAlignment::center:
            return PANGO_ALIGN_CENTER;
        case TextAlignment::trailing:
            return PANGO_ALIGN_RIGHT;
    }
    // Reached only by a value outside the enumeration.
    return PANGO_ALIGN_LEFT;
}

void appendText(GtkSnapshot* snapshot, const TextNode& node, const SnapshotSources& sources) {
    if (node.text.empty())
        return;
    auto layout = sources.text.layout(node.text, node.font, node.wrapWidth, pangoAlignment(node.alignment));
    // Lines align among themselves within the layout; the block aligns within the rect.
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // Pango measures in units of 1/1024, so a logical width of 204800 is 200. With a wrap width
    // the layout aligns its lines within that width, so the block counts as that wide even if its
    // lines are shorter.
    const double width = node.wrapWidth ? *node.wrapWidth : static_cast<double>(logical.width) / PANGO_SCALE;
    double x = node.rect.x;
    // With a rect 300 wide and a block 200 wide, centring shifts the text by 50 and trailing by
    // 100. A block wider than the rect gives a negative shift and starts to the left of it.
    if (node.alignment == TextAlignment::center)
        x += (node.rect.width - width) / 2;
    else if (node.alignment == TextAlignment::trailing)
        x += node.rect.width - width;
    gtk_snapshot_save(snapshot);
    const graphene_point_t at = {static_cast<float>(x), static_cast<float>(node.rect.y)};
    gtk_snapshot_translate(snapshot, &at);
    const GdkRGBA color = rgba(node.color);
    gtk_snapshot_append_layout(snapshot, layout.get(), &color);
    gtk_snapshot_restore(snapshot);
}

cairo_line_cap_t cairoCap(LineCap cap) {
    switch (cap) {
        case LineCap::butt:
            return CAIRO_LINE_CAP_BUTT;
        case LineCap::round:
            return CAIRO_LINE_CAP_ROUND;
        case LineCap::square:
            return CAIRO_LINE_CAP_SQUARE;
    }
    return CAIRO_LINE_CAP_BUTT;
}

// The fractions are parts of a full turn. An arc whose end does not lie beyond its start draws
// nothing, so it cannot wrap past the starting point.
void appendArc(GtkSnapshot* snapshot, const ArcNode& node) {
    if (isEmpty(node.rect) || node.lineWidth <= 0 || node.endFraction <= node.startFraction)
        return;
    // The stroke is centred on the circle's edge and so reaches outside the rect; the drawing area
    // is widened by this much on each side to keep it from being cut off.
    const double reach = node.lineWidth;  // half the stroke plus a square cap's overhang
    const graphene_rect_t bounds = grapheneRect(node.rect.inset(-reach, -reach, -reach, -reach));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    const Point centre = node.rect.center();
    const double radius = std::min(node.rect.width, node.rect.height) / 2;
    cairo_set_source_rgba(cr, node.color.red, node.color.green, node.color.blue, node.color.opacity);
    cairo_set_line_width(cr, node.lineWidth);
    cairo_set_line_cap(cr, cairoCap(node.cap));
    // y grows downwards, so cairo's positive angles already run clockwise from the rightmost point.
    const double turn = 2 * M_PI;
    cairo_new_sub_path(cr);
    // From 0 to 0.25 the angle runs from 0 to half of pi, from the rightmost point down to the
    // lowest.
    cairo_arc(cr, centre.x, centre.y, radius, node.startFraction * turn, node.endFraction * turn);
    cairo_stroke(cr);
    // The context belongs to the caller, and releasing it finishes the drawing.
    cairo_destroy(cr);
}

void appendShadow(GtkSnapshot* snapshot, const ShadowNode& node) {
    if (isEmpty(node.rect))
        return;
    const graphene_rect_t rect = grapheneRect(node.rect);
    // The rect is not empty here, so the upper bound is positive, as std::clamp requires. A radius
    // of 50 on a rect of 100 by 40 becomes 20.
    const float radius = static_cast<float>(
        std::clamp(node.cornerRadius, 0.0, std::min(node.rect.width, node.rect.height) / 2));
    const graphene_size_t corner = {radius, radius};
    GskRoundedRect outline;
    gsk_rounded_rect_init(&outline, &rect, &corner, &corner, &corner, &corner);
    const GdkRGBA color = rgba(node.color);
    // The shadow is painted only outside the outline, so the area within stays untouched for the
    // node drawn there.
    gtk_snapshot_append_outset_shadow(snapshot, &outline, &color, static_cast<float>(node.dx),
                                      static_cast<float>(node.dy), static_cast<float>(node.spread),
                                      static_cast<float>(std::max(0.0, node.blurRadius)));
}

}  // namespace

void appendNode(GtkSnapshot* snapshot, const Node& node, const SnapshotSources& sources) {
    // The branches are tested at compile time for each content type. A type without a branch draws
    // nothing and the compiler does not report it, so a new one needs its branch here.
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, GroupNode>) {
                appendGroup(snapshot, content, sources);
            } else if constexpr (std::is_same_v<T, ColorNode>) {
                if (!isEmpty(content.rect)) {
                    const GdkRGBA color = rgba(content.color);
                    const graphene_rect_t bounds = grapheneRect(content.rect);
                    gtk_snapshot_append_color(snapshot, &color, &bounds);
                }
            } else if constexpr (std::is_same_v<T, LinearGradientNode>) {
                appendGradient(snapshot, content);
            } else if constexpr (std::is_same_v<T, ImageNode>) {
                appendImage(snapshot, content);
            } else if constexpr (std::is_same_v<T, VideoNode>) {
                appendVideo(snapshot, content, sources);
            } else if constexpr (std::is_same_v<T, TextNode>) {
                appendText(snapshot, content, sources);
            } else if constexpr (std::is_same_v<T, ArcNode>) {
                appendArc(snapshot, content);
            } else if constexpr (std::is_same_v<T, ShadowNode>) {
                appendShadow(snapshot, content);
            }
        },
        node.content);
}

}  // namespace tarvello
