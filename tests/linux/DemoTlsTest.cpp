// The demo's certificate authority: made for one run, its key never outlives the script, also when signing
// fails halfway.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "ChildProcess.h"
#include "FileTestSupport.h"
#include "fixtures/TestCertificates.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

// The script's exit status and the digest it printed.
struct TlsRun {
    std::optional<int> status;
    std::string printed;
};

TlsRun makeTls(const fs::path& folder, const std::map<std::string, std::string>& environment = {}) {
    fs::create_directories(folder);
    ChildProcess script(ChildProcess::Options{
        {TARVELLO_DEMO_SCRIPTS "/make-tls", folder.string()}, environment, folder / "script.log", true});
    TlsRun run;
    run.printed = script.readLine(60).value_or("");
    run.status = script.waitForExit(60);
    return run;
}

TEST(DemoTls, SignsTheServiceAndDeletesTheAuthorityKeyEvenWhenSigningFails) {
    if (!hasProgram("openssl"))
        GTEST_SKIP() << missingProgram("openssl", "openssl");
    const fs::path directory = makeTestDirectory("demo-tls");

    const TlsRun made = makeTls(directory / "made");
    EXPECT_EQ(made.status, 0) << readText(directory / "made" / "script.log");
    EXPECT_EQ(made.printed.size(), 44u) << "a base64 SHA-256 digest";
    EXPECT_TRUE(fs::exists(directory / "made" / "service.pem"));
    EXPECT_FALSE(fs::exists(directory / "made" / "ca.key"));

    // An openssl that fails to sign: the key made before the failure goes too.
    const fs::path shims = directory / "shims";
    writeText(shims / "openssl",
              "#!/bin/sh\n"
              "[ \"$1\" = x509 ] && exit 1\n"
              "exec /usr/bin/openssl \"$@\"\n");
    fs::permissions(shims / "openssl", fs::perms::owner_all);
    const TlsRun failed =
        makeTls(directory / "failed", {{"PATH", shims.string() + ":" + std::string(getenv("PATH"))}});
    EXPECT_NE(failed.status, 0);
    EXPECT_TRUE(fs::exists(directory / "failed" / "ca.pem")) << "the authority was made before the failure";
    EXPECT_FALSE(fs::exists(directory / "failed" / "ca.key"));
}

}  // namespace
}  // namespace tarvello::testing
