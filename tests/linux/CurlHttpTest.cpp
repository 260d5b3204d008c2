/*
 * Runs the curl-based HTTP client against a local fake service, on a main loop that the test pumps
 * itself. A test starts a transfer, pumps the loop until the completion callback has stored a
 * result, then compares that result with the file written or with the requests the service
 * recorded. The call handle must be kept during the wait, because letting it go aborts the
 * transfer. Limits and timeouts are set low where a test has to reach them, and the cancellation
 * tests check instead that the callback stays silent.
 */
#include "linux/CurlHttp.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fixtures/FakeService.h"
#include "fixtures/PumpedMainLoop.h"
#include "fixtures/TestCertificates.h"

namespace tarvello {
namespace {

using testing::FakeFault;
using testing::FakeService;
using testing::PumpedMainLoop;

// Reads in binary so that bytes compare exactly. A missing file gives an empty string, the same as
// an empty file, so a test that cares about the difference has to check for existence separately.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CurlHttpTest : public ::testing::Test {
  protected:
    // Blocks by pumping the loop for at most 20 seconds. Without a reply the test is marked as
    // failed and a default response is returned, so the caller's checks still run. The handle is
    // declared after the result and therefore destroyed before it, so no late callback can write
    // to a variable that is gone.
    HttpResponse sendAndWait(HttpRequest request) {
        std::optional<HttpResponse> result;
        auto call =
            http.send(std::move(request), [&](HttpResponse response) { result = std::move(response); });
        EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(HttpResponse{});
    }

