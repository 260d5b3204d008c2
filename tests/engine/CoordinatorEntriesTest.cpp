/*
 * Checks that an observer of the state's coordinator calls receives one text for each outermost
 * call, with its arguments spelled out, and receives nothing more once its observation is
 * cancelled.
 */
#include <gtest/gtest.h>

#include "../engine/AppStateHarness.h"
#include "EngineInternals.h"

namespace tarvello::testing {
namespace {

TEST(CoordinatorEntries, AnObserverHearsTheOutermostOperationsUntilItLetsGo) {
    AppStateHarness h;
    auto state = h.start(pairedContent());
    std::vector<std::string> entries;
    auto observation =
        inside(*state).observeCoordinatorEntries([&](const std::string& call) { entries.push_back(call); });

    // The change of screen stops playback; the selection then stops it again inside itself, unheard.
    state->startPlaylist("p1", true);
    state->nextItem();
    EXPECT_EQ(entries, (std::vector<std::string>{"stopPlayback(true, true)",
                                                 "selectItem(0, nil, nil, false, false, true)",
                                                 "nextItem(false, false, false)"}));

    observation.cancel();
    // The index goes from 1 back to 0, so this call did take effect although the list stays at
    // three entries.
    state->previousItem(false);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(state->selectedIndex.get(), 0);
}

}  // namespace
}  // namespace tarvello::testing
