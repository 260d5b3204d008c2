// A piece of the drawn scene with a lifetime: it builds its nodes for the frame its parent gives it, keeps
// its own state between builds, and is told when it comes on screen and when it leaves. A component is
// identified by its parent component and the key the parent gives it: the same key in the next build is
// the same component (its state kept), a new key (or another type under the key) is a fresh one.
//
// All of it runs on the main loop. A component changes its state and then asks for an update; the scene
// rebuilds on a later turn, once for every change made in between (never inside the change itself).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/Geometry.h"
#include "presentation/scene/Animation.h"
#include "presentation/scene/SceneNode.h"

namespace tarvello {

class BuildContext;
class Scene;
struct SceneServices;

class Component {
  public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // The nodes of this component, in its own points (0, 0 is the top left of its frame).
    virtual std::vector<Node> body(BuildContext& ctx) = 0;
    // Called after the first build that put the component on screen has been committed.
    virtual void onAppear() {}
    // Called once the component is no longer built, before it is destroyed.
    virtual void onDisappear() {}

    const std::string& key() const { return key_; }

  protected:
    // Rebuilds on a later turn; an animated change asked for in the same turn keeps its animation.
    void setNeedsUpdate();
    // Runs `change` (of this component's state) as one transaction: the properties of this component's
    // nodes (and those of its children) that it changes move with `animation`, or jump when there is none
    // (which also stops their running animations).
    void withTransaction(const std::optional<Animation>& animation, const std::function<void()>& change);
    // The scene's ports; only once the component belongs to a scene (from its first build on).
    const SceneServices& services() const;

  private:
    friend class Scene;
    friend class BuildContext;
    Scene* scene_ = nullptr;
    std::string key_;
    std::string path_;  // the keys of the component and its owners, joined by "/"
};

// What a component's build gets: its size, the time of the build, the scene's ports, and its children.
class BuildContext {
  public:
    Size size() const { return size_; }
    Rect bounds() const { return Rect::ofSize(size_); }
    // Uptime of this build.
    double time() const { return time_; }
    const SceneServices& services() const;

    // This component's child under `key`: the existing one when it has the type C, otherwise a new one made
    // by `make` (a callable returning std::unique_ptr<C>). A child made but not mounted in this build is
    // dropped again without appearing.
    template <class C, class Make>
    C& child(const std::string& key, Make&& make) {
        Component& found = adopt(key, typeid(C), [&]() -> std::unique_ptr<Component> { return make(); });
        return static_cast<C&>(found);
    }
    // A group in `frame` (in this component's points) that draws `child`, keyed `key` (by default the
    // child's key).
    Node mount(const Component& child, const Rect& frame, std::string key = {}) const;

  private:
    friend class Scene;
    BuildContext(Scene& scene, const std::string& path, Size size, double time)
        : scene_(scene), path_(path), size_(size), time_(time) {}
    Component& adopt(const std::string& key, const std::type_info& type,
                     const std::function<std::unique_ptr<Component>()>& make);

    Scene& scene_;
    const std::string& path_;
    Size size_;
    double time_;
};

}  // namespace tarvello
