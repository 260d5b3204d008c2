/*
 * Checks which items of a playlist the web remote lists, in what order, and what the playlist
 * reply and the readiness check answer. The list tests put media, items and a playlist into a
 * RemoteHarness, start it, and compare the resulting ids. Content goes in before start(); the
 * state is read or changed after it. A derived fixture prepares one playlist for the reply tests,
 * and a table of card stacks drives the readiness test.
 */
#include <gtest/gtest.h>

#include "RemoteHarness.h"
#include "engine/AppState.h"
#include "remote/WebRemoteItemList.h"
#include "remote/WebRemoteReadiness.h"

namespace tarvello::testing {
namespace {

std::vector<std::string> ids(const std::vector<PlaylistItem>& items) {
    std::vector<std::string> result;
    for (const PlaylistItem& item : items)
        result.push_back(item.id);
    return result;
}

class WebRemoteList : public ::testing::Test {
  protected:
    // Reduces the list to ids, keeping order and duplicates, so a failed comparison prints exactly
    // which entries differ.
    std::vector<std::string> listed(const std::string& playlistId) {
        return ids(webRemoteItemList(*h.state, h.state->playlistsById->at(playlistId)));
    }
    // Without a driver argument the mix carries none, which leaves the driving track to the code
    // under test; "trackless" and "audio-only" below depend on that.
    PlaylistItem mix(const std::string& id, std::vector<std::string> children,
                     std::optional<MixTrack> driver = std::nullopt) {
        PlaylistItem item = playlistItem(id);
        item.itemType = PlaylistItemType::mix;
        item.mixDriver = driver;
        item.childItemIds = std::move(children);
        return item;
    }