    // The client is declared last because it works on the loop: it is destroyed first, while the
    // loop and the service still exist.
    PumpedMainLoop loop;
    FakeService service;
    CurlHttp http{loop, CurlHttpOptions{}};
};

TEST_F(CurlHttpTest, PostsJsonAndDeliversTheReplyOnTheMainLoop) {
    // The test's own thread pumps the loop, so a callback delivered on the main loop has to report
    // this id and not that of a worker.
    auto mainThread = std::this_thread::get_id();
    std::optional<HttpResponse> result;
    std::thread::id completionThread;
    auto call = http.send({"POST",
                           service.apiBaseUrl() + "/sync/check",
                           {{"Content-Type", "application/json"}, {"X-Device-Id", "abc"}},
                           R"({"status":"home"})"},
                          [&](HttpResponse response) {
                              completionThread = std::this_thread::get_id();
                              result = std::move(response);
                          });
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(completionThread, mainThread);
    EXPECT_EQ(result->failure, HttpFailure::none);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(findHeader(result->headers, "content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(nlohmann::json::parse(result->body)["version"], 1);
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/sync/check");
    EXPECT_EQ(requests[0].body, R"({"status":"home"})");
    EXPECT_EQ(requests[0].header("X-Device-Id"), "abc");
    // The service sees only what was really sent, so this also rules out headers added by the
    // client on its own.
    EXPECT_FALSE(requests[0].header("Cookie").has_value());
}

TEST_F(CurlHttpTest, GetWithoutBodyAndStatusesArePassedThrough) {
    auto reply = sendAndWait({"GET", service.apiBaseUrl() + "/sync/", {}, std::nullopt});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(service.requests().at(0).body.empty());

    service.setFault("/sync/check", FakeFault::forbidden);
    reply = sendAndWait({"POST", service.apiBaseUrl() + "/sync/check", {}, "{}"});
    // A refusal by the server is still a complete HTTP reply: failure stays none and the status
    // carries the 403. Callers have to look at both.
    EXPECT_EQ(reply.failure, HttpFailure::none);
    EXPECT_EQ(reply.status, 403);
}

TEST_F(CurlHttpTest, TransportFailuresHaveNoStatus) {
    // Nothing is expected to listen on port 1, so the connection is refused before any HTTP is
    // spoken and there is no status to report.
    auto refused = sendAndWait({"GET", "http://127.0.0.1:1/api/sync/", {}, std::nullopt});
    EXPECT_EQ(refused.failure, HttpFailure::transport);
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.errorMessage.empty());

    auto notHttp = sendAndWait({"GET", "ftp://127.0.0.1/file", {}, std::nullopt});
    // Only the fact of a failure is fixed for a foreign scheme, not its kind.
    EXPECT_NE(notHttp.failure, HttpFailure::none);
    EXPECT_EQ(notHttp.status, 0);
}

// A request's headers carry the screen's credential: a redirect is its reply, and no other host sees them.
TEST_F(CurlHttpTest, RequestsFollowNoRedirect) {
    FakeService elsewhere;
    // A 307 asks for the same method and body to be sent again, so a client that followed it would
    // have repeated the POST, device header included, at the other service.
    auto reply = sendAndWait({"POST",
                              service.origin() + "/redirect?to=" + elsewhere.apiBaseUrl() + "/sync/check",
                              {{"X-Device-Id", "abc"}},
                              "{}"});
    EXPECT_EQ(reply.failure, HttpFailure::none);
    EXPECT_EQ(reply.status, 307);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

// Downloads follow redirects with their one header, to http from http (media hosts may serve plain http)
// but never from https down to http, and never to another scheme.
TEST_F(CurlHttpTest, DownloadsFollowRedirectsButNeverLeaveTls) {
    auto directory = testing::makeTestDirectory("download-redirects");
    // The client is a parameter because the same steps run with the plain client and with the one
    // set up for TLS. The destination is chosen per call, so the results do not overwrite each
    // other.
    auto download = [&](Http& client, const std::string& url, const std::filesystem::path& destination) {
        std::optional<DownloadResponse> result;
        auto call = client.download({url, {{"Referer", "https://x/"}}, destination}, nullptr,
                                    [&](DownloadResponse response) { result = std::move(response); });
        EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(DownloadResponse{});
    };
    FakeService plain;
    auto hop =
        download(http, service.origin() + "/redirect?to=" + plain.origin() + "/files/a", directory / "hop");
    EXPECT_EQ(hop.status, 200) << hop.errorMessage;
    // The URL gives no size, and the service then serves 1024 bytes.
    EXPECT_EQ(readFile(directory / "hop"), FakeService::fileContent(1024));
    EXPECT_EQ(service.requests().back().header("Referer"), "https://x/");
    ASSERT_EQ(plain.requestCount(), 1u);
    EXPECT_EQ(plain.requests().back().header("Referer"), "https://x/") << "the header goes on every hop";

    const auto root = testing::makeRootCertificate("Redirect Root", testing::KeyKind::ec);
    const auto leaf = testing::makeLeafCertificate({"127.0.0.1"}, root);
    FakeService secure(testing::TlsIdentity{leaf.certificatePem(), leaf.keyPem()});
    CurlHttpOptions options;
    options.trustedRootsPem = root.certificatePem();
    CurlHttp tls(loop, options);
    auto downgraded = download(tls, secure.origin() + "/redirect?to=" + plain.origin() + "/files/b",
                               directory / "downgraded");
    EXPECT_NE(downgraded.failure, HttpFailure::none);
    // One request did arrive over TLS, which shows that the download got as far as the redirect.
    EXPECT_EQ(secure.requestCount(), 1u);
    // Still the one request from the first download, since the count is not reset in between.
    EXPECT_EQ(plain.requestCount(), 1u) << "nothing went on over http";

    auto toFile = download(http, service.origin() + "/redirect?to=file:///etc/passwd", directory / "file");
    EXPECT_NE(toFile.failure, HttpFailure::none);
    // Had the redirect been followed, the local account file would have been copied here. A
    // destination that was not created reads as empty and passes too.
    EXPECT_EQ(readFile(directory / "file").find("root:"), std::string::npos);
}

// A reply is held in memory: past 32 MiB it fails as too large, whether or not it announced its length.
TEST_F(CurlHttpTest, RepliesPastTheirCapFailAsTooLarge) {
    // 32 * 1048576 = 33554432, the number the error message has to contain.
    constexpr std::size_t cap = 32u << 20;
    for (const char* mode : {"", "&mode=chunked"}) {
        SCOPED_TRACE(mode);
        // One byte above the cap is the smallest reply that must fail.
        auto over = sendAndWait({"GET",
                                 service.origin() + "/files/over?size=" + std::to_string(cap + 1) + mode,
                                 {},
                                 std::nullopt});
        EXPECT_EQ(over.failure, HttpFailure::tooLarge) << over.errorMessage;
        EXPECT_EQ(over.errorMessage, "reply body larger than 33554432 bytes");
        // The part received before the cap was passed is not handed out.
        EXPECT_TRUE(over.body.empty());
        // The cap itself is allowed: a body of exactly 33554432 bytes arrives whole.
        auto at = sendAndWait(
            {"GET", service.origin() + "/files/at?size=" + std::to_string(cap) + mode, {}, std::nullopt});
        EXPECT_EQ(at.failure, HttpFailure::none) << at.errorMessage;
        EXPECT_EQ(at.body.size(), cap);
    }
}

// A host that keeps sending cannot fill the disk: a download ends once it passes its limit, or the client's
// own without one, whether or not the host announced its length.
TEST_F(CurlHttpTest, DownloadsPastTheirLimitFailAsTooLarge) {
    auto directory = testing::makeTestDirectory("download-limits");
    CurlHttpOptions options;
    // Applies to requests that bring no limit of their own.
    options.maxDownloadBytes = 3000;
    CurlHttp limited(loop, options);
    // An empty limit leaves the client's 3000 bytes in force. All eight downloads, four in each
    // mode, write to the same path, so each has to begin its file anew.
    auto download = [&](const std::string& url, std::optional<std::int64_t> maxBytes) {
        std::optional<DownloadResponse> result;
        auto call = limited.download({url, {}, directory / "file", maxBytes}, nullptr,
                                     [&](DownloadResponse response) { result = std::move(response); });
        EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(DownloadResponse{});
    };
    for (const char* mode : {"", "&mode=chunked"}) {
        SCOPED_TRACE(mode);
        const std::string file = service.origin() + "/files/f?size=";
        auto over = download(file + "200000" + mode, 1000);
        EXPECT_EQ(over.failure, HttpFailure::tooLarge) << over.errorMessage;
        EXPECT_EQ(over.errorMessage, "download larger than 1000 bytes");
        // Although 200000 bytes were on offer, the count reported stays within the limit.
        EXPECT_LE(over.bytes, 1000);
        // The limit is inclusive: exactly 1000 bytes with a limit of 1000 succeed, as do exactly
        // 3000 under the client's own limit below.
        EXPECT_EQ(download(file + "1000" + mode, 1000).failure, HttpFailure::none);
        auto overOwnLimit = download(file + "200000" + mode, std::nullopt);
        EXPECT_EQ(overOwnLimit.failure, HttpFailure::tooLarge) << overOwnLimit.errorMessage;
        EXPECT_EQ(download(file + "3000" + mode, std::nullopt).failure, HttpFailure::none);
    }
}

TEST_F(CurlHttpTest, DownloadsToTheDestinationWithProgress) {
    auto directory = testing::makeTestDirectory("download");
    auto destination = directory / "file.tmp";
    std::vector<DownloadProgress> reports;
    std::optional<DownloadResponse> result;
    // The slow mode spreads the body over time, so that more than one progress report can be
    // expected.
    auto call = http.download(
        {service.origin() + "/files/a.mp4?size=300000&mode=slow", {{"Referer", "https://x/"}}, destination},
        [&](DownloadProgress progress) { reports.push_back(progress); },
        [&](DownloadResponse response) { result = std::move(response); });
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 30));
    EXPECT_EQ(result->failure, HttpFailure::none);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->bytes, 300000);
    EXPECT_EQ(readFile(destination), FakeService::fileContent(300000));
    ASSERT_GE(reports.size(), 2u);
    // Reports may repeat a count but must not go back, as a progress display relies on.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].received, reports[i - 1].received);
    // The last report covers the whole body, so the fraction is 300000 / 300000 = 1.
    EXPECT_EQ(reports.back().received, 300000);
    EXPECT_DOUBLE_EQ(reports.back().fraction(), 1.0);
    // Only "Referer" besides what HTTP itself needs.
    auto request = service.requests().back();
    EXPECT_EQ(request.header("Referer"), "https://x/");
    EXPECT_FALSE(request.header("User-Agent").has_value());
    EXPECT_FALSE(request.header("Cookie").has_value());

