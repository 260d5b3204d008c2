/*
 * Checks the URL helpers on plain text: splitting http and https addresses, reading a scheme,
 * decoding percent escapes and finding a file extension. Text that does not fit is refused with an
 * empty optional where the helper returns one, and otherwise left as it is.
 */
#include "base/Url.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(Url, HttpUrlsAreTakenApartAndEverythingElseRefused) {
    struct Case {
        std::string_view text;
        std::optional<std::string> host;  // nothing: refused
        std::optional<int> port;
        std::string pathAndQuery;
    };
    // The host keeps its case and loses the brackets of an IPv6 address, while a missing port
    // stays empty instead of becoming 80 or 443. Ports run from 1 to 65535, and a colon with no
    // number after it is refused, as are user names, spaces and an empty host.
    for (const Case& c : {
             Case{"https://api.example.com/api", "api.example.com", std::nullopt, "/api"},
             Case{"HTTP://Host.example:8080?x=1", "Host.example", 8080, "?x=1"},
             Case{"https://[::1]:443/a", "::1", 443, "/a"},
             Case{"http://cdn.example", "cdn.example", std::nullopt, ""},
             Case{"ftp://example.com/a", std::nullopt, std::nullopt, ""},
             Case{"https://user:pw@example.com/", std::nullopt, std::nullopt, ""},
             Case{"https://exa mple.com/", std::nullopt, std::nullopt, ""},
             Case{"https://example.com:0/", std::nullopt, std::nullopt, ""},
             Case{"https://example.com:65536/", std::nullopt, std::nullopt, ""},
             Case{"https://example.com:/", std::nullopt, std::nullopt, ""},
             Case{"https:///path", std::nullopt, std::nullopt, ""},
             Case{"https://[::1/", std::nullopt, std::nullopt, ""},
             Case{"example.com/a", std::nullopt, std::nullopt, ""},
         }) {
        auto parts = parseHttpUrl(c.text);
        ASSERT_EQ(parts.has_value(), c.host.has_value()) << c.text;
        if (!parts)
            continue;
        EXPECT_EQ(parts->host, *c.host) << c.text;
        EXPECT_EQ(parts->port, c.port) << c.text;
        EXPECT_EQ(parts->pathAndQuery, c.pathAndQuery) << c.text;
        EXPECT_TRUE(parts->scheme == "http" || parts->scheme == "https") << c.text;
    }
}

TEST(Url, SchemesAndPathPieces) {
    EXPECT_EQ(urlScheme("FTP://host/a"), "ftp");
    EXPECT_EQ(urlScheme("file:///m/a.mp4"), "file");
    EXPECT_EQ(urlScheme("/etc/passwd"), std::nullopt);
    EXPECT_EQ(urlScheme("://x"), std::nullopt);
    // A scheme has to begin with a letter.
    EXPECT_EQ(urlScheme("1http://x"), std::nullopt);

    // "%zz" is not hex and "%4" is cut short, so both stay as written.
    EXPECT_EQ(percentDecoded("a%20b%zz%4"), "a b%zz%4");

    // Query and fragment are cut off first, and only the last path piece counts, so the dot in
    // "/a.b/name" gives nothing. Neither does a dot at the start or the end of the name.
    for (auto [path, extension] : {std::pair{"/feeds/now.png?size=2", "png"}, std::pair{"/a.b/name", ""},
                                   std::pair{"/.hidden", ""}, std::pair{"/name.", ""},
                                   std::pair{"/x/photo.JPG#top", "JPG"}, std::pair{"", ""}}) {
        EXPECT_EQ(pathExtension(path), extension) << path;
    }
}

}  // namespace
}  // namespace tarvello
