// How monitors become choosable displays: ids, names and the mirroring rules, on plain values.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "linux/MonitorIdentity.h"

namespace tarvello {
namespace {

// The frame doubles as the work area, and every other fact keeps its default, so
// drivesSeveralOutputs has to be set separately. Tests that look only at ids and names leave the
// frame out.
MonitorFacts monitor(std::string manufacturer, std::string model, std::string connector,
                     DisplayRect frame = {}) {
    MonitorFacts facts;
    facts.manufacturer = std::move(manufacturer);
    facts.model = std::move(model);
    facts.connector = std::move(connector);
    facts.frame = frame;
    facts.workArea = frame;
    return facts;
}

TEST(MonitorIdentity, IdIsAStableVersion5UuidThatDiffersPerConnectorAndField) {
    const std::string id = monitorUuid("Dell", "U2720Q", "DP-1");
    // Stored choices depend on this value: it must never change between builds (checked against an
    // independent version 5 implementation).
    EXPECT_EQ(id, "76FBB84F-83BA-5261-8C9A-579747611369");
    // The third group must open with 5, the UUID version, and the fourth with 8, 9, A or B, the
    // variant bits. In the value above these are 5261 and 8C9A. Lower-case digits would fail as
    // well.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;

    // Two identical monitors on different connectors, and fields that only join up the same way, differ.
    const std::set<std::string> ids = {
        id,
        monitorUuid("Dell", "U2720Q", "DP-2"),
        monitorUuid("Dell", "U2720Q", ""),
        monitorUuid("", "Dell U2720Q", "DP-1"),
        monitorUuid("Dell|U2720Q", "", "DP-1"),
        monitorUuid("Dell", "U2720Q|DP", "1"),
    };
    // The set drops duplicates, so a size of 6 means that no two of these inputs share an id.
    EXPECT_EQ(ids.size(), 6u);
}

TEST(MonitorIdentity, NameFallsBackToTheConnectorThenThePosition) {
    struct Case {
        MonitorFacts facts;
        std::size_t position;
        std::string name;
    };
    // A full name needs both manufacturer and model: with either one missing the connector is
    // used, even if the other is known. The position counts only when the connector is empty too,
    // and is printed as given, so 3 becomes "Display 3".
    const std::vector<Case> cases = {
        {monitor("Dell", "U2720Q", "DP-1"), 1, "Dell U2720Q"},
        {monitor("", "U2720Q", "DP-1"), 2, "DP-1"},
        {monitor("Dell", "", "HDMI-1"), 1, "HDMI-1"},
        {monitor("Dell", "", ""), 3, "Display 3"},
        {monitor("", "", ""), 1, "Display 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(monitorName(c.facts, c.position), c.name) << c.facts.manufacturer << "|" << c.facts.model;
}

TEST(MonitorIdentity, DisplaysSkipMonitorsWithoutIdentityAndMarkMirrors) {
    const DisplayRect left{0, 0, 1920, 1080};
    const DisplayRect right{1920, 0, 1920, 1080};
    // The expected names and mirrored flags run parallel to the displays that come out, not to the
    // monitors that go in; the last case has three monitors but two entries.
    struct Case {
        const char* name;
        std::vector<MonitorFacts> monitors;
        std::vector<std::string> names;
        std::vector<bool> mirrored;
    };
    // Works on its own copy. The flag alone must mark a display as mirrored, even when no second
    // monitor shares its area.
    auto drivingSeveral = [](MonitorFacts facts) {
        facts.drivesSeveralOutputs = true;
        return facts;
    };
    // In the last case the left-out monitor A shares the left area with B, so B must still come
    // out as mirrored. Areas therefore have to be compared across all monitors, not only among
    // those that become displays.
    const std::vector<Case> cases = {
        {"one monitor", {monitor("A", "One", "DP-1", left)}, {"A One"}, {false}},
        {"side by side",
         {monitor("A", "One", "DP-1", left), monitor("B", "Two", "DP-2", right)},
         {"A One", "B Two"},
         {false, false}},
        {"same area: both mirror",
         {monitor("A", "One", "DP-1", left), monitor("B", "Two", "DP-2", left)},
         {"A One", "B Two"},
         {true, true}},
        {"same size elsewhere is no mirror",
         {monitor("A", "One", "DP-1", left), monitor("A", "One", "DP-2", right)},
         {"A One", "A One"},
         {false, false}},
        {"several outputs on one monitor",
         {drivingSeveral(monitor("A", "One", "DP-1", left))},
         {"A One"},
         {true}},
        {"a monitor without model and connector is left out but still mirrors",
         {monitor("A", "", "", left), monitor("B", "Two", "DP-2", left),
          monitor("C", "Three", "DP-3", right)},
         {"B Two", "C Three"},
         {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto displays = connectedDisplaysOf(c.monitors);
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // vectors by the number of displays returned.
        ASSERT_EQ(displays.size(), c.names.size());
        for (std::size_t i = 0; i < displays.size(); ++i) {
            EXPECT_EQ(displays[i].name, c.names[i]);
            EXPECT_EQ(displays[i].mirrored, c.mirrored[i]) << displays[i].name;
        }
    }
    // Ids and areas come through unchanged.
    const auto displays = connectedDisplaysOf({monitor("A", "One", "DP-1", right)});
    EXPECT_EQ(displays[0].id, monitorUuid("A", "One", "DP-1"));
    // The right-hand frame starts at x 1920, so a frame lost on the way and left at its default
    // would not match.
    EXPECT_EQ(displays[0].frame, right);
}

}  // namespace
}  // namespace tarvello
