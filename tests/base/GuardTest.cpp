#include "base/Guard.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

// An owner that hands out callbacks the way views and services do: they outlive it in a queue.
struct Owner {
    std::vector<std::string> calls;
    std::optional<Lifetime> lifetime{std::in_place};  // optional only so that a test can end it alone

    std::function<void(const std::string&)> recorder() {
        return guarded(*lifetime, [this](const std::string& what) { calls.push_back(what); });
    }
};

// Every way an owner's life can end: a callback handed out before then does nothing afterwards, and one
// that must answer gives the default or the value given for a late call.
TEST(Guard, ALateCallDoesNothingHoweverTheOwnerEnded) {
    struct Case {
        std::string name;
        std::function<void(std::optional<Owner>&)> end;
    };
    const Case cases[] = {
        {"owner destroyed", [](auto& owner) { owner.reset(); }},
        {"ended by its destructor's first step", [](auto& owner) { owner->lifetime->end(); }},
        {"lifetime gone", [](auto& owner) { owner->lifetime.reset(); }},
    };
    for (const Case& c : cases) {
        std::optional<Owner> owner{std::in_place};
        auto record = owner->recorder();
        auto answer = guarded(*owner->lifetime, [](int x) { return x * 2; });
        auto answerOr = guarded(
            *owner->lifetime, [](int x) { return std::to_string(x); }, std::string("gone"));
        record("before");
        EXPECT_EQ(answer(4), 8) << c.name;
        EXPECT_EQ(answerOr(4), "4") << c.name;
        const std::vector<std::string> seen = owner->calls;

        c.end(owner);
        record("after");  // would write into a destroyed owner
        EXPECT_EQ(answer(4), 0) << c.name;
        EXPECT_EQ(answerOr(4), "gone") << c.name;
        EXPECT_EQ(seen, std::vector<std::string>{"before"}) << c.name;
        if (owner) {
            EXPECT_EQ(owner->calls, seen) << c.name;
        }
    }
}

// A shared owner is handed to the callable and kept alive for the whole call, even when the call drops the
// last other reference; afterwards the callback does nothing.
TEST(Guard, ASharedOwnerIsHandedInAndKeptForTheCall) {
    struct Player {
        int settled = 0;
    };
    auto player = std::make_shared<Player>();
    std::weak_ptr<Player> observer = player;
    int afterDrop = -1;
    auto settle = guarded(std::weak_ptr<Player>(player), [&](Player& self, int times) {
        player.reset();  // the owner's last outside reference goes during the call
        self.settled += times;
        afterDrop = self.settled;
        return true;
    });
    EXPECT_TRUE(settle(2));
    EXPECT_EQ(afterDrop, 2);
    EXPECT_TRUE(observer.expired());
    EXPECT_FALSE(settle(3));
    EXPECT_EQ(afterDrop, 2);
}

// A callable with state of its own keeps it from call to call inside the guard.
TEST(Guard, KeepsTheCallablesOwnStateBetweenCalls) {
    Lifetime lifetime;
    std::vector<bool> firsts;
    std::function<void()> report = guarded(
        lifetime, [&firsts, first = true]() mutable { firsts.push_back(std::exchange(first, false)); });
    report();
    report();
    EXPECT_EQ(firsts, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tarvello
