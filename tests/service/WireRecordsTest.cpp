/*
 * Checks the JSON contract with the service in both directions. Builders return a fresh valid
 * reply on each call, and the tests decode it as it is or after damaging one spot, which must fail
 * the reply as a whole. For requests, the records are encoded and the exact keys and values
 * compared, mainly to tell apart what is left out, what is written empty and what is spelled
 * differently on the wire than in C++. Replies go through the same decode helper, so the tests
 * share one set of decoding options.
 */
#include <gtest/gtest.h>

#include "service/ServiceRecords.h"
#include "service/SyncRecords.h"

namespace tarvello {
namespace {

using nlohmann::json;

// A reply decoded as the service client decodes it.
template <class R>
Result<R> decode(const json& reply) {
    return decodeFromJson<R>(reply, serviceDecodeOptions());
}

// The value of a reply that must decode.
template <class R>
R decoded(const json& reply) {
    Result<R> result = decode<R>(reply);
    if (!result)
        ADD_FAILURE() << result.error().message;
    // A failed decode is recorded but does not stop the test: the caller gets a
    // default-constructed R. This is why the tests assert a list's size before they index into it.
    return result.valueOr(R{});
}

// A valid reply that gathers the permitted oddities: an unknown key "extra", a null logoUrl, no
// homeBgUrl at all, dates with and without milliseconds, and events with a day, with a date and
// with neither.
json syncData() {
    return json::parse(R"({
      "account": {"id": "a", "name": "Acme", "logoVersion": 2, "homeBgVersion": 0, "playlistBgVersion": 1,
                  "controlStyle": "swipe", "logoUrl": null, "extra": 1},
      "screen": {"name": "Lobby", "version": 7, "orientation": "left"},
      "playlists": [{"id": "p", "name": "P", "updatedAt": "2024-05-01T10:00:00.000+0000",
                     "startDate": "2024-05-01T10:00:00+0000", "infoOverlayData": {"slots": {"left": {"type": "clock"}}, "theme": "basic"}}],
      "events": [{"id": "e1", "day": "MONDAY", "time": "2024-05-01T08:00:00Z", "playlistId": "p"},
                 {"id": "e2", "date": "2024-05-02T00:00:00.000+0200", "time": "2024-05-01T08:00:00Z", "playlistId": "p"},
                 {"id": "e3", "time": "2024-05-01T08:00:00Z", "playlistId": "p"}],
      "theme": {}
    })");
}

json item() {
    return json::parse(
        R"({"id": "i", "playlistId": "p", "sort": 3, "nextAction": "loop", "transition": "dissolve",
        "transitionDuration": 1, "inPoint": 1500, "outPoint": 61000, "splitFits": {"left": "fill", "right": "fit"},
        "stream": {"id": "s", "name": "S", "url": "https://x", "type": "hls"}})");
}

// The size is a string here on purpose; the same number without quotes is refused in the failure
// table.
json media() {
    return json::parse(R"({"id": "m", "name": "M", "fileId": "f", "fileType": "mp4", "mediaType": "video",
        "size": "1024", "thumbnailCount": 1, "thumbnailUrl": "https://t", "mediaUrl": "https://m"})");
}

