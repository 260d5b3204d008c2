/*
 * Checks fields that tell observers about their changes. A set first announces through the owner's
 * objectWillChange, then stores, then delivers the new value to the field's own subscribers. The
 * tests log these steps as strings and compare the order, also when a subscriber assigns,
 * unsubscribes or destroys the owner in the middle of a delivery. Dropping a Subscription ends it,
 * so each test holds its tokens in variables.
 */
#include "base/Published.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tarvello {
namespace {

// Each field is given its owner's `this`, which is how a change to a field reaches
// objectWillChange() of the model.
struct Model : ObservableObject {
    Published<int> count{this, 0};
    Published<std::vector<std::string>> names{this};
};

// A part that keeps one field of its owner; only it may assign the field.
class Counter {
  public:
    explicit Counter(PublishedBy<Counter, int>& field) : field_(field) {}
    void increment() { field_.set(field_.get() + 1); }

  private:
    // A reference into the owner, so the part must not outlive the field.
    PublishedBy<Counter, int>& field_;
};

// `count` is declared before `counter` so that the field is constructed before the part is bound
// to it and destroyed after it.
struct PartOwner : ObservableObject {
    PublishedBy<Counter, int> count{this, 0};
    Counter counter{count};
};

// The trait tests the assignment from outside Counter, where it must not compile. Making the field
// a plain Published would break this line.
static_assert(!std::is_assignable_v<PublishedBy<Counter, int>&, int>, "only the part assigns its field");

TEST(Published, FieldKeptByAPartAnnouncesAndEmitsLikeAnyOther) {
    PartOwner owner;
    std::vector<std::string> events;
    // Reading the field inside the announcement still gives the old value, hence "will:0" before
    // "did:1".
    auto willChange = owner.objectWillChange().subscribe(
        [&] { events.push_back("will:" + std::to_string(owner.count.get())); });
    auto stream =
        owner.count.subscribe([&](const int& value) { events.push_back("did:" + std::to_string(value)); });

    owner.counter.increment();
    owner.counter.increment();

    EXPECT_EQ(events, (std::vector<std::string>{"will:0", "did:1", "will:1", "did:2"}));
    EXPECT_TRUE(owner.count == 2);
}

TEST(Published, AnnouncesBeforeStoreAndEmitsAfter) {
    Model model;
    std::vector<std::string> events;
    auto willChange = model.objectWillChange().subscribe(
        [&] { events.push_back("will:" + std::to_string(model.count.get())); });
    auto stream = model.count.subscribe([&](const int& value) {
        events.push_back("did:" + std::to_string(value) + "/" + std::to_string(model.count.get()));
    });

    model.count = 1;
    model.count.set(1);  // an equal value still announces and emits
    // `names` announces through the same model but `stream` listens to `count` only, so this adds
    // a "will:1" with no "did" after it.
    model.names.mutate([](auto& names) { names.push_back("a"); });

    EXPECT_EQ(events, (std::vector<std::string>{"will:0", "did:1/1", "will:1", "did:1/1", "will:1"}));
    EXPECT_EQ(model.names.get(), std::vector<std::string>{"a"});
    EXPECT_TRUE(model.count == 1);
}

// Setting 1 makes the first subscriber set 2, and then 3. Each nested value is stored at once, but
// its delivery waits until the current one has reached everybody. If it were delivered on the
// spot, the second subscriber would see 3, 2, 1.
TEST(Published, NestedAssignmentIsDeliveredInOrderAndNotLost) {
    Model model;
    int announcements = 0;
    std::vector<int> first;
    std::vector<int> second;
    auto willChange = model.objectWillChange().subscribe([&] { ++announcements; });
    auto a = model.count.subscribe([&](const int& value) {
        first.push_back(value);
        if (value < 3)
            model.count = value + 1;
        // The nested assignment has already stored.
        EXPECT_EQ(model.count.get(), value < 3 ? value + 1 : value);
    });
    auto b = model.count.subscribe([&](const int& value) { second.push_back(value); });

    model.count = 1;

    EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(second, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(model.count.get(), 3);
    EXPECT_EQ(announcements, 3);
}

TEST(Published, SubscriptionsChangeSafelyDuringDelivery) {
    Model model;
    std::vector<std::string> events;
    std::optional<Subscription> self;
    Subscription other;
    Subscription late;
    // The callback goes on using its captures after self.reset(), so the callable has to stay
    // alive until it returns. A subscriber added during a delivery does not get the value being
    // delivered: `late` sees 2 but not 1.
    self = model.count.subscribe([&](const int& value) {
        events.push_back("self:" + std::to_string(value));
        self.reset();    // destroys the token of the running callback
        other.cancel();  // removes a subscriber whose turn has not come
        late = model.count.subscribe([&](const int& v) { events.push_back("late:" + std::to_string(v)); });
    });
    other = model.count.subscribe([&](const int&) { events.push_back("other"); });

    model.count = 1;
    model.count = 2;

    EXPECT_EQ(events, (std::vector<std::string>{"self:1", "late:2"}));
}

TEST(Published, TokensOutliveTheirOwner) {
    Subscription willChange;
    Subscription stream;
    {
        Model model;
        willChange = model.objectWillChange().subscribe([] {});
        stream = model.count.subscribe([](const int&) {});
    }
    // The token still counts as active although its field is gone; only cancelling changes that.
    // Cancelling or overwriting it must then not touch the destroyed model.
    EXPECT_TRUE(stream.isActive());
    stream.cancel();
    willChange = Subscription();
    EXPECT_FALSE(stream.isActive());
}

TEST(Published, OwnerDestroyedByItsOwnObserver) {
    auto model = std::make_unique<Model>();
    std::vector<int> seen;
    // This runs inside the assignment to model->count below, so the field is destroyed while its
    // own set is still on the stack. The second subscriber would have added -5.
    auto first = model->count.subscribe([&](const int& value) {
        seen.push_back(value);
        model.reset();
    });
    auto second = model->count.subscribe([&](const int& value) { seen.push_back(-value); });

    model->count = 5;

    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(seen, std::vector<int>{5});  // nothing more is delivered for a destroyed field
}

// A published field is main-loop state: in debug builds a change from another thread stops the program at
// once, while the same change on the owner's own thread (whichever thread made it) goes through.
TEST(PublishedDeathTest, AChangeOffTheOwnersThreadStops) {
#ifdef NDEBUG
    GTEST_SKIP() << "checked in debug builds only";
#else
    // This style runs the test afresh in a child process instead of continuing in a fork, which
    // matters because the statements below start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Model model;
    EXPECT_DEATH(std::thread([&] { model.count = 1; }).join(), "an observable object used off its thread");
    EXPECT_DEATH(std::thread([&] { model.names.mutate([](auto& names) { names.push_back("a"); }); }).join(),
                 "off its thread");
    std::thread([] {
        Model own;
        own.count = 2;
        EXPECT_EQ(own.count.get(), 2);
    }).join();
    model.count = 3;
    EXPECT_EQ(model.count.get(), 3);
#endif
}

}  // namespace
}  // namespace tarvello