    // An empty body leaves an empty file, although no byte ever opened it.
    result.reset();
    auto empty = http.download({service.origin() + "/files/e?size=0", {}, directory / "empty"}, nullptr,
                               [&](DownloadResponse response) { result = std::move(response); });
    // The result was cleared beforehand; with the old one still in place this wait would end at
    // once and check the first download again.
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 30));
    EXPECT_EQ(result->failure, HttpFailure::none);
    // Needed besides the content check, because reading a missing file gives an empty string as
    // well.
    EXPECT_TRUE(std::filesystem::exists(directory / "empty"));
    EXPECT_EQ(readFile(directory / "empty"), "");
}

TEST_F(CurlHttpTest, DownloadFailures) {
    auto directory = testing::makeTestDirectory("download-failures");
    auto run = [&](const std::string& url, std::filesystem::path destination) {
        std::optional<DownloadResponse> result;
        auto call = http.download({url, {}, destination}, nullptr, [&](DownloadResponse r) { result = r; });
        EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(DownloadResponse{});
    };
    // The connection ends before the announced length is reached. That counts as a transport
    // failure, and the byte count tells how much had arrived.
    auto truncated = run(service.origin() + "/files/t?size=200000&mode=truncate", directory / "t");
    EXPECT_EQ(truncated.failure, HttpFailure::transport);
    EXPECT_LT(truncated.bytes, 200000);

    auto missing = run(service.origin() + "/files/m?status=404", directory / "m");
    // An error status is not a failure of the download, so code that uses the file must check the
    // status as well as the failure.
    EXPECT_EQ(missing.failure, HttpFailure::none);
    EXPECT_EQ(missing.status, 404);

    // The parent directory does not exist and the client does not create it. The failure kind sets
    // this local problem apart from one on the network.
    auto unwritable = run(service.origin() + "/files/u?size=10", directory / "no-such-dir" / "u");
    EXPECT_EQ(unwritable.failure, HttpFailure::file);
}

