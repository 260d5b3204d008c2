// The shipped control page in the activated control window, on the real WebKitGTK view, steering the
// simulated engine.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

// Before Xlib's macros.
#include "../remote/RemoteCommandHarness.h"
#include "app/MacWebRemoteView.h"

#include "TestDisplay.h"
#include "WebPageSession.h"
#include "engine/AppState.h"
#include "linux/gtk/GtkControlWindow.h"

namespace tarvello::testing {
namespace {

constexpr const char* hostileName = "<img src=x onerror=alert(1)>";

// Each test begins with the page loaded, connected and listing two playlists, while the first
// video plays. Tests run scripts in the page through call(), which answers in JSON text: a count
// reads 2, a string keeps its quotes, a missing element reads null.
class ControlPageTest : public WebPageSession {
  protected:
    void SetUp() override {
        WebPageSession::SetUp();
        Content content = threeVideos();
        content.data.playlistsById["q"].name = hostileName;
        h.start(content);
        h.ph.h.loop.advance(0.5);  // the first video plays
        page.emplace(std::filesystem::path(TARVELLO_RESOURCES_DIR) / webRemoteAssetFolder);

        ControlWindowFrame frame;
        frame.title = "Control page test";
        frame.width = 1100;
        frame.height = 760;
        controlWindow = std::make_unique<GtkControlWindow>(application(), frame, ControlWindowActions{});
        remoteView = std::make_unique<MacWebRemoteView>(*h.state, h.catalog, *page, h.analytics);
        watch(WEBKIT_WEB_VIEW(remoteView->widget()));
        controlWindow->setControlPage(remoteView->widget());
        ControlWindowModel model;
        model.page = ControlWindowPage::control;
        controlWindow->show(model);
        controlWindow->present();
        ASSERT_TRUE(waitForLoad());
        // The page has connected and drawn the first state.
        ASSERT_TRUE(runUntil(
            [&] { return call("return document.querySelectorAll('#playlists li').length;") == "2"; }));
    }
    void TearDown() override {
        // The view goes first, then the window that showed it, and the base class closes down
        // last. The engine state and the page the view was built on are members, so they still
        // exist at this point.
        remoteView.reset();
        controlWindow.reset();
        WebPageSession::TearDown();
    }
    // The engine has a loop of its own. This hook gives it its turns while a test waits, so that a
    // click in the page can reach the engine and the new state can come back.
    void pumpEngine() override { h.ph.h.loop.runUntilIdle(); }

    // The selector enters the script as a JSON string, which escapes any quotes in it. The result
    // is JSON as well, so it has to be compared with a dumped string, not with the plain text.
    std::string text(const std::string& selector) {
        return call("const node = document.querySelector(" + nlohmann::json(selector).dump() +
                    "); return node ? node.textContent : null;");
    }
    void click(const std::string& selector) {
        // A selector that matches nothing makes the script throw, so the answer is not true. The
        // assertion ends only this helper; the calling test goes on.
        ASSERT_EQ(
            call("document.querySelector(" + nlohmann::json(selector).dump() + ").click(); return true;"),
            "true");
    }

