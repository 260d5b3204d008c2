/*
 * Checks how a scene turns changes of component state into a drawn tree: passes are gathered on
 * the main loop, components are kept or replaced by key, and animated values are worked out from
 * the time asked for. A change marks a component, the loop runs one pass that calls body() and
 * then the appear hooks, and the tests read the tree through a probe. Simulated time stands still
 * unless a test advances it, so opacities and angles can be compared exactly. Small components log
 * their appearing and disappearing to a shared list.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/Published.h"
#include "presentation/scene/Scene.h"
#include "presentation/scene/SceneProbe.h"
#include "sim/SimImageSource.h"
#include "sim/SimMainLoop.h"
#include "sim/SimResources.h"
#include "sim/SimTextMeasurer.h"

namespace tarvello {
namespace {

using Log = std::vector<std::string>;

// A square whose opacity and turn are its state; it logs its life under its key.
class Tile : public Component {
  public:
    explicit Tile(Log& log) : log_(log) {}

    std::vector<Node> body(BuildContext& ctx) override {
        GroupNode square{.frame = ctx.bounds()};
        square.opacity = opacity;
        square.rotation = rotation;
        std::vector<Node> nodes;
        nodes.push_back(Node{"square", std::move(square)});
        return nodes;
    }
    // The change of rotation is made after the first build with 0, so it has a value to start from
    // and runs as an animation from 0 to 90 degrees. Without onAppearChange the tile stays
    // unturned.
    void onAppear() override {
        log_.push_back("appear " + key());
        if (onAppearChange)
            withTransaction(onAppearChange, [this] { rotation = 90; });
    }
    void onDisappear() override { log_.push_back("disappear " + key()); }

    // The assignment happens inside the transaction, which ties this one change to the given
    // animation; nullopt makes the value jump.
    void change(std::optional<Animation> animation, double newOpacity) {
        withTransaction(animation, [&] { opacity = newOpacity; });
    }

    double opacity = 1;
    double rotation = 0;
    std::optional<Animation> onAppearChange;

  private:
    Log& log_;
};

// Another kind of component, to replace a tile under the same key.
class Label : public Component {
  public:
    std::vector<Node> body(BuildContext& ctx) override {
        std::vector<Node> nodes;
        nodes.push_back(Node{"label", TextNode{.rect = ctx.bounds(), .text = key()}});
        return nodes;
    }
};

// Lays out one 100-point tile per key in a row, following a published list of keys; keys starting with
// "label:" are labels.
class Row : public Component {
  public:
    // Subscribes to the list, so that assigning new keys asks for a rebuild. Both the list and the
    // log are held by reference and must outlive the row.
    Row(const Published<std::vector<std::string>>& keys, Log& log)
        : keys_(keys), log_(log), changes_(keys.subscribe([this](const auto&) { setNeedsUpdate(); })) {}

    std::vector<Node> body(BuildContext& ctx) override {
        GroupNode row{.frame = {10, 20, 400, 100}};
        double x = 0;
        for (const std::string& key : keys_.get()) {
            if (key.starts_with("label:")) {
                // The six characters of "label:" are cut off, so "label:b" asks for the child key
                // "b", the same one a tile b uses. That puts two kinds of component under one key.
                auto& label = ctx.child<Label>(key.substr(6), [] { return std::make_unique<Label>(); });
                row.children.push_back(ctx.mount(label, {x, 0, 100, 100}));
            } else {
                auto& tile = ctx.child<Tile>(key, [this] { return std::make_unique<Tile>(log_); });
                tiles[key] = &tile;
                // Child frames are relative to the row, which starts at 10, 20; the second tile at
                // x = 100 therefore lands at 110, 20 in the scene.
                row.children.push_back(ctx.mount(tile, {x, 0, 100, 100}));
            }
            x += 100;
        }
        std::vector<Node> nodes;
        nodes.push_back(Node{"row", std::move(row)});
        return nodes;
    }

    std::map<std::string, Tile*> tiles;  // as of the last build

  private:
    const Published<std::vector<std::string>>& keys_;
    Log& log_;
    Subscription changes_;
};

// Pictures whose pixels come after the picture itself, as a real decoder off the main loop hands them out.
struct LatePictures : SimImageSource {
    // Sends just the signal that pictures changed, as a decoder would when it has finished.
    void change() { picturesChanged_.emit(); }
};

struct SceneFixture : ::testing::Test {
    SimMainLoop loop;
    SimTextMeasurer text;
    LatePictures images;
    SimResources resources;
    Published<std::vector<std::string>> keys{nullptr, {"a", "b"}};
    Log log;
    // Declared after the keys and the log, so it is destroyed before them: the row's subscription
    // and the tiles' last log entries still need both.
    Scene scene{SceneServices{loop, text, images, resources}, {800, 600}};
    int commits = 0;
    Subscription commitCount = scene.didCommit().subscribe([this] { ++commits; });

    Row* row = nullptr;

    void SetUp() override {
        auto made = std::make_unique<Row>(keys, log);
        // A plain pointer for reaching the row from tests; the scene owns it after the move, so it
        // is good as long as that root stays.
        row = made.get();
        scene.setRoot("root", std::move(made));
        loop.runUntilIdle();
    }
    SceneProbe probe() const { return SceneProbe(scene.tree()); }
};

TEST_F(SceneFixture, PicturesThatChangedAreDrawnByAPassOnTheNextTurn) {
    ASSERT_EQ(commits, 1);
    images.change();
    // Two signals in one turn must ask for a single pass, which is why the count goes from 1 to 2
    // and not to 3.
    images.change();
    EXPECT_EQ(commits, 1);
    loop.runUntilIdle();
    EXPECT_EQ(commits, 2);
}

TEST_F(SceneFixture, ChangesAreBuiltOnceOnTheNextTurnNotInsideTheSetter) {
    ASSERT_EQ(commits, 1);
    keys = {"a"};
    // The first assignment drops b and the second brings it back before a pass has run. The pass
    // sees the last list alone, so b neither disappears nor appears again.
    keys = {"a", "b", "c"};
    EXPECT_TRUE(probe().has("root/row/b")) << "nothing is rebuilt inside the setter";
    EXPECT_FALSE(probe().has("root/row/c"));

    loop.runUntilIdle();
    EXPECT_EQ(commits, 2);
    EXPECT_TRUE(probe().has("root/row/c"));
    EXPECT_EQ(log, (Log{"appear a", "appear b", "appear c"})) << "b was never dropped in between";
}

TEST_F(SceneFixture, KeysKeepStateAndNewKeysAreFreshComponents) {
    // A component's path is made of component keys, "root/a", while the probe's path also names
    // the keyed group between them, "root/row/a".
    ASSERT_EQ(probe().at("root/row/a")->as<GroupNode>()->component, "root/a");
    // Changes state held in the component itself, which would be back at 1 if the next pass made a
    // new tile for the key b.
    row->tiles.at("b")->change(std::nullopt, 0.3);

    keys = {"b", "c"};
    loop.runUntilIdle();
    EXPECT_EQ(log, (Log{"appear a", "appear b", "disappear a", "appear c"}));
    EXPECT_EQ(probe().at("root/row/b")->frame, (Rect{10, 20, 100, 100})) << "b moved to the first place";
    EXPECT_DOUBLE_EQ(probe().at("root/row/b/square")->opacity(loop.uptime()), 0.3) << "b kept its state";

    // The same key with another kind of component: the tile leaves, the label is new.
    keys = {"label:b"};
    loop.runUntilIdle();
    ASSERT_EQ(log.size(), 6u);
    // Two entries join the four already logged. They are compared as a set, so the test does not
    // depend on which of the two tiles leaves first.
    EXPECT_EQ((std::set<std::string>{log[4], log[5]}), (std::set<std::string>{"disappear b", "disappear c"}));
    EXPECT_EQ(probe().at("root/row/b/label")->text(), "b");

    keys = {"b"};
    loop.runUntilIdle();
    EXPECT_EQ(log.back(), "appear b") << "a key that comes back is a fresh component";
}

// Holds the tiles it makes so that tests can change their state.
class TileRoot : public Component {
  public:
    explicit TileRoot(Log& log) : log_(log) {}
    std::vector<Node> body(BuildContext& ctx) override {
        std::vector<Node> nodes;
        for (const char* key : {"a", "b"}) {
            auto& made = ctx.child<Tile>(key, [this] { return std::make_unique<Tile>(log_); });
            // Handed down in body(), because the appear hooks run after the build and read it
            // then.
            made.onAppearChange = onAppearChange;
            tiles[key] = &made;
            nodes.push_back(ctx.mount(made, {0, 0, 50, 50}));
        }
        return nodes;
    }
    std::map<std::string, Tile*> tiles;
    std::optional<Animation> onAppearChange;

  private:
    Log& log_;
};

struct AnimationFixture : ::testing::Test {
    SimMainLoop loop;
    SimTextMeasurer text;
    SimImageSource images;
    SimResources resources;
    Log log;
    Scene scene{SceneServices{loop, text, images, resources}, {800, 600}};
    TileRoot* root = nullptr;

    void start(std::optional<Animation> onAppearChange = std::nullopt) {
        auto made = std::make_unique<TileRoot>(log);
        // Set before the root is installed, so that the first build already passes it on to the
        // tiles.
        made->onAppearChange = onAppearChange;
        root = made.get();
        scene.setRoot("root", std::move(made));
        loop.runUntilIdle();
    }
    Tile& tile(const std::string& key) { return *root->tiles.at(key); }
    ProbedNode square(const std::string& key) const {
        // Looks the node up anew each time, so the answer reflects the tree of the latest pass.
        return *SceneProbe(scene.tree()).at("root/" + key + "/square");
    }
    double opacity(const std::string& key, double time) const { return square(key).opacity(time); }
};

TEST_F(AnimationFixture, AnimatedChangesMoveFromThePresentedValueAndUnanimatedOnesJump) {
    start();
    const double t0 = loop.uptime();
    // Falls from 1 to 0 in two seconds, so after 0.5 s it stands at 1 - 0.5 / 2 = 0.75.
    tile("a").change(Animation::linear(2.0), 0.0);
    tile("b").change(std::nullopt, 0.5);
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(opacity("a", t0), 1.0);
    EXPECT_DOUBLE_EQ(opacity("a", t0 + 0.5), 0.75);
    EXPECT_DOUBLE_EQ(opacity("a", t0 + 2.0), 0.0);
    EXPECT_DOUBLE_EQ(opacity("b", t0), 0.5) << "the change of another component in the same turn jumps";
    EXPECT_TRUE(scene.isAnimating(t0 + 1.9));

    // Half-way, a new animated change starts from where the old one stands.
    loop.advance(1.0);
    // One second in, the old fade stands at 0.5. The new one covers 0.5 to 1.0 in one second, and
    // half-way the ease curve is at one half: 0.5 + 0.5 * 0.5 = 0.75.
    tile("a").change(Animation::easeInOut(1.0), 1.0);
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(opacity("a", t0 + 1.0), 0.5);
    EXPECT_NEAR(opacity("a", t0 + 1.5), 0.75, 1e-9);
    EXPECT_DOUBLE_EQ(opacity("a", t0 + 2.0), 1.0);

    // A change without an animation stops the running one where the new value is.
    loop.advance(0.25);
    tile("a").change(std::nullopt, 0.2);
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(opacity("a", t0 + 1.25), 0.2);
    EXPECT_FALSE(scene.isAnimating(t0 + 1.25));

    // An unrelated rebuild leaves a running animation alone.
    tile("a").change(Animation::linear(1.0), 1.0);
    loop.runUntilIdle();
    tile("b").change(std::nullopt, 1.0);
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(opacity("a", t0 + 1.75), 0.6);
}

TEST_F(AnimationFixture, ChangesMadeOnAppearAreBuiltInTheSameTurnFromTheAppearTime) {
    // Moves the clock off zero before the root exists, so an animation counted from time 0 and not
    // from the appearing would give wrong angles below.
    loop.advance(3.0);
    int commits = 0;
    auto counting = scene.didCommit().subscribe([&] { ++commits; });
    start(Animation::linear(1.0).repeatingForever(false));

    EXPECT_EQ(commits, 1) << "one pass: the appear changes are built before the turn ends";
    EXPECT_EQ(log, (Log{"appear a", "appear b"}));
    EXPECT_DOUBLE_EQ(square("a").rotation(3.0), 0.0);
    // A quarter of the one-second turn to 90 degrees is 22.5; at 4.5 s the second round is half
    // done, which gives 45.
    EXPECT_DOUBLE_EQ(square("a").rotation(3.25), 22.5);
    EXPECT_DOUBLE_EQ(square("a").rotation(4.0), 0.0) << "a repeat without reversal starts over";
    EXPECT_DOUBLE_EQ(square("a").rotation(4.5), 45.0);
}

// Progress goes from 0 to 1 and is held there outside the animation's time unless it repeats.
// Reversing flips each second round: at 1.25 s it is 0.25 into the way back, so 1 - 0.25 = 0.75. A
// zero duration must give 1 and not divide by zero.
TEST(AnimationProgress, FollowsItsCurveAndRepetition) {
    struct Case {
        const char* name;
        Animation animation;
        double elapsed;
        double progress;
    } cases[] = {
        {"before the start", Animation::linear(2), -1, 0},
        {"linear", Animation::linear(2), 0.5, 0.25},
        {"after the end", Animation::linear(2), 5, 1},
        {"ease-in-out is slow at the start", Animation::easeInOut(1), 0.1, 0.0197225},
        {"ease-in-out half-way", Animation::easeInOut(1), 0.5, 0.5},
        {"ease-in-out is slow at the end", Animation::easeInOut(1), 0.9, 0.9802775},
        {"repeating restarts", Animation::linear(1).repeatingForever(false), 2.25, 0.25},
        {"reversing runs back", Animation::linear(1).repeatingForever(true), 1.25, 0.75},
        {"reversing runs forward again", Animation::linear(1).repeatingForever(true), 2.25, 0.25},
        {"zero duration jumps", Animation::linear(0), 0.01, 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.animation.progress(c.elapsed), c.progress, 1e-6) << c.name;
}

TEST_F(SceneFixture, ComponentsDisappearChildrenFirstWhenTheRootGoesOrTheSceneEnds) {
    scene.clearRoot();
    loop.runUntilIdle();
    // The tiles leave in the reverse order of their appearing.
    EXPECT_EQ(log, (Log{"appear a", "appear b", "disappear b", "disappear a"}));
    EXPECT_FALSE(probe().has("root"));

    log.clear();
    {
        // This scene ends with its block and clearRoot() is not called, so the disappear entries
        // come from its destruction. The log belongs to the fixture and is still there to be read.
        Scene other{SceneServices{loop, text, images, resources}, {100, 100}};
        other.setRoot("other", std::make_unique<Row>(keys, log));
        loop.runUntilIdle();
    }
    EXPECT_EQ(log, (Log{"appear a", "appear b", "disappear b", "disappear a"}));
}

TEST(SceneProbeTest, FramesAddUpAndUnkeyedGroupsAreLookedThrough) {
    GroupNode inner{.frame = {5, 5, 20, 20}, .zIndex = 2};
    inner.children.push_back(Node{"dot", ColorNode{.rect = {1, 2, 3, 4}}});
    GroupNode unkeyed{.frame = {100, 0, 50, 50}, .zIndex = 1};
    unkeyed.children.push_back(Node{"inner", std::move(inner)});
    GroupNode root{.frame = {10, 10, 300, 300}};
    root.children.push_back(Node{"", std::move(unkeyed)});
    root.children.push_back(Node{"under", ColorNode{.rect = {0, 0, 1, 1}}});
    const Node tree{"root", std::move(root)};
    SceneProbe probe(tree);

    // Offsets add up through all groups: 10 + 100 + 5 + 1 = 116 across and 10 + 0 + 5 + 2 = 17
    // down. The unkeyed group moves its children but adds no step to the path.
    EXPECT_EQ(probe.at("root/inner/dot")->frame, (Rect{116, 17, 3, 4}));
    EXPECT_EQ(probe.find("dot")->frame, (Rect{116, 17, 3, 4}));
    EXPECT_EQ(probe.at("root/inner")->zIndex(), 2);
    EXPECT_FALSE(probe.has("inner/dot")) << "a path starts at the root";
    // The raised group draws after its later, unraised sibling.
    EXPECT_EQ(drawingOrder(*tree.group()), (std::vector<std::size_t>{1, 0}));
}

}  // namespace
}  // namespace tarvello
