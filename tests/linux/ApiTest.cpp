/*
 * Drives API through the real CurlHttp against a FakeService, with a PumpedMainLoop run by the
 * test itself. A call's completion arrives while the loop is pumped, so the tests start a call,
 * run the loop until a result is stored, and then look at the result, the requests the service
 * saw, the log line or the NetworkMonitor. The fixture serves the tests of replies, faults and
 * redirects; the large reply and the unreachable service build their own setup, because they need
 * other dependencies.
 */
#include "service/API.h"

#include <gtest/gtest.h>

#include <ctime>

#include "base/Log.h"
#include "fixtures/FakeService.h"
#include "fixtures/PumpedMainLoop.h"
#include "linux/CurlHttp.h"
#include "sim/MemorySettings.h"
#include "sim/ScriptedNetworkPath.h"

namespace tarvello {
namespace {

using testing::FakeFault;
using testing::FakeService;
using testing::PumpedMainLoop;

class ApiAgainstFakeService : public ::testing::Test {
  protected:
    ApiAgainstFakeService() {
        Info info;
        // These two values come back in the checks as the headers X-Bundle-Id and X-Build-Number.
        info.bundleIdentifier = "app.tarvello";
        info.dictionary = {{"CFBundleVersion", "7"}};
        api = std::make_unique<API>(ApiDependencies{loop, http, http, settings, info,
                                                    EndpointConfiguration{service.apiBaseUrl(), "", false},
                                                    "https://app.example.test/", SystemFacts{}, &monitor});
        loop.runUntil([&] { return monitor.connection.get() != NetworkMonitor::ConnectionType::offline; });
    }

    // Turns a call with a completion into a plain return value. R appears in no parameter, so
    // callers must name it; `start` gets the completion and hands back the call's handle, kept in
    // `call` while the loop runs.
    template <class R, class Start>
    ApiResult<R> wait(Start start) {
        std::optional<ApiResult<R>> result;
        auto call = start([&](ApiResult<R> r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20));
        // A missing completion becomes an ordinary transport error, so callers do not read an
        // empty optional. The check above is an EXPECT because ASSERT_TRUE needs a function that
        // returns void.
        if (!result)
            return ApiError{ApiError::Kind::transport, 0, "no completion"};
        return std::move(*result);
    }

    ApiResult<SyncDataResult> syncData() {
        return wait<SyncDataResult>([&](auto done) { return api->syncData(std::move(done)); });
    }

    // Members are built from top to bottom and destroyed in reverse: the loop comes first and api
    // last, because api is built from the others.
    PumpedMainLoop loop;
    FakeService service;
    CurlHttp http{loop, CurlHttpOptions{}};
    MemorySettings settings;
    ScriptedNetworkPath path{loop};
    NetworkMonitor monitor{path};
    std::unique_ptr<API> api;
};

TEST_F(ApiAgainstFakeService, EveryCallDecodesTheServiceReplies) {
    ConsoleCapture capture;
    auto data = syncData();
    ASSERT_TRUE(data.ok()) << data.error().description();
    // The two times lie 36000 seconds apart, ten hours; one reply text has a fraction of a second
    // and the other has none, and both must decode.
    EXPECT_DOUBLE_EQ(data.value().playlists.at(0).updatedAt.unixTime(), 1714557600.0);   // with milliseconds
    EXPECT_DOUBLE_EQ(data.value().playlists.at(0).startDate->unixTime(), 1714521600.0);  // without
    SyncItemParameters itemParameters{{"playlist-1"}};
    auto items =
        wait<SyncItemResults>([&](auto done) { return api->syncItems(itemParameters, std::move(done)); });
    ASSERT_TRUE(items.ok()) << items.error().description();
    EXPECT_EQ(items.value().items.size(), 1u);
    SyncMediaParameters mediaParameters{{"media-1"}, {}};
    auto media =
        wait<SyncMediaResults>([&](auto done) { return api->syncMedia(mediaParameters, std::move(done)); });
    ASSERT_TRUE(media.ok()) << media.error().description();
    EXPECT_EQ(media.value().media.at(0).size, "1024");
    auto activation = wait<ActivationCheckResult>(
        [&](auto done) { return api->activationCheck(ActivationCheckParameters{}, std::move(done)); });
    ASSERT_TRUE(activation.ok());
    EXPECT_TRUE(activation.value().activated);
    auto finished = wait<SyncFinishedResult>([&](auto done) {
        // Three different values, so that the body check below shows which field each one went to.
        return api->syncFinished(SyncFinishedParameters{"1", "2", "3"}, std::move(done));
    });
    EXPECT_TRUE(finished.ok());
    EXPECT_TRUE(capture.contains("\"API GET: /sync/: 200\""));
    EXPECT_TRUE(capture.contains("\"API POST: /sync/finished: 200\""));

    auto requests = service.requests();
    // Requests stand in the order of the calls, from 0 for syncData to 4 for syncFinished; a count
    // of exactly 5 rules out repeats.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].body.empty());
    // Bodies are compared as exact text, so key order and spacing count too. The test itself set
    // just the ids, not the two supports flags.
    EXPECT_EQ(requests[1].body, R"({"ids":["playlist-1"],"supportsMixes":true,"supportsSplits":true})");
    EXPECT_EQ(requests[4].body, R"({"freeDiskSpace":"1","mediaDiskSpace":"2","totalDiskSpace":"3"})");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("X-Device-Id"), api->deviceId());
        EXPECT_EQ(request.header("X-Bundle-Id"), "app.tarvello");
        EXPECT_EQ(request.header("X-Build-Number"), "7");
        EXPECT_EQ(request.header("Referer"), "https://app.example.test/");
    }
    EXPECT_EQ(monitor.connectionStatus.get(), NetworkMonitor::ConnectionStatus::connected);
}