TEST(WireRecords, DecodesValidReplies) {
    auto data = decoded<SyncDataResult>(syncData());
    EXPECT_EQ(data.account.controlStyle, ControlStyle::swipe);
    EXPECT_FALSE(data.account.logoUrl.has_value());
    EXPECT_FALSE(data.account.homeBgUrl.has_value());
    EXPECT_EQ(data.screen.version, 7);
    ASSERT_EQ(data.playlists.size(), 1u);
    // updatedAt has milliseconds and startDate has none, yet both must give the same instant,
    // 10:00 UTC on 1 May 2024.
    EXPECT_DOUBLE_EQ(data.playlists[0].updatedAt.unixTime(), 1714557600.0);
    EXPECT_DOUBLE_EQ(data.playlists[0].startDate->unixTime(), 1714557600.0);
    EXPECT_EQ(data.playlists[0].infoOverlayData->theme, InfoOverlayTheme::basic);
    EXPECT_EQ(data.playlists[0].infoOverlayData->slots.left, InfoOverlaySlot::clock());
    EXPECT_EQ(data.events[0].day, DayOfWeak::Monday);
    EXPECT_FALSE(data.events[2].day || data.events[2].date);
    // Midnight on 2 May at +0200 is 22:00 UTC the day before, hence the 7200 seconds taken from
    // midnight UTC. Ignoring the offset would be two hours out.
    EXPECT_DOUBLE_EQ(data.events[1].date->unixTime(), 1714608000.0 - 7200);
    // An empty theme object is a theme with nothing set. It differs from null and from a missing
    // key, which both mean no theme, as the next checks show.
    ASSERT_TRUE(data.theme.has_value());
    EXPECT_FALSE(data.theme->hideLogo.has_value());

    auto noTheme = syncData();
    noTheme["theme"] = nullptr;
    EXPECT_FALSE(decoded<SyncDataResult>(noTheme).theme.has_value());
    noTheme.erase("theme");
    EXPECT_FALSE(decoded<SyncDataResult>(noTheme).theme.has_value());
    // The service's colour keys land on the content model's theme.
    auto colours = syncData();
    colours["theme"] = {{"primaryTextColor", "#112233"}, {"homeBgColor", "#000000"}, {"hideLogo", true}};
    // Falling back to an empty Theme turns a missing theme into failed comparisons instead of an
    // access to an empty optional.
    auto theme = decoded<SyncDataResult>(colours).theme.value_or(Theme{});
    EXPECT_EQ(theme.primaryText, "#112233");
    EXPECT_EQ(theme.homeBackground, "#000000");
    EXPECT_EQ(theme.hideLogo, true);
    EXPECT_FALSE(theme.secondaryText.has_value());

    // nlohmann reads a braced list of string-keyed pairs as an object, while the inner {item()}
    // becomes an array with one element.
    auto items = decoded<SyncItemResults>({{"items", {item()}}});
    ASSERT_EQ(items.items.size(), 1u);
    const auto& first = items.items[0];
    EXPECT_EQ(first.transition, PlaybackTransition::dissolve);
    EXPECT_EQ(first.nextAction, NextAction::loop);
    // The reply holds the integer 1, which is accepted for a floating-point field. The reverse is
    // not: a sort of 3.5 is refused in the failure table.
    EXPECT_DOUBLE_EQ(*first.transitionDuration, 1.0);
    EXPECT_EQ(*first.inPoint, 1500);
    EXPECT_EQ(*first.outPoint, 61000);
    EXPECT_EQ(first.splitFits->size(), 2u);
    EXPECT_EQ(first.splitFits->at("left"), SplitFit::fill);
    EXPECT_EQ(first.stream->type, StreamType::HLS);
    // A null transition means none and is valid, whereas an unknown word such as "fade" fails the
    // reply.
    auto hardCut = item();
    hardCut["transition"] = nullptr;
    auto hardCutItems = decoded<SyncItemResults>({{"items", {hardCut}}});
    ASSERT_EQ(hardCutItems.items.size(), 1u);
    EXPECT_FALSE(hardCutItems.items[0].transition.has_value());

    auto mediaReply = decoded<SyncMediaResults>({{"media", {media()}}, {"externalMedia", json::array()}});
    ASSERT_EQ(mediaReply.media.size(), 1u);
    EXPECT_EQ(mediaReply.media[0].size, "1024");
    EXPECT_EQ(mediaReply.media[0].mediaType, MediaType::video);
    EXPECT_FALSE(mediaReply.media[0].subtitleUrl.has_value());
    EXPECT_FALSE(mediaReply.media[0].durationSeconds.has_value());
}

TEST(WireRecords, StrictFailuresFailTheWholeReply) {
    struct Case {
        const char* name;
        // Changes the reply in place. The row must touch a single spot of an otherwise valid
        // reply, or a failure would not show which rule caused it.
        std::function<void(json&)> damage;
        // Selects both the builder and the record type to decode into. The two conditional chains
        // in the loop below must agree on it, since a reply decoded as the wrong type would fail
        // for the wrong reason.
        enum { data, items, media } reply;
    };
    // Values are not converted: "3" is no integer and 1024 is no string. Enum words are
    // case-sensitive, so "Monday" fails where "MONDAY" decodes. Being optional does not excuse a
    // bad value either: itemType is absent from the valid item, but an unknown word in it still
    // fails.
    const Case cases[] = {
        {"playlist without updatedAt", [](json& j) { j["playlists"][0].erase("updatedAt"); }, Case::data},
        {"null required", [](json& j) { j["account"]["name"] = nullptr; }, Case::data},
        {"missing playlists", [](json& j) { j.erase("playlists"); }, Case::data},
        {"day in mixed case", [](json& j) { j["events"][0]["day"] = "Monday"; }, Case::data},
        {"date only", [](json& j) { j["playlists"][0]["updatedAt"] = "2024-05-01"; }, Case::data},
        {"date not a string", [](json& j) { j["events"][0]["time"] = 12; }, Case::data},
        {"theme not an object", [](json& j) { j["theme"] = json::array(); }, Case::data},
        {"theme colour not a string", [](json& j) { j["theme"]["homeBgColor"] = 0; }, Case::data},
        {"overlay without slots",
         [](json& j) {
             // Replaces the whole overlay, leaving only its theme. A playlist's overlay with slots
             // decodes, but one that is present without them is refused.
             j["playlists"][0]["infoOverlayData"] = {{"theme", "basic"}};
         },
         Case::data},
        {"bad control style", [](json& j) { j["account"]["controlStyle"] = "TAP"; }, Case::data},
        {"bad transition", [](json& j) { j["items"][0]["transition"] = "fade"; }, Case::items},
        {"bad item type", [](json& j) { j["items"][0]["itemType"] = "video"; }, Case::items},
        {"bad split fit", [](json& j) { j["items"][0]["splitFits"]["left"] = "stretch"; }, Case::items},
        {"sort as string", [](json& j) { j["items"][0]["sort"] = "3"; }, Case::items},
        {"sort with fraction", [](json& j) { j["items"][0]["sort"] = 3.5; }, Case::items},
        {"stream without url", [](json& j) { j["items"][0]["stream"].erase("url"); }, Case::items},
        {"items not an array", [](json& j) { j["items"] = json::object(); }, Case::items},
        {"size as number", [](json& j) { j["media"][0]["size"] = 1024; }, Case::media},
        {"missing externalMedia", [](json& j) { j.erase("externalMedia"); }, Case::media},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // json is spelled out in the later branches because a bare braced list cannot stand in a
        // conditional expression.
        json reply = c.reply == Case::data    ? syncData()
                     : c.reply == Case::items ? json{{"items", {item()}}}
                                              : json{{"media", {media()}}, {"externalMedia", json::array()}};
        c.damage(reply);
        // Each branch is reduced to a bool, since the three results have unrelated types.
        bool ok = c.reply == Case::data    ? decode<SyncDataResult>(reply).ok()
                  : c.reply == Case::items ? decode<SyncItemResults>(reply).ok()
                                           : decode<SyncMediaResults>(reply).ok();
        EXPECT_FALSE(ok);
    }
}