TEST(CurlHttpTimeouts, HangingDownloadEndsByTheIdleTimeout) {
    PumpedMainLoop loop;
    FakeService service;
    CurlHttpOptions options;
    // One second without enough data ends the download, which keeps the test short.
    options.slowDownloadSeconds = 1;
    CurlHttp http(loop, options);
    auto directory = testing::makeTestDirectory("hang");
    std::optional<DownloadResponse> result;
    auto started = loop.uptime();
    auto call = http.download({service.origin() + "/files/h?size=100000&mode=hang", {}, directory / "h"},
                              nullptr, [&](DownloadResponse response) { result = response; });
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 15));
    EXPECT_EQ(result->failure, HttpFailure::timedOut);
    // The lower bound shows that the timeout ended the transfer and not some immediate error; a
    // little under one second leaves room for timer inaccuracy. The upper bound lies below the 15
    // seconds the wait allows.
    EXPECT_GE(loop.uptime() - started, 0.9);
    EXPECT_LT(loop.uptime() - started, 10);
}

// A JSON call ends at its time limit whether the server is silent or trickles its reply byte by byte.
TEST(CurlHttpTimeouts, SlowJsonRepliesEndByTheCallTimeLimit) {
    for (FakeFault fault : {FakeFault::slowReply, FakeFault::trickleReply}) {
        SCOPED_TRACE(static_cast<int>(fault));
        PumpedMainLoop loop;
        FakeService service;
        service.setFault("/sync/", fault);
        // Both delays go far beyond the limit of one second set below. A trickled byte every 0.1
        // seconds would keep resetting a timeout that only watched for silence, so this case needs
        // a limit on the whole call.
        service.setSlowReplySeconds(30);
        service.setTrickleSeconds(0.1);  // the reply takes some 30 s
        CurlHttpOptions options;
        options.callTimeLimitSeconds = 1;
        CurlHttp http(loop, options);
        std::optional<HttpResponse> result;
        auto call = http.send({"GET", service.apiBaseUrl() + "/sync/", {}, std::nullopt},
                              [&](HttpResponse response) { result = response; });
        ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 15));
        EXPECT_EQ(result->failure, HttpFailure::timedOut);
        // A silent server has sent no status line, so the status must be 0. With a trickled reply
        // it may have come through before the limit, so nothing is expected of it.
        if (fault == FakeFault::slowReply) {
            EXPECT_EQ(result->status, 0);
        }
    }
}

// A download that keeps moving, but too slowly to ever finish in reasonable time, is given up.
TEST(CurlHttpTimeouts, DownloadSlowerThanTheLimitIsAborted) {
    PumpedMainLoop loop;
    FakeService service;
    CurlHttpOptions options;
    options.slowDownloadSeconds = 1;  // 640 bytes/s is under the 1 KiB/s limit
    CurlHttp http(loop, options);
    auto directory = testing::makeTestDirectory("trickle");
    std::optional<DownloadResponse> result;
    // At 640 bytes per second the 100000 bytes would take about 156 seconds, far longer than the
    // wait allows.
    auto call = http.download({service.origin() + "/files/s?size=100000&mode=trickle", {}, directory / "s"},
                              nullptr, [&](DownloadResponse response) { result = response; });
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 15));
    EXPECT_EQ(result->failure, HttpFailure::timedOut);
    // Some data did arrive, which sets this case apart from the hanging download: it was ended for
    // being slow, not for being silent.
    EXPECT_GT(result->bytes, 0);
}

