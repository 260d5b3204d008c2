#include <functional>

#include "SyncHarness.h"

namespace tarvello::testing {
namespace {

// A paired screen: enrollment answers at once, the heartbeat's first sync starts at 2 s, fetches the logo and
// one media file. The call to `slowPath` (or the download "logo" or "media") takes 5 s, and then fails with
// HTTP 500 when `slowCallFails`.
void pairedWithSlowCall(SyncHarness& h, const std::string& slowPath, bool slowCallFails = false) {
    auto script = [&](const std::string& path, const nlohmann::json& body) {
        if (path == slowPath && slowCallFails)
            h.replyStatus(path, 500, 5);
        else
            h.http.scriptJson(apiBase + path, body.dump(), path == slowPath ? 5 : 0);
    };
    nlohmann::json data = syncData();
    data["account"]["logoVersion"] = 1;
    data["account"]["logoUrl"] = "https://cdn.test/logo";
    script("/activation/check", activationReply(true, std::nullopt));
    script("/sync/check", statusReply(6, false, "p1"));
    script("/sync/", data);
    script("/sync/items", {{"items", {item("i1", "p1", 1, "m1")}}});
    script("/sync/media", {{"media", {mediaRecord("m1")}}, {"externalMedia", nlohmann::json::array()}});
    script("/sync/mediaStatus", nlohmann::json::object());
    script("/sync/finished", nlohmann::json::object());
    script("/sync/failed", nlohmann::json::object());
    h.serveFile("https://cdn.test/logo", "logo", slowPath == "logo" ? 5 : 0);
    h.serveMediaFiles(nlohmann::json::array({mediaRecord("m1")}), slowPath == "media" ? 5 : 0);
    h.start(pairedScreen(4));
}

// The application state goes away while enrollment, a status report or a sync is waiting for the service (or
// is spawned and not yet started). What comes back later must end the flow without touching the state; the
// sanitized build catches any read of it.
TEST(StateLifetime, FlowsEndQuietlyWhenTheStateIsGone) {
    struct Case {
        const char* name;
        std::function<void(SyncHarness&)> bringToWait;
    };
    auto syncWaitingFor = [](const std::string& slowPath, bool fails = false) {
        return [slowPath, fails](SyncHarness& h) {
            pairedWithSlowCall(h, slowPath, fails);
            h.loop.advance(3);
            ASSERT_TRUE(h.service().sync.isSyncing.get());
        };
    };
    const Case cases[] = {
        {"poll waiting for its reply",
         [](SyncHarness& h) {
             h.http.scriptJson(apiBase + "/activation/check", activationReply(true).dump(), 5);
             h.start();
             h.loop.advance(3);
             ASSERT_EQ(h.count("/activation/check"), 1u);
         }},
        {"poll spawned, not yet started",
         [](SyncHarness& h) {
             h.reply("/activation/check", activationReply(true));
             h.start();
             h.service().activation.start(*h.state);
         }},
        {"status report waiting for its reply",
         [](SyncHarness& h) {
             pairedWithSlowCall(h, "/sync/check");
             h.loop.advance(33);
             ASSERT_EQ(h.count("/sync/check"), 1u);
         }},
        {"sync spawned, not yet started",
         [](SyncHarness& h) {
             pairedWithSlowCall(h, "");
             h.service().updates.start(*h.state);
         }},
        {"sync waiting for an account image", syncWaitingFor("logo")},
        {"sync waiting for the sync data", syncWaitingFor("/sync/")},
        {"sync waiting for the items", syncWaitingFor("/sync/items")},
        {"sync waiting for items that then fail", syncWaitingFor("/sync/items", true)},
        {"sync waiting for the media records", syncWaitingFor("/sync/media")},
        {"sync waiting for a media file", syncWaitingFor("media")},
        {"sync waiting for its end report", syncWaitingFor("/sync/finished")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncHarness h;
        c.bringToWait(h);
        if (::testing::Test::HasFatalFailure())
            return;
        h.state.reset();
        std::size_t sent = h.http.requests().size();
        h.loop.advance(120);
        EXPECT_EQ(h.http.requests().size(), sent);  // nothing more is asked of the service
        EXPECT_FALSE(h.service().sync.isSyncing.get());
    }
}

}  // namespace
}  // namespace tarvello::testing