TEST(WireRecords, RequestsWriteExactKeysAndLeaveOutEmptyOptionals) {
    // nlohmann's default object keeps its keys sorted, so the dumped text does not depend on the
    // order in which fields are written. Empty lists are written as [], not left out.
    EXPECT_EQ(encodeJson(SyncItemParameters{}).dump(),
              R"({"ids":[],"supportsMixes":true,"supportsSplits":true})");
    EXPECT_EQ(encodeJson(SyncMediaParameters{}).dump(), R"({"externalIds":[],"mediaIds":[]})");

    ActivationCheckParameters activation;
    activation.status = ScreenStatus::paused;
    activation.connectionType = NetworkMonitor::ConnectionType::ethernet;
    auto body = encodeJson(activation);
    // Twelve is the number of keys written while the four optional ones checked below are unset. A
    // new field that is written by default changes this count.
    EXPECT_EQ(body.size(), 12u);
    EXPECT_EQ(body["status"], "paused");
    // The wire word differs from the C++ name: ethernet is sent as "wired", the same word
    // NetworkMonitor's rawValue gives.
    EXPECT_EQ(body["connectionType"], "wired");
    // An empty oldDeviceId is still sent, unlike the unset optionals that follow.
    EXPECT_EQ(body["oldDeviceId"], "");
    for (const char* key : {"activationKey", "serialNumber", "assetTag", "defaultName"})
        EXPECT_FALSE(body.contains(key));
    // What counts is whether the optional is set, not whether its text is empty: a set
    // serialNumber of "" is written.
    activation.serialNumber = "";
    EXPECT_EQ(encodeJson(activation)["serialNumber"], "");

    UpdateStatusParameters status;
    status.playCountById = {{"m", 2}};
    body = encodeJson(status);
    EXPECT_FALSE(body.contains("currentId"));
    EXPECT_EQ(body["playCountById"], json({{"m", 2}}));
    // A map nobody filled is sent as an empty object rather than as null or not at all.
    EXPECT_EQ(body["externalPlayCountById"], json::object());
    status.currentId = "i";
    EXPECT_EQ(encodeJson(status)["currentId"], "i");

    SyncMediaStatusParameters report;
    report.mediaStatusById = {{"m", SyncState::Downloading}};
    body = encodeJson(report);
    EXPECT_FALSE(body.contains("scheduledEventStatusById"));
    EXPECT_EQ(body["mediaStatusById"]["m"], "downloading");
    report.reset = true;
    // This map is optional: its key was absent above while it was unset, and once set it is
    // written with the lower-case wire word for each state.
    report.scheduledEventStatusById = std::map<std::string, SyncState>{{"e", SyncState::Cached}};
    EXPECT_EQ(encodeJson(report)["scheduledEventStatusById"]["e"], "cached");

    // The three sizes are text, so they stay in quotes in the JSON.
    SyncFinishedParameters finished{"1", "2", "3"};
    EXPECT_EQ(encodeJson(finished).dump(),
              R"({"freeDiskSpace":"1","mediaDiskSpace":"2","totalDiskSpace":"3"})");
}

TEST(WireRecords, OtherReplies) {
    auto activation =
        decoded<ActivationCheckResult>({{"activated", true}, {"screenId", "s"}, {"name", nullptr}});
    EXPECT_TRUE(activation.activated);
    EXPECT_FALSE(activation.name.has_value());
    // A null name was accepted above, but a reply with nothing besides activated is refused.
    EXPECT_FALSE(decode<ActivationCheckResult>({{"activated", true}}).ok());
    auto status = decoded<UpdateStatusResult>({{"needsUpdate", false}, {"version", 4}});
    EXPECT_EQ(status.version, 4);
    EXPECT_FALSE(status.remotePlay.has_value());
    // The word "no" is not taken for false; a boolean field needs a JSON boolean.
    EXPECT_FALSE(decode<UpdateStatusResult>({{"needsUpdate", "no"}, {"version", 4}}).ok());
}

}  // namespace
}  // namespace tarvello
