#include <gtest/gtest.h>

#include "service/ServiceRecords.h"
#include "service/SyncRecords.h"
#include "service/WireJson.h"

namespace tarvello {
namespace {

using nlohmann::json;

json syncData() {
    return json::parse(R"({
      "account": {"id": "a", "name": "Acme", "logoVersion": 2, "homeBgVersion": 0, "playlistBgVersion": 1,
                  "controlStyle": "swipe", "logoUrl": null, "extra": 1},
      "screen": {"name": "Lobby", "version": 7, "orientation": "left"},
      "playlists": [{"id": "p", "name": "P", "updatedAt": "2024-05-01T10:00:00.000+0000",
                     "startDate": "2024-05-01T10:00:00+0000", "infoOverlayData": {"left": {}}}],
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

json media() {
    return json::parse(R"({"id": "m", "name": "M", "fileId": "f", "fileType": "mp4", "mediaType": "video",
        "size": "1024", "thumbnailCount": 1, "thumbnailUrl": "https://t", "mediaUrl": "https://m"})");
}

TEST(WireRecords, DecodesValidReplies) {
    auto data = SyncDataResult::decode(syncData());
    EXPECT_EQ(data.account.controlStyle, "swipe");
    EXPECT_FALSE(data.account.logoUrl.has_value());
    EXPECT_FALSE(data.account.homeBgUrl.has_value());
    EXPECT_EQ(data.screen.version, 7);
    ASSERT_EQ(data.playlists.size(), 1u);
    EXPECT_DOUBLE_EQ(data.playlists[0].updatedAt.unixTime(), 1714557600.0);
    EXPECT_DOUBLE_EQ(data.playlists[0].startDate->unixTime(), 1714557600.0);
    EXPECT_TRUE(data.playlists[0].infoOverlayData->is_object());
    EXPECT_EQ(data.events[0].day, "MONDAY");
    EXPECT_FALSE(data.events[2].day || data.events[2].date);
    EXPECT_DOUBLE_EQ(data.events[1].date->unixTime(), 1714608000.0 - 7200);
    ASSERT_TRUE(data.theme.has_value());
    EXPECT_FALSE(data.theme->hideLogo.has_value());

    auto noTheme = syncData();
    noTheme["theme"] = nullptr;
    EXPECT_FALSE(SyncDataResult::decode(noTheme).theme.has_value());
    noTheme.erase("theme");
    EXPECT_FALSE(SyncDataResult::decode(noTheme).theme.has_value());

    auto items = SyncItemResults::decode({{"items", {item()}}});
    const auto& decoded = items.items.at(0);
    EXPECT_EQ(decoded.transition, "dissolve");
    EXPECT_DOUBLE_EQ(*decoded.transitionDuration, 1.0);
    EXPECT_EQ(*decoded.inPoint, 1500);
    EXPECT_EQ(*decoded.outPoint, 61000);
    EXPECT_EQ(decoded.splitFits->size(), 2u);
    EXPECT_EQ(decoded.splitFits->at("left"), "fill");
    EXPECT_EQ(decoded.stream->type, "hls");
    auto hardCut = item();
    hardCut["transition"] = nullptr;
    EXPECT_FALSE(SyncItemResults::decode({{"items", {hardCut}}}).items[0].transition.has_value());

    auto mediaReply = SyncMediaResults::decode({{"media", {media()}}, {"externalMedia", json::array()}});
    EXPECT_EQ(mediaReply.media.at(0).size, "1024");
    EXPECT_FALSE(mediaReply.media[0].subtitleUrl.has_value());
    EXPECT_FALSE(mediaReply.media[0].durationSeconds.has_value());
}

TEST(WireRecords, StrictFailuresFailTheWholeReply) {
    struct Case {
        const char* name;
        std::function<void(json&)> damage;
        enum { data, items, media } reply;
    };
    const Case cases[] = {
        {"playlist without updatedAt", [](json& j) { j["playlists"][0].erase("updatedAt"); }, Case::data},
        {"null required", [](json& j) { j["account"]["name"] = nullptr; }, Case::data},
        {"missing playlists", [](json& j) { j.erase("playlists"); }, Case::data},
        {"day in mixed case", [](json& j) { j["events"][0]["day"] = "Monday"; }, Case::data},
        {"date only", [](json& j) { j["playlists"][0]["updatedAt"] = "2024-05-01"; }, Case::data},
        {"date not a string", [](json& j) { j["events"][0]["time"] = 12; }, Case::data},
        {"theme not an object", [](json& j) { j["theme"] = json::array(); }, Case::data},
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
        json reply = c.reply == Case::data    ? syncData()
                     : c.reply == Case::items ? json{{"items", {item()}}}
                                              : json{{"media", {media()}}, {"externalMedia", json::array()}};
        c.damage(reply);
        auto decode = [&] {
            if (c.reply == Case::data)
                SyncDataResult::decode(reply);
            if (c.reply == Case::items)
                SyncItemResults::decode(reply);
            if (c.reply == Case::media)
                SyncMediaResults::decode(reply);
        };
        EXPECT_THROW(decode(), wire::WireDecodeError);
    }
}

TEST(WireRecords, RequestsWriteExactKeysAndLeaveOutEmptyOptionals) {
    EXPECT_EQ(SyncItemParameters{}.toJson().dump(),
              R"({"ids":[],"supportsMixes":true,"supportsSplits":true})");
    EXPECT_EQ(SyncMediaParameters{}.toJson().dump(), R"({"externalIds":[],"mediaIds":[]})");

    ActivationCheckParameters activation;
    activation.status = ScreenStatus::paused;
    activation.connectionType = "wired";
    auto body = activation.toJson();
    EXPECT_EQ(body.size(), 12u);
    EXPECT_EQ(body["status"], "paused");
    EXPECT_EQ(body["oldDeviceId"], "");
    for (const char* key : {"activationKey", "serialNumber", "assetTag", "defaultName"})
        EXPECT_FALSE(body.contains(key));
    activation.serialNumber = "";
    EXPECT_EQ(activation.toJson()["serialNumber"], "");

    UpdateStatusParameters status;
    status.playCountById = {{"m", 2}};
    body = status.toJson();
    EXPECT_FALSE(body.contains("currentId"));
    EXPECT_EQ(body["playCountById"], json({{"m", 2}}));
    EXPECT_EQ(body["externalPlayCountById"], json::object());
    status.currentId = "i";
    EXPECT_EQ(status.toJson()["currentId"], "i");

    SyncMediaStatusParameters report;
    report.mediaStatusById = {{"m", SyncState::Downloading}};
    body = report.toJson();
    EXPECT_FALSE(body.contains("scheduledEventStatusById"));
    EXPECT_EQ(body["mediaStatusById"]["m"], "downloading");
    report.reset = true;
    report.scheduledEventStatusById = std::map<std::string, SyncState>{{"e", SyncState::Cached}};
    EXPECT_EQ(report.toJson()["scheduledEventStatusById"]["e"], "cached");

    SyncFinishedParameters finished{"1", "2", "3"};
    EXPECT_EQ(finished.toJson().dump(), R"({"freeDiskSpace":"1","mediaDiskSpace":"2","totalDiskSpace":"3"})");
}

TEST(WireRecords, OtherReplies) {
    auto activation =
        ActivationCheckResult::decode({{"activated", true}, {"screenId", "s"}, {"name", nullptr}});
    EXPECT_TRUE(activation.activated);
    EXPECT_FALSE(activation.name.has_value());
    EXPECT_THROW(ActivationCheckResult::decode({{"activated", true}}), wire::WireDecodeError);
    auto status = UpdateStatusResult::decode({{"needsUpdate", false}, {"version", 4}});
    EXPECT_EQ(status.version, 4);
    EXPECT_FALSE(status.remotePlay.has_value());
    EXPECT_THROW(UpdateStatusResult::decode({{"needsUpdate", "no"}, {"version", 4}}), wire::WireDecodeError);
}

}  // namespace
}  // namespace tarvello
