/*
 * Finds nodes in a committed tree and reports them with frames in root points. A lookup walks down
 * from the root, adding each group's frame origin on the way, and wraps the node it reaches in a
 * ProbedNode whose accessors read that node's content. The textual dump makes the same walk over
 * the whole tree. Results point into the tree the probe refers to, so both the probe and its
 * results are valid only while that tree stays in place and unchanged.
 */
#include "presentation/scene/SceneProbe.h"

#include <cstdio>
#include <vector>

namespace tarvello {

namespace {

// The parts are views into `path`, so they must not outlive its characters. A trailing slash adds
// nothing ("a/" gives just "a"), while a leading or doubled one gives an empty part ("a//b" gives
// "a", "", "b").
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// The child of `parent` keyed `key`, looking through unkeyed groups; `origin` is `parent`'s origin in root
// points and becomes the found node's parent origin.
const Node* keyedChild(const Node& parent, std::string_view key, Point& origin) {
    const GroupNode* group = parent.group();
    if (!group)
        return nullptr;
    // With the parent's own origin at (10,20) and its frame at (5,5), the children's origin is
    // (15,25).
    const Point inner{origin.x + group->frame.x, origin.y + group->frame.y};
    // The search follows drawing order, so among siblings that share a key the one drawn first
    // wins. An unkeyed group is searched in full when its turn comes, so a match inside it wins
    // over a direct child drawn later.
    for (std::size_t index : drawingOrder(*group)) {
        const Node& child = group->children[index];
        if (child.key == key) {
            origin = inner;
            return &child;
        }
        if (child.key.empty()) {
            // The recursive call needs the origin of the unkeyed child's parent as its input and
            // overwrites it on a match. Working on a copy keeps `inner` intact for the remaining
            // siblings when nothing is found.
            Point nested = inner;
            if (const Node* found = keyedChild(child, key, nested)) {
                origin = nested;
                return found;
            }
        }
    }
    return nullptr;
}

// Depth first, the node itself before its children, so an ancestor wins over a descendant with the
// same key. Unlike keyedChild, this also descends into groups that have other keys. `foundOrigin`
// is written only on a match.
const Node* anywhere(const Node& node, std::string_view key, Point parentOrigin, Point& foundOrigin) {
    if (node.key == key) {
        foundOrigin = parentOrigin;
        return &node;
    }
    const GroupNode* group = node.group();
    if (!group)
        return nullptr;
    const Point inner{parentOrigin.x + group->frame.x, parentOrigin.y + group->frame.y};
    for (std::size_t index : drawingOrder(*group)) {
        if (const Node* found = anywhere(group->children[index], key, inner, foundOrigin))
            return found;
    }
    return nullptr;
}

// A node's rect is in its parent's points, so the shift is by the parent's origin, not by the
// node's own frame origin.
ProbedNode probed(const Node& node, Point parentOrigin) {
    return ProbedNode{&node, nodeRect(node).offsetBy(parentOrigin.x, parentOrigin.y)};
}

// All patterns share four double arguments: snprintf ignores the ones a pattern does not use,
// hence the zeros callers pass as padding. An int such as zIndex becomes a double here, so
// patterns must use floating-point conversions like %g, never %d. Text beyond 159 characters is
// cut off, so strings of unbounded length are appended outside this function.
std::string format(const char* pattern, double a, double b, double c, double d) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
    return buffer;
}

std::string describeColor(const Color& color) {
    return format("rgba(%.3f,%.3f,%.3f,%.3f)", color.red, color.green, color.blue, color.opacity);
}

// Writes the node's line first, then recurses, so a parent comes directly before its subtree, two
// spaces further left. Children appear in drawing order, which can differ from their order in the
// vector.
void dumpNode(const Node& node, Point parentOrigin, int depth, double time, std::string& out) {
    const ProbedNode probe = probed(node, parentOrigin);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += (node.key.empty() ? "-" : node.key) + " " + toString(probe.kind()) +
           format(" (%g,%g %gx%g)", probe.frame.x, probe.frame.y, probe.frame.width, probe.frame.height);
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, GroupNode>) {
                out += format(" opacity=%g rotation=%g z=%g", probe.opacity(time), probe.rotation(time),
                              content.zIndex, 0);
                if (content.clip.shape != ClipShape::none)
                    out += " clipped";
                if (content.colorMultiply)
                    out += " multiply=" + describeColor(*content.colorMultiply);
                if (!content.component.empty())
                    out += " component=" + content.component;
            } else if constexpr (std::is_same_v<T, ColorNode>) {
                out += " " + describeColor(content.color);
            } else if constexpr (std::is_same_v<T, LinearGradientNode>) {
                for (const auto& stop : content.stops)
                    out += " " + describeColor(stop.color);
            } else if constexpr (std::is_same_v<T, ImageNode>) {
                out += " path=" + content.path + (content.image ? "" : " (not decoded)");
            } else if constexpr (std::is_same_v<T, VideoNode>) {
                out += content.player ? " player=" + content.player->name() : " player=none";
            } else if constexpr (std::is_same_v<T, TextNode>) {
                out += " \"" + content.text + "\" " + describeColor(content.color);
            } else if constexpr (std::is_same_v<T, ArcNode>) {
                out += format(" from=%g to=%g width=%g", content.startFraction, content.endFraction,
                              content.lineWidth, 0);
            } else if constexpr (std::is_same_v<T, ShadowNode>) {
                out += format(" dx=%g dy=%g blur=%g", content.dx, content.dy, content.blurRadius, 0);
            } else if constexpr (std::is_same_v<T, BackdropBlurNode>) {
                out += format(" radius=%g", content.radius, 0, 0, 0);
            }
        },
        node.content);
    out += "\n";
    if (const GroupNode* group = node.group()) {
        const Point inner{parentOrigin.x + group->frame.x, parentOrigin.y + group->frame.y};
        for (std::size_t index : drawingOrder(*group))
            dumpNode(group->children[index], inner, depth + 1, time, out);
    }
}

}  // namespace