TEST_F(ApiAgainstFakeService, FaultsGiveTheirErrorAndFlags) {
    using K = ApiError::Kind;
    struct Case {
        FakeFault fault;
        K kind;
        int status;
    };
    // The status in the error is the HTTP one even when the failure lies in the content: a 200
    // with malformed JSON gives kind decoding and status 200.
    for (const auto& c :
         {Case{FakeFault::forbidden, K::status, 403}, Case{FakeFault::serverError, K::status, 500},
          Case{FakeFault::wrongContentType, K::contentType, 200},
          Case{FakeFault::missingContentType, K::contentType, 200},
          Case{FakeFault::emptyNoContent, K::emptyBody, 204},
          Case{FakeFault::malformedJson, K::decoding, 200},
          Case{FakeFault::missingRequiredKey, K::decoding, 200}, Case{FakeFault::badEnum, K::decoding, 200},
          Case{FakeFault::badDate, K::decoding, 200}}) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        service.setFault("/sync/", c.fault);
        // A fresh capture for each case: several share status 200, so a line from an earlier case
        // could otherwise pass for this one.
        ConsoleCapture capture;
        auto result = syncData();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.kind) << result.error().description();
        EXPECT_EQ(result.error().status, c.status);
        EXPECT_TRUE(capture.contains("\"API GET: /sync/: " + std::to_string(c.status) + "\""));
        // The service did answer, so it counts as reachable, yet the failed call sets the status
        // to down; with no answer at all it is disconnected, as the last test shows.
        EXPECT_TRUE(monitor.tarvelloReachable());
        EXPECT_EQ(monitor.connectionStatus.get(), NetworkMonitor::ConnectionStatus::down);
    }
    // A fault stays set until it is replaced or cleared; the next good call brings the monitor
    // back to connected.
    service.setFault("/sync/", std::nullopt);
    EXPECT_TRUE(syncData().ok());
    EXPECT_EQ(monitor.connectionStatus.get(), NetworkMonitor::ConnectionStatus::connected);
}

TEST_F(ApiAgainstFakeService, RevokedScreenGets403AndScriptedRepliesComeOnce) {
    service.revoke();
    auto revoked = syncData();
    ASSERT_FALSE(revoked.ok());
    EXPECT_EQ(revoked.error().status, 403);
    service.pair();
    // Valid JSON that still fails to decode as SyncDataResult. It serves one request, and the call
    // after it gets the usual reply.
    service.scriptNext("/sync/", {200, "application/json", R"({"account":{}})", 0, {}});
    EXPECT_EQ(syncData().error().kind, ApiError::Kind::decoding);
    EXPECT_TRUE(syncData().ok());
}

