// Holding the X server's blanking on servers with and without each extension, DPMS on or off, through
// controls that keep the server's settings and tell what was asked of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/gtk/X11ScreenBlanking.h"

namespace tarvello {
namespace {

// The simulated server's settings, with a log of the changes asked for. It lives outside the
// controls so that a test can still read it once the blanking object is gone. The defaults are a
// server with both features and DPMS on; an empty `dpms` means the server has no DPMS.
struct ServerBlanking {
    bool canSuspend = true;
    std::optional<bool> dpms = true;
    bool saverSuspended = false;
    std::vector<std::string> asked;
};

// Keeps only a reference, so the ServerBlanking must outlive it. Changes are applied and logged,
// while queries leave no trace in the log.
class RecordingControls final : public XBlankingControls {
  public:
    explicit RecordingControls(ServerBlanking& server) : server_(server) {}
    bool canSuspendScreenSaver() override { return server_.canSuspend; }
    void suspendScreenSaver(bool suspend) override {
        server_.saverSuspended = suspend;
        server_.asked.push_back(suspend ? "suspend saver" : "resume saver");
    }
    std::optional<bool> dpmsEnabled() override { return server_.dpms; }
    void enableDpms(bool enable) override {
        server_.dpms = enable;
        server_.asked.push_back(enable ? "DPMS on" : "DPMS off");
    }
    void flush() override {}

  private:
    ServerBlanking& server_;
};

// One kind of server, what hold() must return there, and the exact requests expected on hold and
// on release.
struct BlankingCase {
    const char* name;
    bool canSuspend;
    std::optional<bool> dpms;
    bool held;
    std::vector<std::string> onHold;
    std::vector<std::string> onRelease;
};

// With both features and DPMS on, hold suspends the saver and then turns DPMS off, and release
// undoes this in the opposite order. Where DPMS was off already it must not be touched, or release
// would turn on something the user had off. With nothing to change, hold reports false.
TEST(X11ScreenBlanking, HoldsWhatTheServerHasAndGivesBackExactlyWhatItChangedInReverse) {
    using Asked = std::vector<std::string>;
    const std::vector<BlankingCase> cases = {
        {"both, DPMS on", true, true, true, {"suspend saver", "DPMS off"}, {"DPMS on", "resume saver"}},
        {"both, DPMS off already", true, false, true, {"suspend saver"}, {"resume saver"}},
        {"screen saver only", true, std::nullopt, true, {"suspend saver"}, {"resume saver"}},
        {"DPMS only, on", false, true, true, {"DPMS off"}, {"DPMS on"}},
        {"DPMS only, off already", false, false, false, {}, {}},
        {"neither", false, std::nullopt, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerBlanking server{
            .canSuspend = c.canSuspend, .dpms = c.dpms, .saverSuspended = false, .asked = {}};
        X11ScreenBlanking blanking(std::make_unique<RecordingControls>(server));
        EXPECT_EQ(blanking.hold(), c.held);
        EXPECT_EQ(server.asked, c.onHold);
        // Emptied so that the next comparison sees the requests of release alone.
        server.asked.clear();
        blanking.release();
        EXPECT_EQ(server.asked, c.onRelease);
        EXPECT_EQ(server.dpms, c.dpms) << "DPMS not as it was";
        EXPECT_FALSE(server.saverSuspended);
        server.asked.clear();
        blanking.release();  // one too many: nothing
        EXPECT_EQ(server.asked, Asked{});
    }
}

// Only the outermost hold and its matching release may reach the server. The inner block ends the
// object's life while it is held, so its destructor has to give the settings back.
TEST(X11ScreenBlanking, NestedHoldsGiveBackAtTheLastReleaseOrWhenItGoes) {
    ServerBlanking server;
    {
        X11ScreenBlanking blanking(std::make_unique<RecordingControls>(server));
        ASSERT_TRUE(blanking.hold());
        ASSERT_TRUE(blanking.hold());
        blanking.release();
        EXPECT_EQ(server.dpms, false) << "given back while still held once";
        EXPECT_TRUE(server.saverSuspended);
        blanking.release();
        EXPECT_EQ(server.dpms, true);
        EXPECT_FALSE(server.saverSuspended);

        // Held again when it goes, as at the program's end.
        ASSERT_TRUE(blanking.hold());
    }
    EXPECT_EQ(server.dpms, true);
    EXPECT_FALSE(server.saverSuspended);
    // Two rounds of four requests: the first from the nested pair, whose inner hold and release
    // add nothing, the second from the last hold and the destructor.
    const std::vector<std::string> expected = {"suspend saver", "DPMS off", "DPMS on", "resume saver",
                                               "suspend saver", "DPMS off", "DPMS on", "resume saver"};
    EXPECT_EQ(server.asked, expected);
}

// A null display stands for no X server. The release after the refused hold must do nothing.
TEST(X11ScreenBlanking, WithoutAnXServerEveryHoldIsRefused) {
    X11ScreenBlanking blanking(xlibBlankingControls(nullptr));
    EXPECT_FALSE(blanking.hold());
    blanking.release();
}

}  // namespace
}  // namespace tarvello
