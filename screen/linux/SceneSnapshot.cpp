/*
 * Translates a scene tree into GTK snapshot calls, which GSK renders later. `Drawing` walks the
 * tree depth first: groups set up their transform and layers around their children, and leaf nodes
 * go to the free functions. As it goes it records the child indices that lead to the current node.
 * A frosted-glass node uses that path to start a second `Drawing` from the same root, which stops
 * just before the node and is limited to the area the blur can reach. Pushes and pops, and saves
 * and restores, have to nest exactly.
 */
#include "linux/SceneSnapshot.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "linux/GdkImageSource.h"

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
    explicit Layers(GtkSnapshot* snapshot) : snapshot_(snapshot) {}
    // Pops on scope exit, so the object has to be destroyed before the `gtk_snapshot_restore` that
    // matches the save around it.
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

// Expects a shape other than `none`, which the caller filters out; anything that is neither `rect`
// nor `capsule` is treated as a rounded rectangle.
void pushClip(GtkSnapshot* snapshot, const Rect& bounds, const Clip& clip, Layers& layers) {
    const graphene_rect_t rect = grapheneRect(bounds);
    if (clip.shape == ClipShape::rect) {
        gtk_snapshot_push_clip(snapshot, &rect);
        layers.pushed();
        return;
    }
    // Corners cannot be rounder than half the shorter side: in 200 x 80 the limit is 40, which a
    // capsule uses in full and to which a corner radius of 60 is cut.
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
    // Only the diagonal is set, so each channel is scaled by itself: red 0.8 under a multiplier of
    // 0.5 becomes 0.4, and the alpha is scaled by the colour's opacity.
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

// Moves the snapshot into `group`'s points: its origin, then its rotation about its centre.
void enterGroup(GtkSnapshot* snapshot, const GroupNode& group, double time) {
    const graphene_point_t origin = {static_cast<float>(group.frame.x), static_cast<float>(group.frame.y)};
    gtk_snapshot_translate(snapshot, &origin);
    const double degrees = group.rotation.presented(time);
    if (degrees != 0) {
        const graphene_point_t centre = {static_cast<float>(group.frame.width / 2),
                                         static_cast<float>(group.frame.height / 2)};
        const graphene_point_t back = {-centre.x, -centre.y};
        // Each call acts inside the ones before it, so the turn happens about the frame's centre.
        // For a 100 x 40 frame at (10, 20) turned by 90 degrees, the centre (50, 20) stays at (60,
        // 40), while the corner (0, 0) lands at (80, -10).
        gtk_snapshot_translate(snapshot, &centre);
        gtk_snapshot_rotate(snapshot, static_cast<float>(degrees));
        gtk_snapshot_translate(snapshot, &back);
    }
}

// The same move as a transform, added to `transform` (which it consumes).
GskTransform* groupTransform(GskTransform* transform, const GroupNode& group, double time) {
    // Must stay in step with `enterGroup`: limits and backdrops are computed with this transform
    // but drawn with that one, and a difference would shift the picture behind the glass.
    const graphene_point_t origin = {static_cast<float>(group.frame.x), static_cast<float>(group.frame.y)};
    transform = gsk_transform_translate(transform, &origin);
    const double degrees = group.rotation.presented(time);
    if (degrees != 0) {
        const graphene_point_t centre = {static_cast<float>(group.frame.width / 2),
                                         static_cast<float>(group.frame.height / 2)};
        const graphene_point_t back = {-centre.x, -centre.y};
        transform = gsk_transform_translate(transform, &centre);
        transform = gsk_transform_rotate(transform, static_cast<float>(degrees));
        transform = gsk_transform_translate(transform, &back);
    }
    return transform;
}

// Draws a tree from its root, knowing where in it the node being drawn lies, so that a frosted-glass node
// can draw again, blurred, what lies behind it.
class Drawing {
  public:
    // `limit`: only what lies within it (in the points the root is drawn in) is wanted.
    Drawing(const Node& root, const SnapshotSources& sources, std::optional<graphene_rect_t> limit = {})
        : root_(root), sources_(sources), limit_(limit) {}

    void append(GtkSnapshot* snapshot, const Node& node);
    // Draws the root as far as it lies behind the node at `path` (child indices from the root).
    void appendBehind(GtkSnapshot* snapshot, const std::vector<std::size_t>& path);

  private:
    // With `stopAt`, draws only what comes before the node at that path, `depth` being this group's depth.
    void appendGroup(GtkSnapshot* snapshot, const GroupNode& group, const std::vector<std::size_t>* stopAt,
                     std::size_t depth);
    void appendBackdrop(GtkSnapshot* snapshot, const BackdropBlurNode& node);

    // Both are references, so a `Drawing` may only live as long as the tree and sources it was
    // made for; here that is within one call.
    const Node& root_;
    const SnapshotSources& sources_;
    std::optional<graphene_rect_t> limit_;  // in the points of the group being drawn
    std::vector<std::size_t> path_;         // of the node being drawn
};

void Drawing::appendGroup(GtkSnapshot* snapshot, const GroupNode& group,
                          const std::vector<std::size_t>* stopAt, std::size_t depth) {
    const double opacity = std::clamp(group.opacity.presented(sources_.time), 0.0, 1.0);
    // A fully transparent or empty group is left before any state is touched, so nothing has to be
    // undone.
    if (opacity <= 0 || group.children.empty())
        return;
    const std::optional<graphene_rect_t> outerLimit = limit_;
    if (limit_) {
        // Only what is wanted is drawn, so that no layer (an opacity's) is made larger than that.
        const graphene_rect_t frame = grapheneRect(group.frame);
        // A turned group no longer covers its frame's rectangle, so only unturned groups can be
        // ruled out by this test.
        if (group.rotation.presented(sources_.time) == 0 &&
            !graphene_rect_intersection(&frame, &*limit_, nullptr))
            return;
        GskTransform* inside =
            gsk_transform_invert(groupTransform(gsk_transform_new(), group, sources_.time));
        if (!inside)
            return;
        // Carries the limit into the group's own points: for an unturned group at (80, 40), a 200
        // x 100 limit at (100, 50) moves to (20, 10). Under rotation the result is the bounding
        // box, which may be larger than needed but never cuts off wanted content.
        gsk_transform_transform_bounds(inside, &*outerLimit, &*limit_);
        gsk_transform_unref(inside);
    }
    gtk_snapshot_save(snapshot);
    enterGroup(snapshot, group, sources_.time);
    {
        // The inner block makes `layers` pop everything before the restore below.
        Layers layers(snapshot);
        // The layer fades the group as one picture; fading each child by itself would let
        // overlapping children show through one another. At full opacity the layer is spared.
        if (opacity < 1) {
            gtk_snapshot_push_opacity(snapshot, opacity);
            layers.pushed();
        }
        if (limit_) {
            gtk_snapshot_push_clip(snapshot, &*limit_);
            layers.pushed();
        }
        if (group.clip.shape != ClipShape::none)
            pushClip(snapshot, Rect::ofSize(group.frame.size()), group.clip, layers);
        // Pushed last and so applied first: the children are recoloured, then clipped, then faded.
        if (group.colorMultiply)
            pushColorMultiply(snapshot, *group.colorMultiply, layers);
        for (std::size_t index : drawingOrder(group)) {
            const Node& child = group.children[index];
            // `index` is the position in `children`, not in the drawing order, because the path is
            // later followed through `children`.
            path_.push_back(index);
            // `depth` stays below the path's size, since the path is not empty at the start and
            // the recursion below checks the next depth first.
            const bool onPath = stopAt && (*stopAt)[depth] == index;
            // With the path {2, 0}, the root draws whole whatever comes before child 2, then
            // enters child 2 at depth 1. There child 0 is the end of the path: nothing of it is
            // drawn and the loop ends, as it then does in the root.
            if (!onPath)
                append(snapshot, child);
            else if (depth + 1 < stopAt->size() && child.group())
                appendGroup(snapshot, *child.group(), stopAt, depth + 1);
            path_.pop_back();
            if (onPath)
                break;  // the rest lies in front
        }
    }
    gtk_snapshot_restore(snapshot);
    // The siblings that follow need the limit in the parent's points again.
    limit_ = outerLimit;
}

void Drawing::appendBehind(GtkSnapshot* snapshot, const std::vector<std::size_t>& path) {
    if (const GroupNode* group = root_.group(); group && !path.empty())
        appendGroup(snapshot, *group, &path, 0);
}

void Drawing::appendBackdrop(GtkSnapshot* snapshot, const BackdropBlurNode& node) {
    // An empty path means that the glass is the root itself, with nothing behind it.
    if (isEmpty(node.rect) || node.radius <= 0 || path_.empty())
        return;
    // From the root's points to this node's, along the groups that lead here.
    GskTransform* toHere = gsk_transform_new();
    const Node* step = &root_;
    // Every index in the path was pushed by `appendGroup`, so each step before the last is a group
    // and can be dereferenced.
    for (std::size_t index : path_) {
        toHere = groupTransform(toHere, *step->group(), sources_.time);
        step = &step->group()->children[index];
    }
    const graphene_rect_t here = grapheneRect(node.rect);
    graphene_rect_t behind;
    gsk_transform_transform_bounds(toHere, &here, &behind);
    // Has to be asked before the inversion takes `toHere`. GSK also uses null for the identity, so
    // a null inverse means failure only when the transform was something else.
    const bool identity = gsk_transform_get_category(toHere) == GSK_TRANSFORM_CATEGORY_IDENTITY;
    GskTransform* toRoot = gsk_transform_invert(toHere);  // takes toHere
    if (!toRoot && !identity)
        return;
    // The blur reads about two radii around each point (four deviations); nothing farther needs drawing.
    const float reach = static_cast<float>(2 * node.radius);
    // A negative inset enlarges: with radius 10, a 100 x 50 area grows by 20 on each side to 140 x
    // 90.
    graphene_rect_inset(&behind, -reach, -reach);

    // This outer clip trims the soft edge that the blur spreads beyond the glass.
    gtk_snapshot_push_clip(snapshot, &here);
    gtk_snapshot_push_blur(snapshot, node.radius);
    gtk_snapshot_save(snapshot);
    // The root is drawn again from its own origin, so the snapshot goes back to the root's points
    // first; otherwise the groups' transforms would be applied twice.
    gtk_snapshot_transform(snapshot, toRoot);
    gtk_snapshot_push_clip(snapshot, &behind);
    // On the stage's black, as the picture is shown: a blurred picture with holes would let the sharp one
    // under the glass show through.
    const GdkRGBA black = {0, 0, 0, 1};
    gtk_snapshot_append_color(snapshot, &black, &behind);
    // A separate object is needed because the walk changes the path and limit, and this one is
    // still in the middle of its own. Glass farther back draws its own backdrop in the same way;
    // each such walk stops earlier in the drawing order, so the nesting ends.
    Drawing(root_, sources_, behind).appendBehind(snapshot, path_);
    // Undoes the steps in reverse: the clip to `behind`, the saved transform, the blur, and last
    // the clip to the glass.
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
    gsk_transform_unref(toRoot);
}

void appendGradient(GtkSnapshot* snapshot, const LinearGradientNode& node) {
    if (isEmpty(node.rect) || node.stops.empty())
        return;
    const graphene_rect_t bounds = grapheneRect(node.rect);
    // GSK needs at least two stops for a gradient, so a single one becomes a plain fill.
    if (node.stops.size() == 1) {
        const GdkRGBA color = rgba(node.stops.front().color);
        gtk_snapshot_append_color(snapshot, &color, &bounds);
        return;
    }
    // GSK wants offsets in [0, 1] that never go back.
    std::vector<GskColorStop> stops;
    float last = 0;
    for (const auto& stop : node.stops) {
        // Locations 0.2, 0.6, 0.4 and 1.3 become 0.2, 0.6, 0.6 and 1.
        last = std::max(last, static_cast<float>(std::clamp(stop.location, 0.0, 1.0)));
        stops.push_back(GskColorStop{last, rgba(stop.color)});
    }
    const graphene_point_t start = {static_cast<float>(node.start.x), static_cast<float>(node.start.y)};
    const graphene_point_t end = {static_cast<float>(node.end.x), static_cast<float>(node.end.y)};
    gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, stops.data(), stops.size());
}