    RemoteHarness h;
};

TEST_F(WebRemoteList, AMixOpensIntoItsDrivingTrackInTrackOrder) {
    h.add(fileMedia("photo", MediaType::image));
    h.add(fileMedia("song", MediaType::audio, 60));
    // Visual drives this mix, so the audio child "a" drops out. v-a and v-b share the value 1 and
    // v-late has 2, so v-late comes last although it is named before them; v-a precedes v-b
    // although childItemIds has them the other way round.
    h.add(mix("visual-driven", {"a", "v-late", "v-b", "v-a"}, MixTrack::visual));
    h.add(childItem("a", "visual-driven", "song", MixTrack::audio));
    h.add(childItem("v-late", "visual-driven", "photo", MixTrack::visual, 2));
    h.add(childItem("v-b", "visual-driven", "photo", MixTrack::visual, 1));
    h.add(childItem("v-a", "visual-driven", "photo", MixTrack::visual, 1));
    // Neither the mix nor its child names a track, so there is nothing to open into and the mix
    // itself stays as one entry.
    h.add(mix("trackless", {"t1"}));
    h.add(childItem("t1", "trackless", "photo"));
    // No driver is set, yet the only child is on the audio track, so the mix opens into that
    // child.
    h.add(mix("audio-only", {"only-audio"}));
    h.add(childItem("only-audio", "audio-only", "song", MixTrack::audio));
    h.addPlaylist("p", {"visual-driven", "trackless", "audio-only"});
    h.start();

    EXPECT_EQ(listed("p"), (std::vector<std::string>{"v-a", "v-b", "v-late", "trackless", "only-audio"}));
}

TEST_F(WebRemoteList, ItemsWithChildrenOpenOnlyForMixesAndAudio) {
    h.add(fileMedia("song", MediaType::audio, 60));
    h.add(fileMedia("clip", MediaType::video, 20));
    h.add(fileMedia("photo", MediaType::image));
    PlaylistItem song = playlistItem("song-item", "song");
    // Three of the five ids must drop out, each for its own reason: "gone" is never added,
    // "foreign-parent" belongs to video-item, and "foreign-playlist" lies in another playlist.
    song.childItemIds = {{"s2", "gone", "s1", "foreign-parent", "foreign-playlist"}};
    h.add(song);
    // Sorting by the values 9 and 1, as a mix does, would put s1 first. The expected list starts
    // with s2, so an audio item's children are not sorted that way.
    h.add(childItem("s2", "song-item", "photo", MixTrack::visual, 9));
    h.add(childItem("s1", "song-item", "photo", MixTrack::visual, 1));
    h.add(childItem("foreign-parent", "video-item", "photo", MixTrack::visual));
    PlaylistItem foreignPlaylist = childItem("foreign-playlist", "song-item", "photo", MixTrack::visual);
    // The parent matches and only the playlist differs, so this child tests the playlist check by
    // itself.
    foreignPlaylist.playlistId = "other";
    h.add(foreignPlaylist);
    PlaylistItem video = playlistItem("video-item", "clip");
    // This child has the right parent and playlist, so the video stays whole only because video
    // items do not open.
    video.childItemIds = {{"foreign-parent"}};
    h.add(video);
    PlaylistItem lonelySong = playlistItem("lonely-song", "song");
    // The only child is excluded for its playlist, which leaves nothing to open into, so the audio
    // item is listed itself.
    lonelySong.childItemIds = {{"foreign-playlist"}};
    h.add(lonelySong);
    h.add(playlistItem("plain", "clip"));
    PlaylistItem elsewhere = playlistItem("elsewhere", "clip");
    elsewhere.playlistId = "other";
    h.add(elsewhere);
    h.addPlaylist("p",
                  {"song-item", "video-item", "lonely-song", "plain", "plain", "s1", "elsewhere", "missing"});
    h.start();

    // Children keep childItemIds order; a top-level id listed twice is listed twice; children, items of other
    // playlists and unknown ids at top level are left out.
    EXPECT_EQ(listed("p"),
              (std::vector<std::string>{"s2", "s1", "video-item", "lonely-song", "plain", "plain"}));
}

TEST_F(WebRemoteList, SplitsThatCannotPlayAreLeftOut) {
    h.add(fileMedia("photo", MediaType::image));
    h.add(fileMedia("song", MediaType::audio, 60));
    auto split = [](const std::string& id, std::vector<std::string> children) {
        PlaylistItem item = playlistItem(id);
        item.itemType = PlaylistItemType::split;
        item.splitLayout = SplitLayout::two;
        item.childItemIds = std::move(children);
        return item;
    };
    h.add(split("playable", {"left-photo"}));
    PlaylistItem leftPhoto = childItem("left-photo", "playable", "photo");
    leftPhoto.splitRegion = "left";
    h.add(leftPhoto);
    // Built like "playable" except that the child is audio, which is enough to take the split off
    // the list.
    h.add(split("audio-only", {"left-song"}));
    PlaylistItem leftSong = childItem("left-song", "audio-only", "song");
    leftSong.splitRegion = "left";
    h.add(leftSong);
    h.add(split("empty", {}));
    h.addPlaylist("p", {"playable", "audio-only", "empty"});
    h.start();

    EXPECT_EQ(listed("p"), (std::vector<std::string>{"playable"}));
}

TEST_F(WebRemoteList, ChildrenOfOneMixShareItsSummary) {
    h.add(fileMedia("photo", MediaType::image));
    h.add(mix("mx", {"v1", "v2"}));
    h.add(childItem("v1", "mx", "photo", MixTrack::visual, 1));
    h.add(childItem("v2", "mx", "photo", MixTrack::visual, 2));
    h.add(playlistItem("after", "photo"));
    h.addPlaylist("p", {"mx", "after"});
    h.start();

    std::vector<WebRemoteItem> records =
        makeWebRemoteItems(*h.state, h.catalog, webRemoteItemList(*h.state, h.state->playlistsById->at("p")));
    // Stops the test on a wrong count, because the lines below index three records.
    ASSERT_EQ(records.size(), 3u);
    ASSERT_TRUE(records[0].mix.has_value());
    EXPECT_EQ(records[0].mix->id, "mx");
    EXPECT_EQ(records[0].mix->slideCount, 2);
    EXPECT_EQ(records[1].mix, records[0].mix);
    // An item after the mix has no summary, so the one shared by the two slides must not carry
    // over to it.
    EXPECT_EQ(records[2].mix, std::nullopt);
}

class WebRemotePlaylistReply : public WebRemoteList {
  protected:
    // Does not call h.start(); each test does so once this content is in place.
    void SetUp() override {
        h.add(fileMedia("clip", MediaType::video, 20));
        h.add(playlistItem("a/1", "clip"));
        h.add(playlistItem("b", "clip"));
        h.addPlaylist("p", {"a/1", "b"});
        h.content.playlistsById["p"].endDate = Date::fromUnix(0);  // long over
    }
};

TEST_F(WebRemotePlaylistReply, AnswersTheListAsJsonWhateverThePlaylistsDates) {
    h.start();
    WebRemoteResponse response = webRemotePlaylistItemsResponse(*h.state, h.catalog, "p");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
    // Searches the raw text because parsing turns \/ back into a plain slash, so the escaping can
    // be seen only here.
    EXPECT_NE(response.body.find(R"("id":"a\/1")"), std::string::npos) << response.body;
    Json body = Json::parse(response.body);
    ASSERT_TRUE(body.is_array());
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[1]["id"], "b");
    EXPECT_EQ(body[1]["durationSeconds"], 20);
    // This item has no mix and no split, yet all thirteen keys are present, since absent values
    // are written as null.
    EXPECT_EQ(body[1].size(), 13u);
}

TEST_F(WebRemotePlaylistReply, RefusesUnknownPlaylistsAndAScreenNotReady) {
    h.start();
    EXPECT_EQ(webRemotePlaylistItemsResponse(*h.state, h.catalog, "nope"),
              WebRemoteResponse::error(404, "Playlist not found"));
    // The last card is the top one, so activation now covers home. Playlist "p" exists, so the 409
    // comes from the screen's state and not from the id.
    h.state->setCards({Card::home, Card::activation});
    EXPECT_EQ(webRemotePlaylistItemsResponse(*h.state, h.catalog, "p"),
              (WebRemoteResponse{409, "application/json; charset=utf-8",
                                 R"({"error":"Screen is not activated"})"}));
}

TEST(WebRemoteReadiness, NeedsActivationAndNoLoadingOrActivationCard) {
    struct Case {
        const char* name;
        bool paired;
        std::optional<CardStack> cards;  // nothing: as the state starts
        bool expected;
    };
    // Stacks are written from bottom to top. {loading, home} is ready because loading lies below,
    // while {loading} alone is not. Activation blocks at any depth, even under two other cards.
    const std::vector<Case> cases = {
        {"paired, home", true, std::nullopt, true},
        {"never paired", false, std::nullopt, false},
        {"empty stack", true, CardStack{}, true},
        {"loading on top", true, CardStack{Card::loading}, false},
        {"loading below", true, CardStack{Card::loading, Card::home}, true},
        {"activation anywhere", true, CardStack{Card::activation, Card::home, Card::playlist}, false},
        {"media player", true, CardStack{Card::home, Card::playlist, Card::mediaPlayer}, true},
    };
    for (const Case& c : cases) {
        // A new harness for each row keeps the account and cards of one case out of the next.
        RemoteHarness h;
        if (!c.paired)
            h.content.account.reset();
        h.start();
        // An unset value keeps the stack the state started with, which is a different case from an
        // empty CardStack.
        if (c.cards)
            h.state->setCards(*c.cards);
        EXPECT_EQ(isWebRemoteReady(*h.state), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarvello::testing
