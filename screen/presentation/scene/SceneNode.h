// The drawn tree: plain values that the views build and a backend draws, each kind one drawing call
// (a group is a save/transform/push ... pop/restore around its children). Frames are in the parent
// group's points; a group's frame moves its children (their origin is the frame's origin).
//
// Children draw in order, a group with a higher zIndex above its lower siblings (see drawingOrder).
// Every node has a key; keyed paths ("screen/overlay/bar") find nodes, and an unkeyed node is passed over
// in a path. Only a group's opacity and rotation animate (Animation.h); the scene fills in their running
// animations when it commits a tree.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Geometry.h"
#include "model/Color.h"
#include "platform/ImageSource.h"
#include "platform/Player.h"
#include "platform/TextMeasurer.h"
#include "presentation/scene/Animation.h"

namespace tarvello {

struct Node;

enum class ClipShape { none, rect, roundedRect, capsule };

struct Clip {
    ClipShape shape = ClipShape::none;
    double cornerRadius = 0;  // for roundedRect

    bool operator==(const Clip&) const = default;
};

struct GroupNode {
    Rect frame{};
    Animatable opacity{1.0};
    // Degrees, clockwise, about the centre of the frame.
    Animatable rotation{0.0};
    int zIndex = 0;
    // Clips the children to the frame's shape.
    Clip clip{};
    // Multiplies every drawn colour channel by this colour's channels.
    std::optional<Color> colorMultiply{};
    // Set when a component draws here: the scene puts the component's nodes in as the children.
    std::string component{};
    std::vector<Node> children{};
};

struct ColorNode {
    Rect rect{};
    Color color{};
};

struct GradientStop {
    double location = 0;  // 0 at the start point, 1 at the end point
    Color color{};
};

struct LinearGradientNode {
    Rect rect{};
    Point start{};  // in the same points as rect
    Point end{};
    std::vector<GradientStop> stops{};
};

enum class ContentMode {
    fit,      // as large as fits, aspect kept, centred; the rest of the rect stays uncovered
    fill,     // covers the rect, aspect kept, centred; the overflow is clipped to the rect
    stretch,  // exactly the rect
};

// Where a picture of `content` size lands in `bounds`.
Rect placeContent(Size content, const Rect& bounds, ContentMode mode);

struct ImageNode {
    Rect rect{};
    ContentMode mode = ContentMode::fit;
    std::string path{};
    std::shared_ptr<const DecodedImage> image{};

    // The rect the picture is drawn in (clipped to `rect` for fill).
    Rect drawnRect() const;
};

enum class VideoGravity { aspectFit, aspectFill };

// A player's video in the rect, black where the picture does not cover it.
struct VideoNode {
    Rect rect{};
    VideoGravity gravity = VideoGravity::aspectFit;
    std::shared_ptr<Player> player{};
    // The layer that shows the player: the backend draws its latest frame (none: black).
    std::shared_ptr<VideoSurface> surface{};
};

enum class TextAlignment { leading, center, trailing };

struct TextNode {
    Rect rect{};  // where the text's lines are laid out (as measured)
    std::string text{};
    FontSpec font{};
    Color color{};
    std::optional<double> wrapWidth{};
    TextAlignment alignment = TextAlignment::leading;  // of the lines within the rect
};

enum class LineCap { butt, round, square };

// A stroke along part of the circle inscribed in `rect`, centred on the circle. Fractions of the full turn
// start at the rightmost point and run clockwise.
struct ArcNode {
    Rect rect{};
    double startFraction = 0;
    double endFraction = 1;
    double lineWidth = 1;
    Color color{};
    LineCap cap = LineCap::butt;
};

// A blurred shadow outside the rounded rect `rect` (nothing is drawn inside it).
struct ShadowNode {
    Rect rect{};
    double cornerRadius = 0;
    Color color{};
    double dx = 0;
    double dy = 0;
    double spread = 0;
    double blurRadius = 0;
};

// Frosted glass: what is drawn behind this node, blurred by `radius` points, within `rect` (and the clips
// of the groups around it).
struct BackdropBlurNode {
    Rect rect{};
    double radius = 0;
};

using NodeContent = std::variant<GroupNode, ColorNode, LinearGradientNode, ImageNode, VideoNode, TextNode,
                                 ArcNode, ShadowNode, BackdropBlurNode>;

struct Node {
    std::string key{};
    NodeContent content{};

    GroupNode* group() { return std::get_if<GroupNode>(&content); }
    const GroupNode* group() const { return std::get_if<GroupNode>(&content); }
};

enum class NodeKind { group, color, linearGradient, image, video, text, arc, shadow, backdropBlur };

NodeKind kindOf(const Node& node);
const char* toString(NodeKind kind);

// The indices of `group`'s children in drawing order: by zIndex, ties in order (non-groups count as 0).
std::vector<std::size_t> drawingOrder(const GroupNode& group);

}  // namespace tarvello