// Lowers this process's limit of open descriptors for the guard's lifetime.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // The soft limit may not exceed the hard one, so the smaller is taken: 64 asked for with a
        // hard limit of 4096 gives 64. The hard limit stays as it is, since an unprivileged
        // process could not raise it again.
        lowered.rlim_cur = std::min(soft, saved_.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    // A copy would restore the limit a second time, perhaps while the original guard is still
    // meant to hold it down.
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  private:
    rlimit saved_{};
};

// All downloads start at once, yet they share a few connections, a destination is opened only when its
// bytes arrive and closed with its last byte: many more downloads than the descriptor limit all arrive, even
// when the fast local server lets one round of the client's work complete dozens of them.
TEST(CurlHttpScale, HundredsOfDownloadsAtOnceFitASmallDescriptorLimit) {
    PumpedMainLoop loop;
    FakeService service;
    auto directory = testing::makeTestDirectory("many-downloads");
    // Set before the client is created, so the guard is destroyed after it and the old limit
    // returns only once the client is gone. Descriptors already open stay valid; the limit counts
    // when new ones are opened.
    DescriptorLimit limit(64);
    CurlHttp http(loop, CurlHttpOptions{});
    constexpr int count = 600;
    // The handles are kept until the end, since dropping one would abort its download.
    std::vector<HttpCall> calls;
    std::vector<DownloadResponse> results;
    for (int i = 0; i < count; ++i) {
        calls.push_back(http.download(
            {service.origin() + "/files/" + std::to_string(i) + "?size=2000",
             {},
             directory / std::to_string(i)},
            nullptr, [&](DownloadResponse response) { results.push_back(std::move(response)); }));
    }
    ASSERT_TRUE(loop.runUntil([&] { return results.size() == count; }, 60)) << results.size();
    int arrived = 0;
    // Only the first problem is kept, as one sample is enough to explain a wrong count.
    std::string firstProblem;
    // Results are stored in the order the downloads finish, not the order they started, so they
    // are only counted here. The files, named by index, are checked one by one below.
    for (const auto& result : results) {
        bool ok = result.failure == HttpFailure::none && result.status == 200;
        arrived += ok ? 1 : 0;
        if (!ok && firstProblem.empty())
            firstProblem = std::to_string(result.status) + " " + result.errorMessage;
    }
    EXPECT_EQ(arrived, count) << firstProblem;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(readFile(directory / std::to_string(i)), FakeService::fileContent(2000)) << i;
}

TEST_F(CurlHttpTest, CancellingStopsTheTransferAndItsCallbacks) {
    auto directory = testing::makeTestDirectory("cancel");
    bool called = false;
    {
        auto call = http.download(
            {service.origin() + "/files/c?size=100000&mode=hang", {}, directory / "c"},
            [&](DownloadProgress) {}, [&](DownloadResponse) { called = true; });
        // The hanging mode keeps the transfer open, and 0.3 seconds give it time to start, so the
        // handle is dropped in the middle of a transfer and not after its end.
        loop.runFor(0.3);
    }  // the handle goes away: the transfer is aborted
    // Leaves time for a callback that was already on its way to turn up.
    loop.runFor(0.5);
    EXPECT_FALSE(called);
    // The engine still works afterwards.
    EXPECT_EQ(sendAndWait({"GET", service.apiBaseUrl() + "/sync/", {}, std::nullopt}).status, 200);
}

TEST(CurlHttpLifetime, DestroyingTheClientWithTransfersUnderWayIsSafe) {
    PumpedMainLoop loop;
    FakeService service;
    auto directory = testing::makeTestDirectory("lifetime");
    // Declared outside the client's scope so that the handle outlives the client it came from.
    HttpCall call;
    bool called = false;
    {
        CurlHttp http(loop, CurlHttpOptions{});
        call = http.download({service.origin() + "/files/l?size=100000&mode=hang", {}, directory / "l"},
                             nullptr, [&](DownloadResponse) { called = true; });
        // Gives the transfer time to get under way before the client is destroyed at the end of
        // the block.
        loop.runFor(0.2);
    }
    // Cancelling after the client is gone must not reach into it; the handle has to cope with
    // there being nothing left to stop.
    call.cancel();
    // Work still queued on the loop by the destroyed client would run now, and must neither touch
    // it nor report a completion.
    loop.runFor(0.2);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tarvello