    // Members are destroyed in reverse order, so the engine harness, declared first, outlives the
    // page, the window and the view.
    RemoteCommandHarness h;
    std::optional<WebRemotePage> page;
    std::unique_ptr<GtkControlWindow> controlWindow;
    std::unique_ptr<MacWebRemoteView> remoteView;
};

// Parsed as markup, the name would turn into an img element and leave no such text in textContent,
// so the text and the absence of images are both checked. The probe image's load event is awaited
// before inlineRan is read: false then means that the inline handler did not run, not that the
// image was still loading.
TEST_F(ControlPageTest, ShowsThePlaylistsAndServiceTextAsText) {
    EXPECT_EQ(call("return Array.from(document.querySelectorAll('#playlists .name'), (n) => n.textContent)"
                   ".includes(" +
                   nlohmann::json(hostileName).dump() + ");"),
              "true");
    EXPECT_EQ(call("return document.querySelectorAll('#playlists img').length;"), "0");
    EXPECT_EQ(dialogCount(), 0);
    // Markup that did get in could not run script: the page's policy allows only its own files.
    EXPECT_EQ(call("document.body.insertAdjacentHTML('beforeend',"
                   "  '<img id=probe src=\"/assets/favicon.svg\" onload=\"window.inlineRan = true\">');"
                   "const probe = document.getElementById('probe');"
                   "await new Promise((resolve) => probe.addEventListener('load', resolve));"
                   "return window.inlineRan === true;"),
              "false");
    // The running playlist is open with its items and the current one.
    EXPECT_EQ(call("return document.querySelectorAll('#items li').length;"), "3");
    EXPECT_EQ(text("#current-name"), nlohmann::json(h.snapshot().current->name).dump());
}

TEST_F(ControlPageTest, NextButtonMovesPlayback) {
    ASSERT_EQ(h.state->selectedIndex.get(), 0);
    click("[data-action=next]");
    // The engine has to move first: a snapshot taken earlier would still name the first video,
    // which the page already shows.
    ASSERT_TRUE(runUntil([&] { return h.state->selectedIndex.get() == 1; }));
    // The new state reaches the page.
    std::string second = nlohmann::json(h.snapshot().current->name).dump();
    EXPECT_TRUE(runUntil([&] { return text("#current-name") == second; }));
}

TEST_F(ControlPageTest, RefusalShowsInTheBanner) {
    h.state->setPlaybackBlockedByOutput(true);
    click("[data-action=next]");
    ASSERT_TRUE(
        runUntil([&] { return call("return document.getElementById('banner').hidden;") == "false"; }));
    EXPECT_EQ(text("#banner-text"), "\"Choose Show Output before starting playback\"");
    // Checked once the banner is up, when the answer to the click has arrived. Sooner, an
    // unchanged index would prove nothing.
    EXPECT_EQ(h.state->selectedIndex.get(), 0);
}

TEST_F(ControlPageTest, CommandAfterTheScreenDroppedThePageConnectsAgain) {
    // Forty heartbeats at once overflow the page's queue: the screen drops the page.
    h.ph.h.loop.advance(40);
    ASSERT_FALSE(remoteView->bridge().isConnected());
    // Read here and not assumed to be 0, since forty seconds of engine time may have moved
    // playback on.
    const auto before = h.state->selectedIndex.get();
    click("[data-action=next]");
    ASSERT_TRUE(runUntil([&] { return h.state->selectedIndex.get() != before; }));
    EXPECT_TRUE(remoteView->bridge().isConnected());
    EXPECT_EQ(call("return document.getElementById('banner').hidden;"), "true");
}

TEST_F(ControlPageTest, DeepLinkOpensItsPlaylistFollowsTheCatalogAndAnItemClickStartsIt) {
    call("window.location.href = '/playlist/q'; return true;");
    // The first finished load is the one from SetUp; the second is the link's. Without this wait
    // the next query could still run in the old document.
    ASSERT_TRUE(runUntil([&] { return finishedURIs().size() >= 2; }));
    // The running playlist shows three items and this one has a single item, so a count of 1 tells
    // that the linked playlist is open.
    ASSERT_TRUE(
        runUntil([&] { return call("return document.querySelectorAll('#items li').length;") == "1"; }));
    EXPECT_EQ(text("#items-title"), nlohmann::json(hostileName).dump());
    // A catalog change brings the open playlist's items again.
    PlaylistItem second = h.state->itemsById.get().at("q1");
    // The copy needs its own id, matching the key it is stored under.
    second.id = "q2";
    // The item is added before the playlist refers to it, so the playlist at no point lists an id
    // without an item.
    h.state->itemsById.mutate([&](auto& items) { items["q2"] = second; });
    h.state->playlistsById.mutate([](auto& playlists) { playlists["q"].itemIds.push_back("q2"); });
    ASSERT_TRUE(
        runUntil([&] { return call("return document.querySelectorAll('#items li').length;") == "2"; }));
    // The selector matches every row's button and the first match is clicked. It starts a playlist
    // other than the one playing.
    click("#items .row-button");
    EXPECT_TRUE(runUntil([&] { return h.state->selectedPlaylist.get() == std::optional<std::string>("q"); }));
}

TEST_F(ControlPageTest, ActivatedWindowShowsThePage) {
    // The active row must exist before its rectangle is measured below.
    ASSERT_TRUE(runUntil(
        [&] { return call("return document.querySelector('#items .active') !== null;") == "true"; }));
    GtkWidget* web = remoteView->widget();
    graphene_point_t origin;
    // Page rectangles count from the view's corner, while the drawing is of the whole window; this
    // gives the view's offset inside it.
    ASSERT_TRUE(gtk_widget_compute_point(web, GTK_WIDGET(controlWindow->window()),
                                         graphene_point_init(&origin, 0, 0), &origin));
    // Despite the name, the point lies 6 pixels inside the left edge, at half the height. With the
    // view at (0, 50), a box at left 20, top 100 and height 40 gives (26, 170).
    auto centreOf = [&](const std::string& selector) {
        std::string json = call("const r = document.querySelector(" + nlohmann::json(selector).dump() +
                                ").getBoundingClientRect(); return [r.left + 6, r.top + r.height / 2];");
        auto point = nlohmann::json::parse(json);
        return std::pair<int, int>{static_cast<int>(origin.x + point[0].get<double>()),
                                   static_cast<int>(origin.y + point[1].get<double>())};
    };
    auto [buttonX, buttonY] = centreOf(".transport .primary");
    auto [rowX, rowY] = centreOf("#items .row-button.active");
    auto [headerX, headerY] = centreOf(".top");

    const Pixel accent{0x0a, 0x66, 0xd8, 255};
    // The view shows the page's latest drawing a few frames after the page changed.
    std::optional<Picture> drawing;
    // The outcome of the wait is not checked: the last drawing is kept either way, so the
    // expectations below can report the colour that was really there.
    runUntil(
        [&] {
            drawing = drawingOf(GTK_WIDGET(controlWindow->window()));
            return drawing && near(drawing->at(rowX, rowY), accent, 8);
        },
        5);
    ASSERT_TRUE(drawing);
    const Picture& shot = *drawing;
    EXPECT_TRUE(near(shot.at(buttonX, buttonY), accent, 8)) << describe(shot.at(buttonX, buttonY));
    EXPECT_TRUE(near(shot.at(rowX, rowY), accent, 8)) << describe(shot.at(rowX, rowY));
    // A white header shows that the accent colour is confined to its own elements and does not
    // fill the window.
    EXPECT_TRUE(near(shot.at(headerX, headerY), Pixel{255, 255, 255, 255}, 8))
        << describe(shot.at(headerX, headerY));
}

}  // namespace
}  // namespace tarvello::testing
