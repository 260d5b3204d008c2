/*
 * Exercises PlaybackSurfaceTransitionCoordinator, a value that holds two content slots and a
 * phase, and decides which slot is on top while content is shown at once, dissolved or cut. Most
 * cases are table rows made of Steps, closures that apply one operation and return its result as
 * text; run applies them in order and compares the last result and the whole state with expected
 * strings. Identities such as "b:2" tie the steps together, and the generation handed out by
 * beginDissolve must come back in finishDissolve. No clock or view takes part: readiness and the
 * end of a dissolve are plain calls. The last tests check the slots and the phase on their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "presentation/PlaybackSurfaceTransitionCoordinator.h"

namespace tarvello {
namespace {

using Coordinator = PlaybackSurfaceTransitionCoordinator;

// The identity joins both arguments with a colon, so content("b", 2) is addressed as "b:2" in
// later steps. The same id with another version is therefore different content.
PlaybackSurfaceContent content(const std::string& id, std::int64_t version) {
    return PlaybackSurfaceContent{.id = id, .version = version};
}

// An empty slot becomes "-", which cannot be confused with an identity because those contain a
// colon.
std::string slotText(const std::optional<PlaybackSurfaceContent>& slot) {
    return slot ? slot->identity() : "-";
}

// The whole value in one line, so that a table row states everything an owner draws from.
std::string stateText(const Coordinator& c) {
    // The stream keeps its default formatting, so opacities of one and zero print as 1 and 0 and
    // the ready flag prints as 0 or 1. Setting boolalpha or a fixed precision here would break
    // every expected string.
    std::ostringstream out;
    out << "phase=" << c.phase.description() << " gen=" << c.generation
        << " active=" << c.slots.activeSurfaceIndex << " slots=[" << slotText(c.slots.firstSurface) << "|"
        << slotText(c.slots.secondSurface) << "]"
        << " target=" << c.slots.dissolveTarget.value_or("-")
        << " overlay=" << (c.overlaySurfaceIndex ? std::to_string(*c.overlaySurfaceIndex) : "-")
        << " opacity=" << c.firstOpacity << "/" << c.secondOpacity << " ready=" << c.incomingSurfaceReady;
    return out.str();
}

// Retired is the content that leaves the surface through the interruption, promoted the content
// that takes the top because a running dissolve was completed early. Interrupting a wait retires
// the incoming content and promotes nothing; interrupting a dissolve from a:1 to b:2 gives
// "retired=a:1 promoted=b:2".
std::string interruptionText(const PlaybackSurfaceTransitionInterruption& i) {
    return "retired=" + slotText(i.retiredSurface) + " promoted=" + slotText(i.promotedSurface);
}

// One operation on the coordinator; returns its result as text.
using Step = std::function<std::string(Coordinator&)>;

Step show(const std::string& id, std::int64_t v) {
    // The capture by value copies the string behind the reference. The step runs long after the
    // temporary argument in the table row is gone, so capturing by reference would leave it
    // dangling; the other builders with arguments do the same.
    return [=](Coordinator& c) { return interruptionText(c.showImmediately(content(id, v))); };
}
// The ready flag stands for content that can be drawn at once. With true a row may go straight to
// begin; with false it needs markReady first, or begin is refused.
Step incoming(const std::string& id, std::int64_t v, bool ready) {
    return [=](Coordinator& c) { return interruptionText(c.prepareIncoming(content(id, v), ready)); };
}
// Unlike incoming, this takes no ready flag: the cut waits until complete is called with its
// identity, and it sets no dissolve target.
Step cut(const std::string& id, std::int64_t v) {
    return [=](Coordinator& c) { return interruptionText(c.prepareCut(content(id, v))); };
}
Step interrupt() {
    return [](Coordinator& c) { return interruptionText(c.interrupt()); };
}
std::string yes(bool value) {
    return value ? "true" : "false";
}
Step markReady(const std::string& identity) {
    return [=](Coordinator& c) { return yes(c.markIncomingReady(identity)); };
}
// Returns the new generation as text, or "none" when refused. After show and incoming the
// generation is 4, so a successful begin gives "gen=5", the number the finish steps in the table
// pass back.
Step begin(const std::string& identity) {
    return [=](Coordinator& c) {
        std::optional<std::int64_t> g = c.beginDissolve(identity);
        return g ? "gen=" + std::to_string(*g) : std::string("none");
    };
}
// Both the identity and the generation must match the running dissolve; this is how a late
// completion from an earlier dissolve is told from the current one. Pending content, if given,
// goes into the slot that the outgoing picture leaves.
Step finish(const std::string& identity, std::int64_t generation,
            std::optional<PlaybackSurfaceContent> pending = std::nullopt) {
    return [=](Coordinator& c) { return yes(c.finishDissolve(identity, generation, pending)); };
}
// Despite the name completeCut, rows use it in all the phases: it also ends a wait for a dissolve,
// a running dissolve, and an idle state with content staged underneath. What counts is that the
// identity is the one in the inactive slot.
Step complete(const std::string& identity) {
    return [=](Coordinator& c) { return yes(c.completeCut(identity)); };
}
Step stage(const std::string& id, std::int64_t v) {
    return [=](Coordinator& c) { return yes(c.stageUnderneath(content(id, v))); };
}
// The operation's result is not examined, so a fixed word fills the result column and the row is
// judged by its state.
Step install(const std::string& id, std::int64_t v) {
    return [=](Coordinator& c) {
        c.installIfEmpty(content(id, v));
        return std::string("done");
    };
}
// Puts other content into the inactive slot behind the coordinator's back.
Step replaceInactive(const std::string& id, std::int64_t v) {
    // Only the slot changes; phase, generation and dissolve target still speak of the earlier
    // content. That mismatch is what a row needs to show that an interrupt compares identities
    // before it reports something as retired.
    return [=](Coordinator& c) {
        c.slots.inactiveSurface() = content(id, v);
        return std::string("done");
    };
}

// Empties the inactive slot while the phase stays as it was. Used during a dissolve, it leaves
// nothing to promote, so the following interrupt must keep the old picture on top.
Step takeInactive() {
    return [](Coordinator& c) { return slotText(c.slots.takeInactiveSurface(std::nullopt)); };
}

// A row gives the steps, the text returned by the last of them and the state after all of them.
// Results of earlier steps are not compared, so a row whose early step was refused is noticed
// through its final state.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string lastResult;
    std::string state;
};

void run(const Case& c) {
    // The trace adds the row's name to each failure message; without it a failure would only point
    // at the shared lines below.
    SCOPED_TRACE(c.name);
    Coordinator coordinator = Coordinator::initial();
    std::string result;
    // Each step overwrites the result, so only the last one's text is left for the comparison.
    for (const Step& step : c.steps)
        result = step(coordinator);
    EXPECT_EQ(result, c.lastResult);
    EXPECT_EQ(stateText(coordinator), c.state);
}

// Index 0 is active and its opacity is 1 even though both slots are empty, so the first content to
// arrive there is visible without any change of opacity.
TEST(PlaybackSurfaceTransitionCoordinator, InitialValue) {
    EXPECT_EQ(stateText(Coordinator::initial()),
              "phase=idle gen=0 active=0 slots=[-|-] target=- overlay=- opacity=1/0 ready=0");
}

// Entering and leaving each phase. Every row starts from an empty coordinator; "show a" puts a:1 on screen
// (generation 2: the interrupt and the show each count).
TEST(PlaybackSurfaceTransitionCoordinator, PhaseTable) {
    // To follow the numbers, take show a, incoming b, begin, finish. Show gives generation 2.
    // Incoming interrupts (3) and prepares (4): b:2 fills slot 1, and overlay=0 keeps a:1 on top
    // at opacity 1/1. Begin makes it 5 and sets the opacities to their end values 0/1 at once.
    // Finish makes slot 1 active, empties slot 0 and leaves the generation at 5. An interrupt or
    // completeCut adds one, while staging and installing add none. When both slots are filled,
    // overlay names the active slot, so new content waits below the old picture.
    const Case cases[] = {
        // idle
        {"show on an empty surface",
         {show("a", 1)},
         "retired=- promoted=-",
         "phase=idle gen=2 active=0 slots=[a:1|-] target=- overlay=- opacity=1/0 ready=0"},
        {"interrupt while idle resets and counts",
         {show("a", 1), interrupt()},
         "retired=- promoted=-",
         "phase=idle gen=3 active=0 slots=[a:1|-] target=- overlay=- opacity=1/0 ready=0"},
        {"idle -> awaitingReadiness",
         {show("a", 1), incoming("b", 2, false)},
         "retired=- promoted=-",
         "phase=awaitingReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=1/1 "
         "ready=0"},
        {"idle -> awaitingReadiness, ready at once",
         {show("a", 1), incoming("b", 2, true)},
         "retired=- promoted=-",
         "phase=awaitingReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=1/1 "
         "ready=1"},
        {"idle -> awaitingCutReadiness",
         {show("a", 1), cut("b", 2)},
         "retired=- promoted=-",
         "phase=awaitingCutReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=- overlay=0 opacity=1/1 "
         "ready=0"},

        // awaitingReadiness
        {"mark ready",
         {show("a", 1), incoming("b", 2, false), markReady("b:2")},
         "true",
         "phase=awaitingReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=1/1 "
         "ready=1"},
        {"mark ready of another identity",
         {show("a", 1), incoming("b", 2, false), markReady("a:1")},
         "false",
         "phase=awaitingReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=1/1 "
         "ready=0"},
        {"begin before ready is refused",
         {show("a", 1), incoming("b", 2, false), begin("b:2")},
         "none",
         "phase=awaitingReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=1/1 "
         "ready=0"},
        {"awaitingReadiness -> dissolving",
         {show("a", 1), incoming("b", 2, false), markReady("b:2"), begin("b:2")},
         "gen=5",
         "phase=dissolving(\"b:2\") gen=5 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=0/1 ready=1"},
        {"begin of another identity is refused",
         {show("a", 1), incoming("b", 2, true), begin("c:3")},
         "none",
         "phase=awaitingReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=1/1 "
         "ready=1"},
        {"awaitingReadiness -> idle by interrupt",
         {show("a", 1), incoming("b", 2, false), interrupt()},
         "retired=b:2 promoted=-",
         "phase=idle gen=5 active=0 slots=[a:1|-] target=- overlay=- opacity=1/0 ready=0"},
        {"interrupt retires nothing when the slot holds another identity",
         {show("a", 1), incoming("b", 2, false), replaceInactive("x", 9), interrupt()},
         "retired=- promoted=-",
         "phase=idle gen=5 active=0 slots=[a:1|-] target=- overlay=- opacity=1/0 ready=0"},
        {"awaitingReadiness -> idle by completeCut",
         {show("a", 1), incoming("b", 2, false), complete("b:2")},
         "true",
         "phase=idle gen=5 active=1 slots=[-|b:2] target=- overlay=- opacity=0/1 ready=0"},
        {"awaitingReadiness -> idle by show",
         {show("a", 1), incoming("b", 2, false), show("c", 3)},
         "retired=b:2 promoted=-",
         "phase=idle gen=6 active=0 slots=[c:3|-] target=- overlay=- opacity=1/0 ready=0"},
        {"another prepareIncoming replaces the incoming",
         {show("a", 1), incoming("b", 2, true), incoming("c", 3, false)},
         "retired=b:2 promoted=-",
         "phase=awaitingReadiness(\"c:3\") gen=6 active=0 slots=[a:1|c:3] target=c:3 overlay=0 opacity=1/1 "
         "ready=0"},
        {"awaitingReadiness -> awaitingCutReadiness",
         {show("a", 1), incoming("b", 2, true), cut("c", 3)},
         "retired=b:2 promoted=-",
         "phase=awaitingCutReadiness(\"c:3\") gen=6 active=0 slots=[a:1|c:3] target=- overlay=0 opacity=1/1 "
         "ready=0"},

        // awaitingCutReadiness
        {"awaitingCutReadiness -> idle by completeCut",
         {show("a", 1), cut("b", 2), complete("b:2")},
         "true",
         "phase=idle gen=5 active=1 slots=[-|b:2] target=- overlay=- opacity=0/1 ready=0"},
        {"completeCut of an identity not waiting changes nothing",
         {show("a", 1), cut("b", 2), complete("a:1")},
         "false",
         "phase=awaitingCutReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=- overlay=0 opacity=1/1 "
         "ready=0"},
        {"a cut is never marked ready for a dissolve",
         {show("a", 1), cut("b", 2), markReady("b:2")},
         "false",
         "phase=awaitingCutReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=- overlay=0 opacity=1/1 "
         "ready=0"},
        {"awaitingCutReadiness -> idle by interrupt",
         {show("a", 1), cut("b", 2), interrupt()},
         "retired=b:2 promoted=-",
         "phase=idle gen=5 active=0 slots=[a:1|-] target=- overlay=- opacity=1/0 ready=0"},
        {"awaitingCutReadiness -> idle by show",
         {show("a", 1), cut("b", 2), show("c", 3)},
         "retired=b:2 promoted=-",
         "phase=idle gen=6 active=0 slots=[c:3|-] target=- overlay=- opacity=1/0 ready=0"},
        {"awaitingCutReadiness -> awaitingReadiness",
         {show("a", 1), cut("b", 2), incoming("c", 3, false)},
         "retired=b:2 promoted=-",
         "phase=awaitingReadiness(\"c:3\") gen=6 active=0 slots=[a:1|c:3] target=c:3 overlay=0 opacity=1/1 "
         "ready=0"},
        {"another prepareCut replaces the incoming",
         {show("a", 1), cut("b", 2), cut("c", 3)},
         "retired=b:2 promoted=-",
         "phase=awaitingCutReadiness(\"c:3\") gen=6 active=0 slots=[a:1|c:3] target=- overlay=0 opacity=1/1 "
         "ready=0"},

        // dissolving
        {"dissolving -> idle by finish",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), finish("b:2", 5)},
         "true",
         "phase=idle gen=5 active=1 slots=[-|b:2] target=- overlay=- opacity=0/1 ready=0"},
        {"finish succeeds once",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), finish("b:2", 5), finish("b:2", 5)},
         "false",
         "phase=idle gen=5 active=1 slots=[-|b:2] target=- overlay=- opacity=0/1 ready=0"},
        {"finish with an old generation is ignored",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), finish("b:2", 4)},
         "false",
         "phase=dissolving(\"b:2\") gen=5 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=0/1 ready=1"},
        {"finish stages the pending content underneath",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), finish("b:2", 5, content("c", 3))},
         "true",
         "phase=idle gen=5 active=1 slots=[c:3|b:2] target=- overlay=1 opacity=1/1 ready=0"},
        {"dissolving -> idle by interrupt completes the dissolve",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), interrupt()},
         "retired=a:1 promoted=b:2",
         "phase=idle gen=6 active=1 slots=[-|b:2] target=- overlay=- opacity=0/1 ready=0"},
        {"a late finish after show is ignored",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), show("c", 3), finish("b:2", 5)},
         "false",
         "phase=idle gen=7 active=1 slots=[-|c:3] target=- overlay=- opacity=0/1 ready=0"},
        {"show during a dissolve completes it first",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), show("c", 3)},
         "retired=a:1 promoted=b:2",
         "phase=idle gen=7 active=1 slots=[-|c:3] target=- overlay=- opacity=0/1 ready=0"},
        {"a second dissolve completes the first at once",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), incoming("c", 3, false)},
         "retired=a:1 promoted=b:2",
         "phase=awaitingReadiness(\"c:3\") gen=7 active=1 slots=[c:3|b:2] target=c:3 overlay=1 opacity=1/1 "
         "ready=0"},
        {"dissolving -> idle by completeCut",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), complete("b:2")},
         "true",
         "phase=idle gen=6 active=1 slots=[-|b:2] target=- overlay=- opacity=0/1 ready=0"},
        {"a cut during a dissolve completes the dissolve, then waits",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), cut("c", 3)},
         "retired=a:1 promoted=b:2",
         "phase=awaitingCutReadiness(\"c:3\") gen=7 active=1 slots=[c:3|b:2] target=- overlay=1 opacity=1/1 "
         "ready=0"},

        // The outgoing picture is retired only when the incoming one takes its place: pausing the player of
        // what stays on screen would freeze it.
        {"interrupting a dissolve whose incoming content is gone keeps the picture",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), takeInactive(), interrupt()},
         "retired=- promoted=-",
         "phase=idle gen=6 active=0 slots=[a:1|-] target=- overlay=- opacity=1/0 ready=0"},

        // staging underneath and the hard cut
        {"stage under an idle picture",
         {show("a", 1), stage("c", 3)},
         "true",
         "phase=idle gen=2 active=0 slots=[a:1|c:3] target=- overlay=0 opacity=1/1 ready=0"},
        {"hard cut to the staged content",
         {show("a", 1), stage("c", 3), complete("c:3")},
         "true",
         "phase=idle gen=3 active=1 slots=[-|c:3] target=- overlay=- opacity=0/1 ready=0"},
        {"stage refused while a dissolve is prepared",
         {show("a", 1), incoming("b", 2, false), stage("c", 3)},
         "false",
         "phase=awaitingReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=1/1 "
         "ready=0"},
        {"stage refused while a cut waits",
         {show("a", 1), cut("b", 2), stage("c", 3)},
         "false",
         "phase=awaitingCutReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=- overlay=0 opacity=1/1 "
         "ready=0"},
        {"stage refused while dissolving",
         {show("a", 1), incoming("b", 2, true), begin("b:2"), stage("c", 3)},
         "false",
         "phase=dissolving(\"b:2\") gen=5 active=0 slots=[a:1|b:2] target=b:2 overlay=0 opacity=0/1 ready=1"},
        {"prepareCut replaces the staged content",
         {show("a", 1), stage("c", 3), cut("b", 2)},
         "retired=- promoted=-",
         "phase=awaitingCutReadiness(\"b:2\") gen=4 active=0 slots=[a:1|b:2] target=- overlay=0 opacity=1/1 "
         "ready=0"},

        // active slot 1
        {"show with active index 1 fills slot 1",
         {show("a", 1), cut("b", 2), complete("b:2"), show("c", 3)},
         "retired=- promoted=-",
         "phase=idle gen=7 active=1 slots=[-|c:3] target=- overlay=- opacity=0/1 ready=0"},
        {"prepareIncoming with active index 1 uses slot 0",
         {show("a", 1), cut("b", 2), complete("b:2"), incoming("c", 3, true)},
         "retired=- promoted=-",
         "phase=awaitingReadiness(\"c:3\") gen=7 active=1 slots=[c:3|b:2] target=c:3 overlay=1 opacity=1/1 "
         "ready=1"},

        // installIfEmpty touches only the slots
        {"install into an empty surface",
         {install("a", 1)},
         "done",
         "phase=idle gen=0 active=0 slots=[a:1|-] target=- overlay=- opacity=1/0 ready=0"},
        {"install into a filled surface changes nothing",
         {install("a", 1), install("b", 2)},
         "done",
         "phase=idle gen=0 active=0 slots=[a:1|-] target=- overlay=- opacity=1/0 ready=0"},
        {"install with only the inactive slot filled changes nothing",
         {show("a", 1), cut("b", 2), complete("b:2"), install("c", 3)},
         "done",
         "phase=idle gen=5 active=1 slots=[-|b:2] target=- overlay=- opacity=0/1 ready=0"},
    };
    // The checks inside run do not abort, so one failing row still lets the remaining rows report.
    for (const Case& c : cases)
        run(c);
}

// A refusal must have no side effect, since an owner may call these operations late or twice. The
// starting point is a dissolve that is prepared but not ready, which gives each of the five calls
// a reason to fail.
TEST(PlaybackSurfaceTransitionCoordinator, RefusedOperationsLeaveTheValueUnchanged) {
    Coordinator c = Coordinator::initial();
    c.showImmediately(content("a", 1));
    c.prepareIncoming(content("b", 2), false);
    // A full copy taken before the refused calls; the coordinator is a plain value, so later
    // changes to c do not reach it.
    const Coordinator before = c;
    // The identity is right but readiness is missing.
    EXPECT_FALSE(c.beginDissolve("b:2"));
    // Identity and generation are both right, yet no dissolve has begun. The pending content must
    // not be staged either.
    EXPECT_FALSE(c.finishDissolve("b:2", c.generation, content("x", 1)));
    // a:1 is the picture on screen, not the one waiting below, so there is nothing to cut to.
    EXPECT_FALSE(c.completeCut("a:1"));
    // The inactive slot belongs to b:2 while the dissolve waits; staging here would overwrite the
    // incoming content.
    EXPECT_FALSE(c.stageUnderneath(content("x", 1)));
    EXPECT_FALSE(c.markIncomingReady("a:1"));
    // The text gives a readable difference on failure, while the comparison after it uses the
    // type's own equality and is not limited to what stateText prints.
    EXPECT_EQ(stateText(c), stateText(before));
    EXPECT_EQ(c, before);
}

// Content counts as presented when the viewer can see it, not merely when it occupies a slot. The
// steps follow b:2 from waiting for a cut, through waiting for a dissolve, to the dissolve itself.
TEST(PlaybackSurfaceTransitionCoordinator, IsPresenting) {
    Coordinator c = Coordinator::initial();
    EXPECT_FALSE(c.isPresenting("none:0"));
    c.showImmediately(content("a", 1));
    EXPECT_TRUE(c.isPresenting("a:1"));

    // Now b:2 sits in the second slot, but a:1 covers it until the cut is completed.
    c.prepareCut(content("b", 2));
    EXPECT_TRUE(c.isPresenting("a:1"));
    EXPECT_FALSE(c.isPresenting("b:2"));

    // Replaces the waiting cut by a dissolve to the same content. Being ready does not make it
    // presented; only the start of the dissolve does.
    c.prepareIncoming(content("b", 2), true);
    EXPECT_FALSE(c.isPresenting("b:2"));
    // Fatal on failure, because the two checks after it only make sense while a dissolve runs,
    // when the outgoing and the incoming picture are both visible.
    ASSERT_TRUE(c.beginDissolve("b:2"));
    EXPECT_TRUE(c.isPresenting("a:1"));
    EXPECT_TRUE(c.isPresenting("b:2"));
}

// Works on the slots without a coordinator, so no phase or generation guards the calls. The active
// index starts at 0, which makes a:1 the active and b:2 the inactive content; each block below
// builds on the state the previous one left.
TEST(PlaybackSurfaceSlots, SlotOperations) {
    PlaybackSurfaceSlots slots{.firstSurface = content("a", 1), .secondSurface = content("b", 2)};

    // promote leaves the former active content for the caller to empty.
    EXPECT_FALSE(slots.promote("a:1"));
    // Setting the target first shows that a successful promote also clears it. The refused call
    // above failed because a:1 was already active rather than in the inactive slot.
    slots.dissolveTarget = "b:2";
    EXPECT_TRUE(slots.promote("b:2"));
    EXPECT_EQ(slots.activeSurfaceIndex, 1);
    EXPECT_FALSE(slots.dissolveTarget);
    EXPECT_EQ(slotText(slots.firstSurface), "a:1");

    // promoteDissolveTarget needs the target and the inactive slot to agree, and empties the old slot.
    EXPECT_FALSE(slots.promoteDissolveTarget("a:1"));
    // The inactive slot does hold a:1 now, but the target names other content, so the promotion is
    // refused. The call before it failed for lack of any target.
    slots.dissolveTarget = "x:1";
    EXPECT_FALSE(slots.promoteDissolveTarget("a:1"));
    slots.dissolveTarget = "a:1";
    // The promoted content is returned. The active index goes back to 0 and b:2, the former active
    // content, is dropped from the second slot, which plain promote would have left in place.
    EXPECT_EQ(slotText(slots.promoteDissolveTarget("a:1")), "a:1");
    EXPECT_EQ(slots.activeSurfaceIndex, 0);
    EXPECT_FALSE(slots.secondSurface);
    EXPECT_FALSE(slots.dissolveTarget);

    // takeInactiveSurface with an identity only takes that content; without one it takes whatever is there.
    slots.secondSurface = content("c", 3);
    // A mismatch returns nothing and leaves the slot filled, so a caller asking for content that
    // has since been replaced cannot remove its successor.
    EXPECT_FALSE(slots.takeInactiveSurface(std::string("x:1")));
    EXPECT_EQ(slotText(slots.secondSurface), "c:3");
    EXPECT_EQ(slotText(slots.takeInactiveSurface(std::string("c:3"))), "c:3");
    EXPECT_FALSE(slots.secondSurface);
    // The same request a second time finds the slot empty and returns nothing.
    EXPECT_FALSE(slots.takeInactiveSurface(std::string("c:3")));
    slots.secondSurface = content("d", 4);
    EXPECT_EQ(slotText(slots.takeInactiveSurface(std::nullopt)), "d:4");
    EXPECT_FALSE(slots.takeInactiveSurface(std::nullopt));
}

// Both contents share the identity "a:1", and the image URL, which is not part of it, shows which
// one was returned. The order of the arguments decides, so callers must pass the preferred content
// first.
TEST(PlaybackSurfaceSlots, SurfaceWithIdentityPrefersTheFirst) {
    PlaybackSurfaceContent first = content("a", 1);
    first.imageURL = "first";
    PlaybackSurfaceContent second = content("a", 1);
    second.imageURL = "second";
    EXPECT_EQ(PlaybackSurfaceSlots::surfaceWithIdentity("a:1", first, second)->imageURL, "first");
    // An empty first argument is skipped and the search goes on to the second.
    EXPECT_EQ(PlaybackSurfaceSlots::surfaceWithIdentity("a:1", std::nullopt, second)->imageURL, "second");
    EXPECT_FALSE(PlaybackSurfaceSlots::surfaceWithIdentity("b:1", first, second));
}

// The phase table compares these texts literally, including the quotes around the identity, so a
// change of wording here would also fail its rows.
TEST(PlaybackSurfaceTransitionPhase, Description) {
    EXPECT_EQ(PlaybackSurfaceTransitionPhase::idle().description(), "idle");
    EXPECT_EQ(PlaybackSurfaceTransitionPhase::awaitingReadiness("a:1").description(),
              "awaitingReadiness(\"a:1\")");
    EXPECT_EQ(PlaybackSurfaceTransitionPhase::awaitingCutReadiness("a:1").description(),
              "awaitingCutReadiness(\"a:1\")");
    EXPECT_EQ(PlaybackSurfaceTransitionPhase::dissolving("a:1").description(), "dissolving(\"a:1\")");
    // Two phases are equal only if kind and identity both agree. Here the kind is the same and
    // just the version differs, 1 against 2.
    EXPECT_NE(PlaybackSurfaceTransitionPhase::dissolving("a:1"),
              PlaybackSurfaceTransitionPhase::dissolving("a:2"));
    // The opposite case: the same identity in two different kinds of phase.
    EXPECT_NE(PlaybackSurfaceTransitionPhase::dissolving("a:1"),
              PlaybackSurfaceTransitionPhase::awaitingReadiness("a:1"));
}

}  // namespace
}  // namespace tarvello
