/*
 * Tests the way from a request's URL to its reply: cutting out the path, decoding an id from it,
 * recognising playlist links, serving page files and routing. The page tests write files to a
 * temporary folder and build a WebRemotePage on it, in that order, because the page keeps what it
 * found at construction. The router test combines such a page with a running harness.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RemoteHarness.h"
#include "engine/AppState.h"
#include "remote/WebRemotePage.h"
#include "remote/WebRemotePaths.h"
#include "remote/WebRemoteRouter.h"

namespace tarvello::testing {
namespace {

// Binary mode prevents newline translation. The temporary stream closes at the end of the
// statement, so the file is complete on return.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(WebRemotePaths, RequestPathOfATarget) {
    // Unset and empty are different results: an empty target has no path, while a URL that ends
    // after its host has an empty one. Query and fragment are cut off, percent escapes stay as
    // they are, and a relative target gains a leading slash.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", std::nullopt},
        {"tarvello://screen/assets/remote.js?v=3", "/assets/remote.js"},
        {"tarvello://screen/api/thumbnail/a%20b#top", "/api/thumbnail/a%20b"},
        {"tarvello://screen", ""},
        {"tarvello://screen?x", ""},
        {"assets/remote.css?x=1", "/assets/remote.css"},
        {"/playlist/7", "/playlist/7"},
    };
    for (const auto& [target, path] : cases)
        EXPECT_EQ(webRemoteRequestPath(target), path) << target;
}

TEST(WebRemotePaths, PathParameterBetweenPrefixAndSuffix) {
    const std::string prefix = "/api/thumbnail/";
    // Refused are an empty parameter, one that decodes to contain a slash, backslash or NUL, an
    // escape that is cut short (%2) or not hex (%zz), and bytes that are not UTF-8 (%FF). The
    // slash check has to follow decoding, since abc%2Fdef shows no slash before it.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/api/thumbnail/abc", "abc"},
        {"/api/thumbnail/a%20b%C3%A9", "a b\xC3\xA9"},
        {"/api/thumbnail/", std::nullopt},
        {"/api/thumbnail/abc%2Fdef", std::nullopt},
        {"/api/thumbnail/abc%5Cdef", std::nullopt},
        {"/api/thumbnail/abc%00", std::nullopt},
        {"/api/thumbnail/abc%2", std::nullopt},
        {"/api/thumbnail/abc%zz", std::nullopt},
        {"/api/thumbnail/%FF", std::nullopt},
        {"/api/thumbnails/abc", std::nullopt},
    };
    for (const auto& [path, parameter] : cases)
        EXPECT_EQ(webRemotePathParameter(path, prefix, ""), parameter) << path;
    EXPECT_EQ(webRemotePathParameter("/a/x.png", "/a/", ".png"), "x");
    // Prefix and suffix use up the whole path, so nothing is left between them.
    EXPECT_EQ(webRemotePathParameter("/a/.png", "/a/", ".png"), std::nullopt);
}

TEST(WebRemotePage, DeepLinks) {
    // Only the shape counts: exactly one non-empty segment after /playlist/, whether or not such a
    // playlist exists.
    for (const std::string path : {"/playlist/abc", "/playlist/%20"})
        EXPECT_TRUE(isWebRemotePlaylistDeepLink(path)) << path;
    for (const std::string path :
         {"/playlist/", "/playlist/abc/", "/playlist/a/b", "playlist/abc", "/playlists/a", "/"})
        EXPECT_FALSE(isWebRemotePlaylistDeepLink(path)) << path;
}

class WebRemotePageFiles : public ::testing::Test {
  protected:
    // Fills index.html with placeholder-free text too, so a test that needs its own page must
    // overwrite it after this call and before building the WebRemotePage.
    void writeAll() {
        for (const WebRemoteAsset& asset : webRemoteAssets)
            writeFile(files.root() / asset.fileName, "bytes of " + std::string(asset.fileName));
    }
    TempFiles files;
};

TEST_F(WebRemotePageFiles, EveryAssetWithItsContentType) {
    writeAll();
    // The host placeholder appears twice, so replacing only its first occurrence would fail the
    // test.
    writeFile(files.root() / "index.html",
              "<h1>__WEB_REMOTE_BRAND_NAME__ on __WEB_REMOTE_HOST__ __WEB_REMOTE_HOST__</h1>");
    WebRemotePage page(files.root());
    for (const WebRemoteAsset& asset : webRemoteAssets) {
        SCOPED_TRACE(asset.path);
        std::optional<WebRemoteResponse> response = page.responseForPath(asset.path);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->contentType, asset.contentType);
        if (asset.path != "/") {
            EXPECT_EQ(response->body, "bytes of " + std::string(asset.fileName));
        }
    }
    EXPECT_EQ(page.responseForPath("/")->body, "<h1>Tarvello on mac mac</h1>");
    EXPECT_EQ(page.responseForPath("/playlist/1234")->body, "<h1>Tarvello on mac mac</h1>");
    EXPECT_EQ(page.responseForPath("/favicon.ico")->body, "bytes of favicon.svg");
    EXPECT_EQ(page.responseForPath("/assets/other.js"), std::nullopt);
    EXPECT_EQ(page.responseForPath("/playlist/"), std::nullopt);
}

TEST_F(WebRemotePageFiles, AMissingAssetStaysUnavailableAndABadPageIsServedAsItIs) {
    writeAll();
    // The file is missing while the page is built and is written again right afterwards. The 500
    // below shows that a file added later has no effect on an existing page.
    std::filesystem::remove(files.root() / "remote.css");
    // The byte FF never occurs in UTF-8. Such a page is still sent with status 200, but its
    // placeholder stays unreplaced.
    const std::string notUtf8 = "__WEB_REMOTE_HOST__ \xFF";
    writeFile(files.root() / "index.html", notUtf8);
    WebRemotePage page(files.root());
    writeFile(files.root() / "remote.css", "body {}");

    EXPECT_EQ(page.responseForPath("/assets/remote.css"),
              (WebRemoteResponse{500, "text/plain; charset=utf-8", "Remote asset unavailable"}));
    EXPECT_EQ(page.responseForPath("/")->body, notUtf8);
    EXPECT_EQ(page.responseForPath("/")->status, 200);
}

TEST(WebRemotePage, TheShippedFolderHoldsEveryAsset) {
    WebRemotePage page(std::filesystem::path(TARVELLO_RESOURCES_DIR) / webRemoteAssetFolder);
    for (const WebRemoteAsset& asset : webRemoteAssets)
        EXPECT_EQ(page.responseForPath(asset.path)->status, 200) << asset.path;
    const std::string html = page.responseForPath("/")->body;
    EXPECT_NE(html.find("Tarvello"), std::string::npos);
    // Searches for the common start of the placeholders, so one added to the shipped page without
    // a replacement in the code fails here.
    EXPECT_EQ(html.find("__WEB_REMOTE_"), std::string::npos);
}

TEST(WebRemoteRouter, AssetsAlwaysThumbnailsOnceReady) {
    RemoteHarness h;
    CacheableMedia photo = fileMedia("photo", MediaType::image);
    h.add(photo);
    h.add(playlistItem("item", "photo"));
    h.addPlaylist("p", {"item"});
    h.start();
    // The PNG signature at the front is enough for the image/png reply; what follows need not be a
    // real picture.
    RemoteHarness::write(h.thumbnailOf(photo), pngSignature + "pixels");
    // Has to exist before the page is built on the next line. The other assets can be absent
    // because the test requests none of them.
    writeFile(h.files.root() / "index.html", "page");
    WebRemotePage page(h.files.root());
    auto get = [&](const std::string& url) {
        return handleWebRemoteRequest(*h.state, page, h.files, WebRemoteRequest{"GET", url, {}, {}});
    };

    EXPECT_EQ(get("tarvello://screen/api/thumbnail/item").contentType, "image/png");
    EXPECT_EQ(get("tarvello://screen/api/thumbnail/item").body, pngSignature + "pixels");
    EXPECT_EQ(get("tarvello://screen/api/thumbnail/nothing"),
              WebRemoteResponse::error(404, "Thumbnail not found"));

    // The thumbnail served a moment ago is now refused with 409, while the page itself still
    // loads, so a browser can open the remote before the screen is activated.
    h.state->activated = false;
    EXPECT_EQ(get("tarvello://screen/api/thumbnail/item"),
              WebRemoteResponse::error(409, "Screen is not activated"));
    EXPECT_EQ(get("tarvello://screen/").body, "page");
}

}  // namespace
}  // namespace tarvello::testing