// `texture` placed in `target`, clipped to `clipTo` when it overflows it (fill).
void appendTexture(GtkSnapshot* snapshot, GdkTexture* texture, const Rect& target, const Rect& clipTo) {
    // The clip is pushed only when some edge sticks out, which spares a layer for pictures that
    // fit. The same flag decides the pop, so the two stay paired.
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
    // A null image, or one that is not a `GdkTextureImage`, gives null here and draws nothing.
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
    // Without a player, a texture source or a current frame, the video's place is filled with
    // black.
    GdkTexture* texture = node.player && sources.videoTexture ? sources.videoTexture(*node.player) : nullptr;
    if (!texture) {
        gtk_snapshot_append_color(snapshot, &black, &bounds);
        return;
    }
    const Size size{static_cast<double>(gdk_texture_get_width(texture)),
                    static_cast<double>(gdk_texture_get_height(texture))};
    const auto mode = node.gravity == VideoGravity::aspectFit ? ContentMode::fit : ContentMode::fill;
    const Rect placed = placeContent(size, node.rect, mode);
    // Frames are opaque: black only shows in the bars. A frame alone also fades without a layer of its own.
    const bool covers = placed.x <= node.rect.x && placed.y <= node.rect.y &&
                        placed.maxX() >= node.rect.maxX() && placed.maxY() >= node.rect.maxY();
    if (!covers)
        gtk_snapshot_append_color(snapshot, &black, &bounds);
    appendTexture(snapshot, texture, placed, node.rect);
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
    return PANGO_ALIGN_LEFT;
}

