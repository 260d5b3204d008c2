// The retained scene: one root component, the tree of nodes it last built (the committed tree), and the
// update pass that rebuilds it. A drawing backend draws the committed tree whenever it is told of a commit
// and, while anything animates, on every frame; tests read it through SceneProbe.
//
// Update pass: a change of any component (or an observed published field, through the component) asks
// for one pass on the next turn of the main loop; all changes of a turn share it. The pass builds the whole
// tree from the root, works out the animations of changed properties, commits, then tells new components
// that they appeared and dropped ones that they disappeared. Changes made by those calls are built in the
// same turn, so nothing is drawn in its state before it appeared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CancelToken.h"
#include "base/Geometry.h"
#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Signal.h"
#include "platform/ImageSource.h"
#include "platform/TextMeasurer.h"
#include "presentation/scene/Component.h"
#include "presentation/scene/Resources.h"
#include "presentation/scene/SceneNode.h"

namespace tarvello {

// The ports every component may use. The references must outlive the scene.
struct SceneServices {
    MainLoop& loop;
    const TextMeasurer& text;
    ImageSource& images;
    const Resources& resources;
};

class Scene {
  public:
    Scene(SceneServices services, Size size);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Replaces the root (the previous one and all its children disappear at the next pass).
    void setRoot(std::string key, std::unique_ptr<Component> root);
    void clearRoot();
    void setSize(Size size);
    Size size() const { return size_; }
    const SceneServices& services() const { return services_; }

    // The committed tree: the root component's group (keyed with the root's key) at the scene's size;
    // an empty group before the first pass and without a root.
    const Node& tree() const { return committed_; }
    // Emitted after each pass that committed a tree.
    const Signal<>& didCommit() const { return didCommit_; }
    // Whether some property of the committed tree still moves at `time` (a backend keeps drawing frames).
    bool isAnimating(double time) const;

    // Runs a pass now, whether or not anything changed.
    void updateNow();

  private:
    friend class Component;
    friend class BuildContext;

    struct Record {
        std::unique_ptr<Component> component;
        std::optional<Transaction> pending;  // of the latest explicit transaction since the last build
        std::uint64_t builtInPass = 0;
        bool appeared = false;
    };

    void invalidate(const std::string& path, const std::optional<Transaction>& transaction);
    Component& adopt(const std::string& ownerPath, const std::string& key, const std::type_info& type,
                     const std::function<std::unique_ptr<Component>()>& make);
    void attach(Component& component, const std::string& key, const std::string& path);
    void retireAll();
    void postPass();
    void runPass();
    void buildAndCommit();
    void expand(Record& record, const std::string& path, GroupNode& group, const std::string& nodePath,
                const std::optional<Transaction>& inherited);
    void place(Node& node, const std::string& parentPath, const std::optional<Transaction>& transaction);
    void resolveAnimations(Node& fresh, const Node* previous, const std::string& path);
    void resolve(Animatable& fresh, const Animatable& previous, const std::string& path) const;
    void settleLifecycle();

    SceneServices services_;
    Size size_;
    std::string rootKey_;
    std::map<std::string, Record> records_;
    std::vector<Record> retired_;
    std::vector<std::string> buildOrder_;
    // Node paths of groups built under an animated transaction in the current pass.
    std::map<std::string, Transaction> animatedGroups_;
    Node committed_;
    Signal<> didCommit_;
    std::uint64_t pass_ = 0;
    double passTime_ = 0;
    bool dirty_ = false;
    bool posted_ = false;
    bool inPass_ = false;
    // Pictures whose pixels arrive later are drawn by the pass that follows.
    Subscription pixels_;
    Lifetime lifetime_;
};

}  // namespace tarvello