// The device headers are the screen's credential: a call answered with a redirect elsewhere fails with that
// status and sends nothing there.
TEST_F(ApiAgainstFakeService, ARedirectIsAFailedCallThatGoesNowhere) {
    // The redirect's target is a second service, whose request count of 0 at the end proves that
    // the redirect was not followed.
    FakeService elsewhere;
    service.scriptNext("/sync/",
                       {302, std::nullopt, "", 0, {{"Location", elsewhere.apiBaseUrl() + "/sync/"}}});
    ConsoleCapture capture;
    auto redirected = syncData();
    ASSERT_FALSE(redirected.ok());
    EXPECT_EQ(redirected.error().kind, ApiError::Kind::status);
    EXPECT_EQ(redirected.error().status, 302);
    EXPECT_TRUE(capture.contains("\"API GET: /sync/: 302\""));
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

// A reply of tens of megabytes takes a second or more to parse and decode: not on the main loop.
TEST(ApiReplies, ALargeReplyIsDecodedOffTheMainLoop) {
    PumpedMainLoop loop;
    FakeService service;
    CurlHttp http(loop, CurlHttpOptions{});
    MemorySettings settings;
    ScriptedNetworkPath path(loop);
    NetworkMonitor monitor(path);
    // Declared before api so that the pool outlives it. The fixture passes no pool.
    WorkerPool decoding(1);
    API api(ApiDependencies{loop, http, http, settings, Info{},
                            EndpointConfiguration{service.apiBaseUrl(), "", false},
                            "https://app.example.test/", SystemFacts{}, &monitor, &decoding});
    std::string reply = R"({"externalMedia": [], "media": [)";
    for (int i = 0; i < 90000; ++i) {
        const std::string id = "media-" + std::to_string(i);
        reply += std::string(i ? "," : "") + R"({"id": ")" + id +
                 R"(", "name": "A picture with a long enough name", "fileId": "file-)" + id +
                 R"(", "fileType": "png", "mediaType": "image", "size": "123456", "thumbnailCount": 1,)" +
                 R"( "thumbnailUrl": "https://cdn.example.test/thumbnails/)" + id +
                 R"(.png", "mediaUrl": "https://cdn.example.test/media/)" + id + R"(.png"})";
    }
    reply += "]}";
    // 20 << 20 is 20971520 bytes, about 233 for each of the 90000 entries; a much shorter reply
    // could decode too fast for the time limit below to notice.
    ASSERT_GT(reply.size(), 20u << 20);
    service.scriptNext("/sync/media", {200, "application/json", reply, 0, {}});

    // The main loop's own processor time from the call to its completion, whatever else runs at once.
    auto mainThreadSeconds = [] {
        timespec now{};
        // Counts just the calling thread, which here is the one running the loop; time spent
        // asleep or in the worker does not add to it.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    std::optional<ApiResult<SyncMediaResults>> result;
    const double before = mainThreadSeconds();
    auto call = api.syncMedia(SyncMediaParameters{{"media-0"}, {}},
                              [&](ApiResult<SyncMediaResults> r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 120));
    const double spent = mainThreadSeconds() - before;
    ASSERT_TRUE(result->ok()) << result->error().description();
    EXPECT_EQ(result->value().media.size(), 90000u);
    EXPECT_LT(spent, 0.2) << "the main loop parsed or decoded the reply itself";
}

TEST(ApiTransport, UnreachableServiceIsDisconnected) {
    PumpedMainLoop loop;
    CurlHttp http(loop, CurlHttpOptions{});
    MemorySettings settings;
    ScriptedNetworkPath path(loop);
    NetworkMonitor monitor(path);
    // Port 1 of the local machine, where normally nothing listens, so the connection is refused
    // without any traffic leaving it.
    API api(ApiDependencies{loop, http, http, settings, Info{},
                            EndpointConfiguration{"http://127.0.0.1:1/api", "", false},
                            "https://app.example.test/", SystemFacts{}, &monitor});
    std::optional<ApiResult<SyncDataResult>> result;
    auto call = api.syncData([&](ApiResult<SyncDataResult> r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error().kind, ApiError::Kind::transport);
    EXPECT_FALSE(monitor.tarvelloReachable());
    EXPECT_EQ(monitor.connectionStatus.get(), NetworkMonitor::ConnectionStatus::disconnected);
}

}  // namespace
}  // namespace tarvello
