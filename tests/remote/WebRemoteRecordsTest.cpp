/*
 * Pins the exact JSON the web remote sends. Records are encoded to Json, written as canonical text
 * and compared character by character, with keys in alphabetical order and slashes escaped.
 * Further tests cover values that cannot be encoded, bodies that cannot be parsed, error texts,
 * and the analytics settings that follow from the API host name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "remote/CanonicalJson.h"
#include "remote/WebRemoteAnalyticsSettings.h"
#include "remote/WebRemoteRecords.h"
#include "remote/WebRemoteResponse.h"

namespace tarvello {
namespace {

// Encoding and writing can fail separately. *json is read only if encoding succeeded; otherwise
// its error is passed on. A failure comes back as its message in angle brackets, so the reason
// shows up in the failed comparison.
template <class T>
std::string written(const T& record) {
    Result<Json> json = encodeToJson(record);
    EXPECT_TRUE(json.ok());
    Result<std::string> text = json.ok() ? writeCanonicalJson(*json) : Result<std::string>(json.error());
    return text.ok() ? *text : "<" + text.error().message + ">";
}

// Unset optional values are written as null instead of being dropped, so a reader can count on the
// full set of keys. The fields that are not optional show their defaults: unknown, next and false.
TEST(WebRemoteRecords, AnItemWithoutOptionalValuesWritesEveryKey) {
    WebRemoteItem item;
    item.id = "i";
    item.name = "Item";
    EXPECT_EQ(written(item),
              R"({"durationDebugReason":null,"durationSeconds":null,"id":"i","kind":"unknown","mix":null,)"
              R"("name":"Item","nextAction":"next","splitLayout":null,"splitRegions":null,"subtitles":false,)"
              R"("thumbnailPath":null,"transition":null,"volume":null})");
}

TEST(WebRemoteRecords, AFullItemWritesItsNestedRecords) {
    WebRemoteItem item;
    item.id = "s/1";
    item.name = "Split";
    item.kind = WebRemoteItemKind::split;
    item.durationSeconds = 30;
    // The slash of the id "s/1" is percent-encoded here, which keeps the id within one path
    // segment. The JSON writer then escapes only the real slashes, giving \/api\/thumbnail\/s%2F1.
    item.thumbnailPath = "/api/thumbnail/s%2F1";
    item.splitLayout = SplitLayout::two;
    item.splitRegions = std::vector<WebRemoteSplitRegion>{
        {"left", "/assets/thumbnail-stream.svg", SplitFit::fit}, {"right", std::nullopt, SplitFit::fill}};
    // The values are positional: id, name, slideCount 2, durationSeconds unset, audioCount 1,
    // audioDurationSeconds 95, shuffleAudio and driver. This is the order of the struct and not of
    // the JSON keys, so reordering its fields would shift the values.
    item.mix = WebRemoteMix{"m", "Mix", 2, std::nullopt, 1, 95, true, MixTrack::audio};
    item.nextAction = NextAction::loop;
    item.transition = PlaybackTransition::dissolve;
    item.volume = 80;
    item.subtitles = true;
    EXPECT_EQ(
        written(item),
        R"({"durationDebugReason":null,"durationSeconds":30,"id":"s\/1","kind":"split",)"
        R"("mix":{"audioCount":1,"audioDurationSeconds":95,"driver":"audio","durationSeconds":null,)"
        R"("id":"m","name":"Mix","shuffleAudio":true,"slideCount":2},"name":"Split","nextAction":"loop",)"
        R"("splitLayout":"two","splitRegions":[{"fit":"fit","id":"left",)"
        R"("thumbnailPath":"\/assets\/thumbnail-stream.svg"},{"fit":"fill","id":"right","thumbnailPath":null}],)"
        R"("subtitles":true,"thumbnailPath":"\/api\/thumbnail\/s%2F1","transition":"dissolve","volume":80})");
}

// Optional values become null, lists become [] and texts become "", so an empty value is never
// shown by leaving out its key.
TEST(WebRemoteRecords, AnEmptySnapshotKeepsAllKeysWithNullsAndEmptyLists) {
    WebRemoteSnapshot snapshot;
    snapshot.screenId = "screen-1";
    snapshot.screenName = "Lobby";
    snapshot.status = WebRemoteStatus::paused;
    EXPECT_EQ(
        written(snapshot),
        R"({"accountId":null,"activePlaylistId":null,"analyticsMixpanelToken":"","analyticsPosthogHost":"",)"
        R"("analyticsPosthogKey":"","current":null,"focusedItemId":null,"index":null,"items":[],)"
        R"("next":null,"nextLabel":"","playing":false,"playlists":[],"progress":null,)"
        R"("screenId":"screen-1","screenName":"Lobby","selectedPlaylistId":null,"status":"paused"})");
}

TEST(WebRemoteRecords, SnapshotCarriesPlaylistsProgressAndItems) {
    WebRemoteSnapshot snapshot;
    snapshot.status = WebRemoteStatus::playing;
    snapshot.playing = true;
    snapshot.index = 0;
    snapshot.progress = WebRemoteProgress{2.5, 15};
    snapshot.playlists = {{"p", "Morning", 3}};
    snapshot.items = {WebRemoteItem{}};
    Json json = encodeJson(snapshot);
    EXPECT_EQ(json["progress"], Json::parse(R"({"elapsedSeconds":2.5,"totalSeconds":15.0})"));
    EXPECT_EQ(json["playlists"], Json::parse(R"([{"id":"p","itemCount":3,"name":"Morning"}])"));
    EXPECT_EQ(json["items"].size(), 1u);
    // Index 0 is a real position and must stay a number; no position is null, as in the empty
    // snapshot.
    EXPECT_EQ(json["index"], 0);
    // Eighteen keys, as many as in the empty snapshot: filling in values adds none.
    EXPECT_EQ(json.size(), 18u);
}

TEST(WebRemoteRecords, ProgressThatIsNotFiniteCannotBeEncoded) {
    WebRemoteSnapshot snapshot;
    // JSON has no notation for NaN, so encoding must fail, and the failed result turns into a 500
    // reply instead of a body with a broken number.
    snapshot.progress = WebRemoteProgress{std::numeric_limits<double>::quiet_NaN(), 10};
    EXPECT_FALSE(encodeToJson(snapshot).ok());
    const WebRemoteResponse refused{500, "application/json; charset=utf-8",
                                    R"({"error":"Could not encode response"})"};
    EXPECT_EQ(WebRemoteResponse::encoded(encodeToJson(snapshot)), refused);
    // This Json does not pass through encodeToJson(), so encoded() itself has to catch the
    // infinity.
    EXPECT_EQ(WebRemoteResponse::encoded(Json{{"b", 1}, {"a", std::numeric_limits<double>::infinity()}}),
              refused);
    // The same shape with finite values takes the normal path: "a" is written before "b" and the
    // slash is escaped.
    EXPECT_EQ(WebRemoteResponse::encoded(Json{{"b", "x/y"}, {"a", 1}}),
              (WebRemoteResponse{200, "application/json; charset=utf-8", R"({"a":1,"b":"x\/y"})"}));
}

// Only an object or array at top level is accepted. 5 and "text" are valid JSON, yet they give the
// same error object as text that does not parse or an empty body.
TEST(WebRemoteResponseBody, TravelsAsItsObjectOrArrayElseAsInvalid) {
    const Json invalid{{"error", "Invalid response"}};
    const std::pair<const char*, Json> cases[] = {
        {R"({"a":[1]})", Json{{"a", {1}}}},
        {"[]", Json::array()},
        {"not json", invalid},
        {"5", invalid},
        {R"("text")", invalid},
        {"", invalid},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ((WebRemoteResponse{200, "application/json; charset=utf-8", body}.bodyJson()), expected)
            << body;
}

TEST(WebRemoteResponseError, WritesTheErrorTextAsEscapedJson) {
    // The raw string holds plain quotes, a backslash and a slash. Each gains a backslash in the
    // body, so a quote in the message cannot end the JSON string early.
    WebRemoteResponse response = WebRemoteResponse::error(404, R"(No "file" at C:\media/x)");
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(response.body, R"({"error":"No \"file\" at C:\\media\/x"})");
}

TEST(WebRemoteAnalytics, ChoosesTheEnvironmentFromTheApiHostName) {
    WebRemoteAnalyticsValues values{"tok-prod",  "tok-beta",  "tok-staging", "key-prod",  "key-staging-beta",
                                    "host-prod", "host-beta", "host-beta2",  "host-dev1", "host-dev2"};
    // Stays the same for every row of the table, so differences in the result come from the host
    // argument alone.
    EndpointConfiguration configuration{"https://api.example/api", "https://activate.example", false};
    struct Case {
        const char* host;
        WebRemoteAnalyticsSettings expected;
    };
    // The dev hosts share token and key and differ only in the analytics host, as do beta and
    // beta2. A name with both dev1 and beta2 counts as dev1, so dev takes precedence.
    // "api.beta2.example" also contains "beta" but must get host-beta2. Case matters: BETA falls
    // through to production.
    const std::vector<Case> cases = {
        {"api.tarvello.app", {"tok-prod", "key-prod", "host-prod"}},
        {"api.dev1.example", {"tok-staging", "key-staging-beta", "host-dev1"}},
        {"api.dev2.example", {"tok-staging", "key-staging-beta", "host-dev2"}},
        {"api.beta2.example", {"tok-beta", "key-staging-beta", "host-beta2"}},
        {"api.beta.example", {"tok-beta", "key-staging-beta", "host-beta"}},
        {"api.dev1-beta2.example", {"tok-staging", "key-staging-beta", "host-dev1"}},
        {"api.BETA.example", {"tok-prod", "key-prod", "host-prod"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webRemoteAnalyticsSettings(configuration, c.host, values), c.expected) << c.host;

    // Managed local wins over the host name: the dev1 host that gave staging values above now
    // gives the beta token with an empty key and host.
    configuration.isManagedLocal = true;
    EXPECT_EQ(webRemoteAnalyticsSettings(configuration, "api.dev1.example", values),
              (WebRemoteAnalyticsSettings{"tok-beta", "", ""}));
}

// Checks only length and permitted characters, so replacing a value with another of the same form
// passes, while an empty one fails.
TEST(WebRemoteAnalytics, TheBuildsValuesHaveTheirForms) {
    WebRemoteAnalyticsValues values = WebRemoteAnalyticsValues::fromBuild();
    auto all = [](const std::string& text, auto allowed) {
        return std::all_of(text.begin(), text.end(), allowed);
    };
    for (const std::string& token :
         {values.mixpanelTokenProduction, values.mixpanelTokenBeta, values.mixpanelTokenStaging}) {
        EXPECT_EQ(token.size(), 32u);
        // The parameter is unsigned char because std::isdigit and std::isalnum are undefined for
        // negative char values.
        EXPECT_TRUE(all(token, [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }))
            << token;
    }
    EXPECT_EQ(values.posthogKeyProduction.size(), 43u);
    EXPECT_TRUE(all(values.posthogKeyProduction,
                    [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }));
    // Must stop the test on a wrong length, since substr(4) below throws when the string has fewer
    // than four characters. Those first four are exempt from the letters-and-digits check.
    ASSERT_EQ(values.posthogKeyStagingBeta.size(), 47u);
    EXPECT_TRUE(
        all(values.posthogKeyStagingBeta.substr(4), [](unsigned char c) { return std::isalnum(c) != 0; }));
    for (const std::string& host :
         {values.posthogHostProduction, values.posthogHostBeta, values.posthogHostBeta2,
          values.posthogHostStaging1, values.posthogHostStaging2}) {
        EXPECT_TRUE(host.starts_with("https://") && host.ends_with("/event")) << host;
    }
    EXPECT_EQ(webRemoteAnalyticsSettings().mixpanelToken, values.mixpanelTokenProduction);
}

}  // namespace
}  // namespace tarvello
