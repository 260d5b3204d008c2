/*
 * Tests the API client against scripted HTTP replies: the identity it reports, the requests it
 * sends, how replies become results or errors, and what they do to the network monitor. ApiHarness
 * joins one client to a simulated loop, settings in memory and a ScriptedHttp that answers by URL.
 * A call returns a handle at once and completes on a later turn of the loop, so a test scripts the
 * reply, makes the call, keeps the handle and then runs the loop. Dropping the handle cancels the
 * call, which is why handles are stored even where nothing reads them.
 */
#include "service/API.h"

#include <gtest/gtest.h>

#include "base/Log.h"
#include "sim/MemorySettings.h"
#include "sim/ScriptedHttp.h"
#include "sim/ScriptedNetworkPath.h"
#include "sim/SimMainLoop.h"

namespace tarvello {
namespace {

const std::string base = "https://api.example.test/api";

struct ApiHarness {
    explicit ApiHarness(std::string bundle = "app.tarvello",
                        nlohmann::json managed = nlohmann::json::object(),
                        nlohmann::json dictionary = {{"CFBundleVersion", "42"},
                                                     {"CFBundleShortVersionString", "1.2"}}) {
        // Goes in before the client is built, so it is there for whatever the client reads from
        // the settings, then or later.
        settings.setManagedConfiguration(std::move(managed));
        Info info;
        info.bundleIdentifier = std::move(bundle);
        info.dictionary = std::move(dictionary);
        SystemFacts facts{"12.0.0", "kiosk", "Mini PC"};
        // One ScriptedHttp fills both HTTP places; it records requests and downloads in separate
        // lists.
        api = std::make_unique<API>(ApiDependencies{
            loop, http, http, settings, info, EndpointConfiguration{base, "https://activate.test", false},
            "https://app.example.test/", facts, &monitor});
        loop.runUntilIdle();  // the path's first report
    }
    // The order of the members matters: the HTTP script and the path are built on the loop, the
    // monitor on the path, and the client on them. Destruction runs the other way, so the client
    // goes first.
    SimMainLoop loop;
    ScriptedHttp http{loop};
    MemorySettings settings;
    ScriptedNetworkPath path{loop};
    NetworkMonitor monitor{path};
    std::unique_ptr<API> api;
};

TEST(API, CreatesTheDeviceIdOnceAndKeepsIt) {
    MemorySettings settings;
    SimMainLoop loop;
    ScriptedHttp http(loop);
    // Each call builds a new client over the same settings, as a restart of the app would. The
    // monitor is null here, so a client can be built without one.
    auto make = [&] {
        return std::make_unique<API>(ApiDependencies{loop, http, http, settings, Info{},
                                                     EndpointConfiguration{}, "https://app.example.test/",
                                                     SystemFacts{}, nullptr});
    };
    auto first = make();
    const auto id = first->deviceId();
    EXPECT_EQ(id.size(), 36u);
    // The id equals its own upper-case copy, so it contains no lower-case letters.
    EXPECT_EQ(id, [&] {
        std::string upper = id;
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold.
        return upper;
    }());
    EXPECT_EQ(settings.value("deviceId"), id);
    // The second client finds the stored id and does not make a new one.
    EXPECT_EQ(make()->deviceId(), id);
    EXPECT_EQ(first->oldDeviceId(), "");
    // Info{} has no version entries, and the client reports "unknown" rather than an empty string.
    EXPECT_EQ(first->buildNumber(), "unknown");
    EXPECT_EQ(first->appVersion(), "unknown");
}

TEST(API, BundleIdMapping) {
    struct Case {
        const char* running;
        bool pro;
        const char* reported;
    };
    // The ending is looked at first: beta and dev1 go to their in-house names whatever the pro
    // flag says. The flag matters where the result would be plain app.tarvello, which it turns
    // into app.tarvello.in-house. An id from outside this family is reported unchanged.
    for (const auto& c :
         {Case{"app.tarvello.mac-debug", false, "app.tarvello"},
          Case{"app.tarvello.beta", false, "app.tarvello.in-house.beta"},
          Case{"app.tarvello.dev1", false, "app.tarvello.in-house.alpha"},
          Case{"app.tarvello", false, "app.tarvello"}, Case{"app.tarvello", true, "app.tarvello.in-house"},
          Case{"app.tarvello.mac-debug", true, "app.tarvello.in-house"},
          Case{"app.tarvello.beta", true, "app.tarvello.in-house.beta"},
          Case{"app.other", true, "app.other"}}) {
        EXPECT_EQ(reportedBundleId(c.running, c.pro), c.reported) << c.running << " " << c.pro;
    }
    // Any string counts as the managed value, even an empty one; a number does not.
    EXPECT_EQ(ApiHarness("app.tarvello", {{"app.tarvello.pro", ""}}).api->bundleId(),
              "app.tarvello.in-house");
    EXPECT_EQ(ApiHarness("app.tarvello", {{"app.tarvello.pro", 1}}).api->bundleId(), "app.tarvello");
}

TEST(API, HeadersInOrderPrintedWithTheDeviceIdMasked) {
    // The dictionary has the short version but no CFBundleVersion; the build number is then
    // "unknown" and does not fall back to 1.2.
    ApiHarness h("app.tarvello.beta", nlohmann::json::object(), {{"CFBundleShortVersionString", "1.2"}});
    // Must exist before headers() is called, because building the headers is what prints them.
    ConsoleCapture capture;
    auto headers = h.api->headers();
    const auto& id = h.api->deviceId();
    EXPECT_EQ(headers, (HttpHeaders{{"X-Device-Id", id},
                                    {"X-Bundle-Id", "app.tarvello.in-house.beta"},
                                    {"X-Build-Number", "unknown"},
                                    {"Referer", "https://app.example.test/"}}));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    // The first 32 characters are starred out and those from position 32 on stay readable: for an
    // id of 36 that is the last four.
    EXPECT_EQ(lines[0], "X-Device-Id: " + std::string(32, '*') + id.substr(32));
    EXPECT_EQ(lines[1], "X-Bundle-Id: app.tarvello.in-house.beta");
    EXPECT_EQ(lines[2], "X-Build-Number: unknown");
    for (const auto& line : lines)
        EXPECT_EQ(line.find(id), std::string::npos);
}

HttpResponse reply(int status, std::optional<std::string> contentType, std::string body) {
    HttpResponse response;
    response.status = status;
    // Without a type the header is left out altogether, which is not the same as an empty value.
    if (contentType)
        response.headers = {{"Content-Type", *contentType}};
    response.body = std::move(body);
    return response;
}

TEST(API, CallPipeline) {
    const std::string good = R"({"needsUpdate":true,"version":5,"remotePlay":"p-1"})";
    HttpResponse refused;
    // A failure means that no reply came, so the status keeps its default, and both the error and
    // the log line must show that value.
    refused.failure = HttpFailure::serverTrust;
    HttpResponse unreachable;
    unreachable.failure = HttpFailure::transport;
    struct Case {
        const char* name;
        HttpResponse response;
        // Empty means that the call is expected to succeed.
        std::optional<ApiError::Kind> error;
        bool reachable;
        NetworkMonitor::ConnectionStatus status;
    };
    using S = NetworkMonitor::ConnectionStatus;
    using K = ApiError::Kind;
    // The order of the checks shows in the mixed cases: a 500 with good JSON is a status error, a
    // 204 with neither type nor body is an empty body rather than a wrong type, and good JSON
    // under a wrong type is never decoded. Capitals and a charset do not matter, but
    // application/jsonp is no match. A reply of whatever status proves that the server can be
    // reached; with no reply the monitor says disconnected instead of down.
    const Case cases[] = {
        {"ok", reply(200, "application/json", good), std::nullopt, true, S::connected},
        {"charset and capitals", reply(201, "Application/JSON; charset=utf-8", good), std::nullopt, true,
         S::connected},
        {"403", reply(403, "application/json", "{}"), K::status, true, S::down},
        {"500", reply(500, "application/json", good), K::status, true, S::down},
        {"300", reply(300, "application/json", good), K::status, true, S::down},
        {"other type", reply(200, "text/html", good), K::contentType, true, S::down},
        {"json suffix type", reply(200, "application/jsonp", good), K::contentType, true, S::down},
        {"no type", reply(200, std::nullopt, good), K::contentType, true, S::down},
        {"204 empty", reply(204, std::nullopt, ""), K::emptyBody, true, S::down},
        {"malformed", reply(200, "application/json", "{\"needsUpdate\":"), K::decoding, true, S::down},
        {"missing key", reply(200, "application/json", R"({"version":5})"), K::decoding, true, S::down},
        {"null required", reply(200, "application/json", R"({"needsUpdate":null,"version":5})"), K::decoding,
         true, S::down},
        {"pinning refused", refused, K::serverTrust, false, S::disconnected},
        {"transport", unreachable, K::transport, false, S::disconnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiHarness h;
        // Set beforehand so that a success has something to clear.
        h.monitor.setTarvelloError(true);
        h.http.script(base + "/sync/check", c.response);
        ConsoleCapture capture;
        std::optional<ApiResult<UpdateStatusResult>> result;
        auto call = h.api->syncCheck(UpdateStatusParameters{}, [&](ApiResult<UpdateStatusResult> r) {
            // Fails if the completion runs a second time.
            EXPECT_FALSE(result.has_value());
            result.emplace(std::move(r));
        });
        EXPECT_FALSE(result.has_value()) << "completions come on a later turn";
        h.loop.runUntilIdle();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->ok(), !c.error);
        if (c.error) {
            EXPECT_EQ(result->error().kind, *c.error) << result->error().description();
            EXPECT_EQ(result->error().status, c.response.status);
        } else {
            EXPECT_TRUE(result->value().needsUpdate);
            EXPECT_EQ(result->value().version, 5);
            EXPECT_EQ(result->value().remotePlay, "p-1");
        }
        EXPECT_TRUE(capture.contains("\"API POST: /sync/check: " + std::to_string(c.response.status) + "\""));
        EXPECT_EQ(h.monitor.tarvelloReachable(), c.reachable);
        // Reported down after each kind of error, also when the server did answer but with
        // something unusable.
        EXPECT_EQ(h.monitor.tarvelloDown(), c.error.has_value());
        // A success clears the sync error; a failure leaves it.
        EXPECT_EQ(h.monitor.tarvelloError(), c.error.has_value());
        EXPECT_EQ(h.monitor.connectionStatus.get(), c.status);
    }
}

TEST(API, RequestCarriesUrlMethodHeadersAndBody) {
    ApiHarness h;
    h.http.scriptJson(base + "/sync/", "{}");
    h.http.scriptJson(base + "/sync/items", R"({"items":[]})");
    auto get = h.api->syncData([](ApiResult<SyncDataResult>) {});
    auto post = h.api->syncItems(SyncItemParameters{}, [](ApiResult<SyncItemResults>) {});
    h.loop.runUntilIdle();
    // Stops here if a request is missing, since the two are then read by index in the order they
    // were made.
    ASSERT_EQ(h.http.requests().size(), 2u);
    const auto& getRequest = h.http.requests()[0];
    EXPECT_EQ(getRequest.method, "GET");
    EXPECT_EQ(getRequest.url, base + "/sync/");
    EXPECT_FALSE(getRequest.body.has_value());
    // A request without a body states no content type.
    EXPECT_FALSE(findHeader(getRequest.headers, "Content-Type").has_value());
    const auto& postRequest = h.http.requests()[1];
    EXPECT_EQ(postRequest.method, "POST");
    // Compared as exact text: compact, keys in alphabetical order, and an empty id list sent as []
    // rather than left out.
    EXPECT_EQ(postRequest.body, R"({"ids":[],"supportsMixes":true,"supportsSplits":true})");
    EXPECT_EQ(findHeader(postRequest.headers, "Content-Type"), "application/json");
    EXPECT_EQ(findHeader(postRequest.headers, "X-Device-Id"), h.api->deviceId());
    // 42 is the CFBundleVersion that the harness puts in its dictionary by default.
    EXPECT_EQ(findHeader(postRequest.headers, "X-Build-Number"), "42");
}

TEST(API, SuccessDuringASyncAsksForAnotherSync) {
    ApiHarness h;
    bool syncing = true;
    int retries = 0;
    // Reads the variable anew at each call, so the test can end the sync later by changing it.
    h.api->isSyncing = [&] { return syncing; };
    h.api->markRetrySyncNextCheck = [&] { ++retries; };
    h.http.scriptJson(base + "/sync/finished", "{}");
    h.http.script(base + "/sync/failed", reply(500, "application/json", "{}"));
    auto finished = h.api->syncFinished(SyncFinishedParameters{}, [](auto) {});
    auto failed = h.api->syncFailed(SyncFinishedParameters{}, [](auto) {});
    h.loop.runUntilIdle();
    // Two calls ended during the sync but only the successful one asks for another; the 500 does
    // not count.
    EXPECT_EQ(retries, 1);
    syncing = false;
    // The same successful call outside a sync leaves the count at 1.
    auto again = h.api->syncFinished(SyncFinishedParameters{}, [](auto) {});
    h.loop.runUntilIdle();
    EXPECT_EQ(retries, 1);
}

TEST(API, CancelledCallNeverCompletes) {
    ApiHarness h;
    // The last argument delays the reply by 5 s, so it is still on its way when the handle goes.
    h.http.scriptJson(base + "/sync/", "{}", 5);
    bool called = false;
    {
        // The handle lives only to the closing brace, and its destruction is what cancels the
        // call.
        auto call = h.api->syncData([&](auto) { called = true; });
    }
    // Runs well past the 5 s, so a completion that was merely late would be noticed.
    h.loop.advance(10);
    EXPECT_FALSE(called);
}

TEST(API, CoroutineFormAwaitsTheReply) {
    ApiHarness h;
    h.http.scriptJson(base + "/activation/check",
                      R"({"activated":false,"screenId":"s-1","activationCode":"AB12"})", 2);
    std::optional<ApiResult<ActivationCheckResult>> got;
    // The lambda needs a name that lasts: a coroutine keeps using the captures inside the lambda
    // object after it is first suspended, so calling a temporary would leave them dangling.
    auto flow = [&]() -> Task<void> {
        // A named body: g++ 12 mishandles temporaries inside a co_await expression.
        ActivationCheckParameters parameters;
        auto reply = co_await h.api->activationCheck(parameters);
        got.emplace(std::move(reply));
    };
    spawn(h.loop, flow());
    // Runs what is ready without moving the clock, so the call has started but its reply, 2 s
    // away, has not come.
    h.loop.runUntilIdle();
    EXPECT_FALSE(got.has_value());
    h.loop.advance(2);
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->ok());
    EXPECT_EQ(got->value().activationCode, "AB12");
    // The reply has no name, and for an optional field that gives an empty value instead of a
    // decoding error.
    EXPECT_FALSE(got->value().name.has_value());
}

// The caller's handle may outlive the client (a task that ends later): a reply that comes after the client
// is gone finds nothing to log or complete.
TEST(API, AReplyAfterTheClientIsGoneIsDropped) {
    ApiHarness h;
    h.http.scriptJson(base + "/sync/", "{}", 1);
    bool completed = false;
    auto call = h.api->syncData([&](ApiResult<SyncDataResult>) { completed = true; });
    // The client goes while the handle is still held, so it is not a dropped handle that keeps the
    // completion from running.
    h.api.reset();
    h.loop.advance(2);
    EXPECT_FALSE(completed);
}

TEST(API, DownloadKeepsTheFileOnlyOnSuccess) {
    ApiHarness h;
    // The process id in the name keeps test runs at the same time out of each other's files.
    auto directory = std::filesystem::temp_directory_path() / ("api-download-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    h.http.scriptDownload("https://cdn.test/a", {200, "hello!", HttpFailure::none, 1, 2});
    h.http.scriptDownload("https://cdn.test/b", {404, "missing", HttpFailure::none, 1, 2});
    std::vector<double> progress;
    // Two layers: the outer one is empty until the download ends, the inner one is empty if it
    // ended without an error.
    std::optional<std::optional<ApiError>> a, b, c;
    auto callA = h.api->download(
        "https://cdn.test/a", directory / "a", std::nullopt, [&](double f) { progress.push_back(f); },
        [&](std::optional<ApiError> e) { a = e; });
    auto callB = h.api->download("https://cdn.test/b", directory / "b", std::nullopt, nullptr,
                                 [&](std::optional<ApiError> e) { b = e; });
    // The same six-byte file as the first download, now with a limit of 5 bytes.
    auto callC = h.api->download("https://cdn.test/a", directory / "c", 5, nullptr,
                                 [&](std::optional<ApiError> e) { c = e; });
    h.loop.advance(2);
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(c->has_value()) << "six bytes where five were the most";
    EXPECT_EQ((*c)->kind, ApiError::Kind::tooLarge);
    EXPECT_FALSE(std::filesystem::exists(directory / "c"));
    EXPECT_FALSE(a->has_value());
    EXPECT_TRUE(std::filesystem::exists(directory / "a"));
    // The fractions are shares of the whole file: half of the six bytes, then all of them.
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
    ASSERT_TRUE(b->has_value());
    EXPECT_EQ((*b)->status, 404);
    // The 404 came with a body, "missing", but that must not be left behind as if it were the
    // file.
    EXPECT_FALSE(std::filesystem::exists(directory / "b"));
    EXPECT_EQ(findHeader(h.http.downloads()[0].headers, "Referer"), "https://app.example.test/");
    // The Referer is the only header, so the device and bundle ids are not sent to the download
    // host.
    EXPECT_EQ(h.http.downloads()[0].headers.size(), 1u);
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace tarvello