void appendText(GtkSnapshot* snapshot, const TextNode& node, const SnapshotSources& sources) {
    if (node.text.empty())
        return;
    auto layout = sources.text.layout(node.text, node.font, node.wrapWidth, pangoAlignment(node.alignment));
    // Lines align among themselves within the layout; the block aligns within the rect.
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // A wrapped layout is as wide as its wrap width, with the lines already aligned inside it, so
    // that width places the block, not the text's own. Centred in a 200 wide rect, a block of 120
    // starts 40 from the left.
    const double width = node.wrapWidth ? *node.wrapWidth : static_cast<double>(logical.width) / PANGO_SCALE;
    double x = node.rect.x;
    if (node.alignment == TextAlignment::center)
        x += (node.rect.width - width) / 2;
    else if (node.alignment == TextAlignment::trailing)
        x += node.rect.width - width;
    // A layout is drawn from the current origin, so the origin is moved to the text for this one
    // call.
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

void appendArc(GtkSnapshot* snapshot, const ArcNode& node) {
    // An arc whose end does not lie beyond its start draws nothing.
    if (isEmpty(node.rect) || node.lineWidth <= 0 || node.endFraction <= node.startFraction)
        return;
    const double reach = node.lineWidth;  // half the stroke plus a square cap's overhang
    // Cairo drawing is cut to these bounds. The stroke runs along the circle's edge, so for width
    // 6 it sticks out by 3, and a square cap adds up to 3 more.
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
    // Fractions are parts of a full turn: 0 to 0.25 runs from the rightmost point to the lowest.
    cairo_arc(cr, centre.x, centre.y, radius, node.startFraction * turn, node.endFraction * turn);
    cairo_stroke(cr);
    // The context belongs to the caller, and destroying it completes the recording.
    cairo_destroy(cr);
}

void appendShadow(GtkSnapshot* snapshot, const ShadowNode& node) {
    if (isEmpty(node.rect))
        return;
    const graphene_rect_t rect = grapheneRect(node.rect);
    // Held to half the shorter side, as for clips: 30 on a 100 x 40 rect becomes 20.
    const float radius = static_cast<float>(
        std::clamp(node.cornerRadius, 0.0, std::min(node.rect.width, node.rect.height) / 2));
    const graphene_size_t corner = {radius, radius};
    GskRoundedRect outline;
    gsk_rounded_rect_init(&outline, &rect, &corner, &corner, &corner, &corner);
    const GdkRGBA color = rgba(node.color);
    // An outset shadow is drawn only outside the outline, so the shape that casts it needs a node
    // of its own.
    gtk_snapshot_append_outset_shadow(snapshot, &outline, &color, static_cast<float>(node.dx),
                                      static_cast<float>(node.dy), static_cast<float>(node.spread),
                                      static_cast<float>(std::max(0.0, node.blurRadius)));
}

void Drawing::append(GtkSnapshot* snapshot, const Node& node) {
    // A node type without a branch here still compiles but draws nothing, so a new type needs its
    // own.
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, GroupNode>) {
                // Without a stop path the whole group is drawn, and the depth is not used.
                appendGroup(snapshot, content, nullptr, 0);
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
                appendVideo(snapshot, content, sources_);
            } else if constexpr (std::is_same_v<T, TextNode>) {
                appendText(snapshot, content, sources_);
            } else if constexpr (std::is_same_v<T, ArcNode>) {
                appendArc(snapshot, content);
            } else if constexpr (std::is_same_v<T, ShadowNode>) {
                appendShadow(snapshot, content);
            } else if constexpr (std::is_same_v<T, BackdropBlurNode>) {
                appendBackdrop(snapshot, content);
            }
        },
        node.content);
}

}  // namespace

void appendNode(GtkSnapshot* snapshot, const Node& node, const SnapshotSources& sources) {
    // The given node becomes the root, so glass inside it blurs only what this tree draws, not
    // what the snapshot already holds.
    Drawing(node, sources).append(snapshot, node);
}

}  // namespace tarvello
