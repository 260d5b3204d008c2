#include "base/CancelToken.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

// Each way a token can end: its watches read cancelled afterwards and its clean-up has run exactly once.
TEST(CancelToken, EveryWayOfEndingRunsTheCleanUpOnceAndTellsTheWatches) {
    struct Case {
        std::string name;
        std::function<void(std::optional<CancelToken>&)> end;
    };
    const Case cases[] = {
        {"cancel, then destroy",
         [](auto& token) {
             token->cancel();
             token.reset();
         }},
        {"cancel twice",
         [](auto& token) {
             token->cancel();
             token->cancel();
         }},
        {"destroy", [](auto& token) { token.reset(); }},
        {"assign another over it", [](auto& token) { *token = CancelToken::alive(); }},
        {"assign an empty one over it", [](auto& token) { *token = CancelToken(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int cleanUps = 0;
        std::optional<CancelToken> token(CancelToken([&] { ++cleanUps; }));
        CancelWatch watch = token->watch();
        EXPECT_FALSE(watch.cancelled());
        c.end(token);
        EXPECT_TRUE(watch.cancelled());
        EXPECT_EQ(cleanUps, 1);
        token.reset();
        EXPECT_EQ(cleanUps, 1);
    }
}

TEST(CancelToken, MovingKeepsTheWorkGoingUnderItsNewHolder) {
    int cleanUps = 0;
    CancelToken first([&] { ++cleanUps; });
    CancelWatch watch = first.watch();
    CancelToken second = std::move(first);
    first.cancel();  // the moved-from token holds nothing
    EXPECT_FALSE(watch.cancelled());
    EXPECT_TRUE(second.isActive());
    EXPECT_EQ(cleanUps, 0);
    second.cancel();
    EXPECT_TRUE(watch.cancelled());
    EXPECT_FALSE(second.isActive());
    EXPECT_EQ(cleanUps, 1);
    EXPECT_TRUE(CancelWatch().cancelled());
}

// Finished one-shot work is no longer active, but its watches still see a live token.
TEST(CancelToken, FinishedWorkIsInactiveButNotCancelled) {
    auto state = std::make_shared<CancelState>();
    CancelToken token(state);
    state->finished = true;
    EXPECT_FALSE(token.isActive());
    EXPECT_FALSE(token.watch().cancelled());
}

// A clean-up may end its own token (the owner goes away from inside it) or another one.
TEST(CancelToken, CleanUpMayDestroyItsOwnTokenOrEndAnother) {
    auto holder = std::make_unique<CancelToken>();
    int otherCleanUps = 0;
    CancelToken other([&] { ++otherCleanUps; });
    *holder = CancelToken([&] {
        holder.reset();
        other.cancel();
    });
    holder->cancel();
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(otherCleanUps, 1);
}

}  // namespace
}  // namespace tarvello
