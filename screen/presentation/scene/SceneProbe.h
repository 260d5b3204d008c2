// Reading a committed tree the way a test (or a debugging session) looks at the screen: nodes by key path,
// their frames in root points, and the values they present at a moment.
//
// A key path is the keys from the root down, joined by "/" (the root's own key first); unkeyed nodes are
// looked through. find() takes the first node with a key anywhere, in drawing order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/Geometry.h"
#include "presentation/scene/SceneNode.h"

namespace tarvello {

struct ProbedNode {
    const Node* node = nullptr;
    Rect frame{};  // in root points (rotation not applied)

    NodeKind kind() const { return kindOf(*node); }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&node->content);
    }
    // A group's presented values at `time`; 1 and 0 for the other kinds.
    double opacity(double time) const;
    double rotation(double time) const;
    int zIndex() const;
    // The text of a text node, else empty.
    std::string text() const;
    // The file of an image node, else empty.
    std::string imagePath() const;
    // The player of a video node, else none.
    std::shared_ptr<Player> player() const;
};

class SceneProbe {
  public:
    explicit SceneProbe(const Node& root) : root_(root) {}

    std::optional<ProbedNode> at(std::string_view keyPath) const;
    std::optional<ProbedNode> find(std::string_view key) const;
    bool has(std::string_view keyPath) const { return at(keyPath).has_value(); }

    // One line per node, indented by depth: key, kind, frame in root points and what else the kind holds,
    // with animated values as presented at `time`. For reading, not for comparing.
    std::string dump(double time) const;

  private:
    const Node& root_;
};

// The rect of a node in its parent's points: a group's frame or the leaf's rect.
Rect nodeRect(const Node& node);

}  // namespace tarvello