// Relies on every kind other than a group having a member called `rect`; a new kind without one
// fails to compile here.
Rect nodeRect(const Node& node) {
    return std::visit(
        [](const auto& content) -> Rect {
            if constexpr (std::is_same_v<std::decay_t<decltype(content)>, GroupNode>)
                return content.frame;
            else
                return content.rect;
        },
        node.content);
}

// This is the group's own value; the opacities of the groups around it are not multiplied in.
double ProbedNode::opacity(double time) const {
    const GroupNode* group = as<GroupNode>();
    return group ? group->opacity.presented(time) : 1.0;
}

double ProbedNode::rotation(double time) const {
    const GroupNode* group = as<GroupNode>();
    return group ? group->rotation.presented(time) : 0.0;
}

int ProbedNode::zIndex() const {
    const GroupNode* group = as<GroupNode>();
    return group ? group->zIndex : 0;
}

std::string ProbedNode::text() const {
    const TextNode* text = as<TextNode>();
    return text ? text->text : std::string();
}

std::string ProbedNode::imagePath() const {
    const ImageNode* image = as<ImageNode>();
    return image ? image->path : std::string();
}

std::shared_ptr<Player> ProbedNode::player() const {
    const VideoNode* video = as<VideoNode>();
    return video ? video->player : nullptr;
}

std::optional<ProbedNode> SceneProbe::at(std::string_view keyPath) const {
    auto parts = segments(keyPath);
    if (parts.empty() || parts.front() != root_.key)
        return std::nullopt;
    // The first part has already been matched against the root, so the walk starts at the second.
    // The origin starts at zero because the root has no parent, and each keyedChild call moves it
    // to the parent origin of the node just found. A path of the root's key alone returns the root
    // itself.
    const Node* node = &root_;
    Point origin{};
    for (std::size_t index = 1; index < parts.size(); ++index) {
        node = keyedChild(*node, parts[index], origin);
        if (!node)
            return std::nullopt;
    }
    return probed(*node, origin);
}

std::optional<ProbedNode> SceneProbe::find(std::string_view key) const {
    Point origin{};
    const Node* node = anywhere(root_, key, Point{}, origin);
    if (!node)
        return std::nullopt;
    return probed(*node, origin);
}

std::string SceneProbe::dump(double time) const {
    std::string out;
    dumpNode(root_, Point{}, 0, time, out);
    return out;
}

}  // namespace tarvello
