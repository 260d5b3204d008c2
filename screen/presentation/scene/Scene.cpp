/*
 * Keeps a tree of components and turns it into a committed tree of nodes. A change marks the scene
 * dirty and posts one pass on the loop. The pass calls the bodies from the root down, gives
 * changed properties their animations by comparing with the previous tree, commits, and then tells
 * components that they left or appeared. Records are keyed by component path; those not built in
 * the current pass are let go. Code called during a pass may ask for another build, which the pass
 * runs itself up to a limit.
 */
#include "presentation/scene/Scene.h"

#include <utility>

namespace tarvello {

namespace {

// Appear calls that keep changing state get this many builds in one turn; more wait for the next turn.
constexpr int maxBuildsPerTurn = 8;

// A node without a key takes its parent's path: "root" and "" give "root", while "root" and "a"
// give "root/a".
std::string joined(const std::string& path, const std::string& key) {
    return key.empty() ? path : path + "/" + key;
}

bool anyAnimating(const Node& node, double time) {
    const GroupNode* group = node.group();
    if (!group)
        return false;
    if (group->opacity.isAnimating(time) || group->rotation.isAnimating(time))
        return true;
    for (const Node& child : group->children) {
        if (anyAnimating(child, time))
            return true;
    }
    return false;
}

// The node of the previous tree that `fresh` (child `index` of its parent) continues: the same key and
// kind, at the same place or, for a keyed node, anywhere among the previous siblings.
const Node* previousSibling(const GroupNode* before, std::size_t index, const Node& fresh) {
    if (!before)
        return nullptr;
    auto same = [&](const Node& old) {
        return old.key == fresh.key && old.content.index() == fresh.content.index();
    };
    if (index < before->children.size() && same(before->children[index]))
        return &before->children[index];
    if (fresh.key.empty())
        return nullptr;
    for (const Node& old : before->children) {
        if (same(old))
            return &old;
    }
    return nullptr;
}

}  // namespace

// ---- Component and BuildContext ----

void Component::setNeedsUpdate() {
    if (scene_)
        scene_->invalidate(path_, std::nullopt);
}

void Component::withTransaction(const std::optional<Animation>& animation,
                                const std::function<void()>& change) {
    // Read before the change runs, so the animation starts at the moment of the change and not at
    // the later build.
    const double time = scene_ ? scene_->services().loop.uptime() : 0;
    change();
    if (scene_)
        scene_->invalidate(path_, Transaction{animation, time});
}

const SceneServices& Component::services() const {
    return scene_->services();
}

const SceneServices& BuildContext::services() const {
    return scene_.services();
}

Node BuildContext::mount(const Component& child, const Rect& frame, std::string key) const {
    // The group has no children yet; `component` is the path by which place() finds the record and
    // fills them in.
    return Node{key.empty() ? child.key() : std::move(key),
                GroupNode{.frame = frame, .component = child.path_}};
}

Component& BuildContext::adopt(const std::string& key, const std::type_info& type,
                               const std::function<std::unique_ptr<Component>()>& make) {
    return scene_.adopt(path_, key, type, make);
}

// ---- Scene ----

Scene::Scene(SceneServices services, Size size)
    : services_(services),
      size_(size),
      pixels_(services_.images.picturesChanged().subscribe([this] { invalidate(rootKey_, std::nullopt); })) {}

Scene::~Scene() {
    // Ended first, so that a pass already posted does not run on a destroyed scene.
    lifetime_.end();
    retireAll();
    auto leaving = std::move(retired_);
    for (auto& record : leaving) {
        if (record.appeared)
            record.component->onDisappear();
    }
}

void Scene::setRoot(std::string key, std::unique_ptr<Component> root) {
    // The old components are just set aside here; they hear onDisappear in the next pass, after
    // the new root is built.
    retireAll();
    rootKey_.clear();
    if (root && !key.empty()) {
        rootKey_ = key;
        Record& record = records_[key];
        record.component = std::move(root);
        attach(*record.component, key, key);
    }
    invalidate(rootKey_, std::nullopt);
}

void Scene::clearRoot() {
    setRoot({}, nullptr);
}

void Scene::setSize(Size size) {
    size_ = size;
    invalidate(rootKey_, std::nullopt);
}

bool Scene::isAnimating(double time) const {
    return anyAnimating(committed_, time);
}

void Scene::updateNow() {
    dirty_ = true;
    runPass();
}

void Scene::invalidate(const std::string& path, const std::optional<Transaction>& transaction) {
    if (transaction) {
        auto found = records_.find(path);
        // A second transaction before the pass replaces the first; a plain setNeedsUpdate leaves
        // the pending one alone.
        if (found != records_.end())
            found->second.pending = transaction;
    }
    dirty_ = true;
    if (!inPass_)
        postPass();
}

Component& Scene::adopt(const std::string& ownerPath, const std::string& key, const std::type_info& type,
                        const std::function<std::unique_ptr<Component>()>& make) {
    const std::string path = ownerPath + "/" + key;
    auto found = records_.find(path);
    if (found != records_.end() && found->second.component && typeid(*found->second.component) == type)
        return *found->second.component;
    if (found != records_.end()) {
        // Another kind of component under the same key: the old one leaves, a fresh one takes its place.
        retired_.push_back(std::move(found->second));
        records_.erase(found);
    }
    Record& record = records_[path];
    record.component = make();
    attach(*record.component, key, path);
    return *record.component;
}

void Scene::attach(Component& component, const std::string& key, const std::string& path) {
    // Until this is set, setNeedsUpdate does nothing, for instance in the component's constructor.
    component.scene_ = this;
    component.key_ = key;
    component.path_ = path;
}

void Scene::retireAll() {
    // Children (longer paths) before their owners.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        retired_.push_back(std::move(it->second));
    records_.clear();
}

void Scene::postPass() {
    if (posted_)
        return;
    posted_ = true;
    services_.loop.post(guarded(lifetime_, [this] { runPass(); }));
}

void Scene::runPass() {
    // Cleared at the start, so that changes made after this pass can post a new one.
    posted_ = false;
    if (inPass_)
        return;
    inPass_ = true;
    bool committed = false;
    for (int build = 0; dirty_ && build < maxBuildsPerTurn; ++build) {
        // Cleared before the build, so that a change made by a body or by onAppear calls for one
        // more round.
        dirty_ = false;
        ++pass_;
        passTime_ = services_.loop.uptime();
        buildAndCommit();
        committed = true;
        settleLifecycle();
    }
    inPass_ = false;
    if (dirty_)
        postPass();
    // Emitted once however many builds ran, and after inPass_ is down, so a listener's change
    // posts a new pass.
    if (committed)
        didCommit_.emit();
}

void Scene::buildAndCommit() {
    animatedGroups_.clear();
    buildOrder_.clear();
    Node fresh{rootKey_, GroupNode{.frame = Rect::ofSize(size_)}};
    if (auto found = records_.find(rootKey_); !rootKey_.empty() && found != records_.end()) {
        fresh.group()->component = rootKey_;
        expand(found->second, rootKey_, *fresh.group(), rootKey_, std::nullopt);
    }
    // Under another root key there is no previous tree, so the new root's values do not animate
    // from the old one's.
    const Node* previous = committed_.key == fresh.key ? &committed_ : nullptr;
    resolveAnimations(fresh, previous, rootKey_);
    committed_ = std::move(fresh);
}

void Scene::expand(Record& record, const std::string& path, GroupNode& group, const std::string& nodePath,
                   const std::optional<Transaction>& inherited) {
    record.builtInPass = pass_;
    buildOrder_.push_back(path);
    // The component's own transaction wins over its owner's, even one without an animation, which
    // makes the changes in its body jump.
    const std::optional<Transaction> transaction = record.pending ? record.pending : inherited;
    record.pending.reset();
    BuildContext ctx(*this, path, group.frame.size(), passTime_);
    group.children = record.component->body(ctx);
    for (Node& child : group.children)
        place(child, nodePath, transaction);
}

void Scene::place(Node& node, const std::string& parentPath, const std::optional<Transaction>& transaction) {
    GroupNode* group = node.group();
    if (!group)
        return;
    // Must be built the same way as in resolveAnimations, whose path is used to look the
    // transaction up.
    const std::string path = joined(parentPath, node.key);
    if (transaction && transaction->animation)
        animatedGroups_[path] = *transaction;
    if (!group->component.empty()) {
        if (auto found = records_.find(group->component); found != records_.end()) {
            expand(found->second, group->component, *group, path, transaction);
            return;
        }
    }
    for (Node& child : group->children)
        place(child, path, transaction);
}

void Scene::resolveAnimations(Node& fresh, const Node* previous, const std::string& path) {
    GroupNode* group = fresh.group();
    if (!group)
        return;
    const GroupNode* before = previous ? previous->group() : nullptr;
    if (before) {
        resolve(group->opacity, before->opacity, path);
        resolve(group->rotation, before->rotation, path);
    }
    for (std::size_t index = 0; index < group->children.size(); ++index) {
        Node& child = group->children[index];
        if (child.group())
            resolveAnimations(child, previousSibling(before, index, child), joined(path, child.key));
    }
}

// Carries a property over from the last tree. An unchanged value keeps a run that is still going,
// as the fresh node starts without one. A changed value starts from what was presented at the time
// of the change: a linear 2 second move from 0 to 1, begun at 10 and turned back to 0 at 11,
// starts from 0.5.
void Scene::resolve(Animatable& fresh, const Animatable& previous, const std::string& path) const {
    if (fresh.value == previous.value) {
        if (previous.isAnimating(passTime_))
            fresh.running = previous.running;
        return;
    }
    auto found = animatedGroups_.find(path);
    if (found == animatedGroups_.end())
        return;  // a change outside an animated transaction jumps
    const Transaction& transaction = found->second;
    fresh.running =
        Animatable::Running{*transaction.animation, previous.presented(transaction.time), transaction.time};
}

void Scene::settleLifecycle() {
    std::vector<Record> leaving = std::move(retired_);
    retired_.clear();
    std::vector<std::string> gone;
    // Reverse path order puts children before owners; the paths are gathered first because erasing
    // would upset the walk. A child made but not mounted ends up here too, and as it never
    // appeared it goes without onDisappear.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->second.builtInPass != pass_)
            gone.push_back(it->first);
    }
    for (const std::string& path : gone) {
        auto found = records_.find(path);
        leaving.push_back(std::move(found->second));
        records_.erase(found);
    }
    for (auto& record : leaving) {
        if (record.appeared)
            record.component->onDisappear();
    }
    // Lets go of the components that left before a new one is told that it appeared.
    leaving.clear();

    for (const std::string& path : buildOrder_) {
        // Looked up anew each time, since an onAppear may have replaced the root and emptied the
        // records.
        auto found = records_.find(path);
        if (found == records_.end() || found->second.appeared)
            continue;
        found->second.appeared = true;
        found->second.component->onAppear();
    }
}

}  // namespace tarvello
