// An application state that plays on the simulated player, with the remote's catalog, for the tests of the
// commands and the snapshot.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../engine/SelectionHarness.h"
#include "remote/WebRemoteCatalog.h"
#include "remote/WebRemoteCommands.h"
#include "remote/WebRemoteReadiness.h"
#include "remote/WebRemoteSnapshotBuilder.h"
#include "sim/ScriptedMediaProbe.h"

namespace tarvello::testing {

struct RemoteCommandHarness {
    PlaybackHarness ph;
    ScriptedMediaProbe probe{ph.h.loop};
    WebRemoteCatalog catalog{ph.h.loop, ph.h.files, probe};
    WebRemoteAnalyticsSettings analytics{"token", "key", "https://events.example"};
    std::unique_ptr<AppState> state;

    // Starts on the content with its playlist playing from its first item (home, playlist, media player).
    AppState& start(const Content& content) {
        ph.scriptAll(content);
        state = ph.start(content);
        return *state;
    }
    // Lets the first item's video load, then pauses it at `seconds`; false when no player plays it.
    bool pauseVideoAt(double seconds) {
        ph.h.loop.advance(0.5);
        std::shared_ptr<Player> player = state->parentPlayerState.get()->currentPlayer;
        if (!player)
            return false;
        player->pause();
        player->seek(seconds);
        ph.h.loop.advance(0.05);
        return true;
    }
    WebRemoteResponse send(const std::string& message) {
        return handleWebRemoteCommand(*state, catalog, analytics, message);
    }
    WebRemoteSnapshot snapshot() {
        return makeWebRemoteSnapshot(*state, catalog, analytics, isWebRemoteReady(*state));
    }
};

inline std::string command(const std::string& action, const std::string& extra = {}) {
    return R"({"action":")" + action + "\"" + extra + "}";
}

// The error text of a refusal, "" for a success.
inline std::string errorText(const WebRemoteResponse& response) {
    if (response.status == 200)
        return "";
    Json body = Json::parse(response.body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "<no error text>";
}

// Three videos v1..v3 in playlist "p" and a second playlist "q" with one image.
inline Content threeVideos() {
    Content c;
    c.video("v1");
    c.video("v2");
    c.video("v3");
    Playlist q;
    q.id = "q";
    q.name = "q";
    q.itemIds = {"q1"};
    PlaylistItem image;
    image.id = "q1";
    image.playlistId = "q";
    image.mediaId = "m-q1";
    image.duration = 5;
    c.data.itemsById["q1"] = image;
    c.data.mediaById["m-q1"] = fileMedia("m-q1", MediaType::image, "jpg");
    c.data.playlistsById["q"] = q;
    return c;
}

// The content of threeVideos with in and out points (milliseconds) on the first video.
inline Content threeVideosWithPoints(std::optional<std::int64_t> inPoint,
                                     std::optional<std::int64_t> outPoint) {
    Content content = threeVideos();
    content.item("v1").inPoint = inPoint;
    content.item("v1").outPoint = outPoint;
    return content;
}

}  // namespace tarvello::testing
