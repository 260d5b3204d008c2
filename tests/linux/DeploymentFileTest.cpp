/*
 * Exercises readDeploymentSettings against real files in a fresh test folder. Its result has three
 * outcomes: an error with a message, success without a value when no candidate exists, or success
 * holding the settings and the trusted roots' PEM text. The first test changes only what is on
 * disk between calls, with one fixed candidate list, to show which file counts. The second runs a
 * table of cases, each spoiling one thing about an otherwise acceptable file and store, and
 * compares the whole error message.
 */
#include "app/DeploymentFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "FileTestSupport.h"
#include "fixtures/TestCertificates.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

TEST(DeploymentFile, TheFirstFileThatExistsCountsAndAnUnreadableOneIsAnError) {
    const auto directory = makeTestDirectory("deployment-file");
    const auto system = directory / "etc" / "deployment.json";
    const auto user = directory / "config" / "deployment.json";
    // The order is the precedence: the administrator's path comes before the user's.
    const std::vector<DeploymentFile> candidates{{system}, {user}};

    auto none = readDeploymentSettings(candidates);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value()) << "no file: the build's values";

    writeText(user, R"({"webAppURL": "https://user.test/"})");
    auto userOnly = readDeploymentSettings(candidates);
    ASSERT_TRUE(userOnly && userOnly->has_value());
    EXPECT_EQ((*userOnly)->settings.webAppURL, "https://user.test/");

    // The user's file stays in place, so this result shows precedence and not merely the only file
    // present.
    writeText(system, R"({"webAppURL": "https://admin.test/"})");
    auto both = readDeploymentSettings(candidates);
    ASSERT_TRUE(both && both->has_value());
    EXPECT_EQ((*both)->settings.webAppURL, "https://admin.test/") << "the administrator's file wins";

    // Still well-formed JSON: only the scheme changes from https to http, while the valid user
    // file remains available as a tempting fallback.
    writeText(system, R"({"webAppURL": "http://admin.test/"})");
    auto broken = readDeploymentSettings(candidates);
    ASSERT_FALSE(broken) << "a broken file never falls back to the next";
    EXPECT_EQ(broken.error().message, system.string() + ": \"webAppURL\" must be an https address");
}

// Whoever can write the file or its trust store chooses the service and the certificates the program trusts.
TEST(DeploymentFile, FilesAnotherUserCouldHaveWrittenAreRefusedWithTheirReason) {
    const auto directory = makeTestDirectory("deployment-trust");
    const fs::path roots = directory / "roots.pem";
    const std::string pem = makeRootCertificate("Deployment Root", KeyKind::rsa).certificatePem();
    writeText(roots, pem);
    fs::permissions(roots, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The path goes into the JSON text unescaped, so it must hold no quote or backslash.
    const auto settingsNaming = [](const fs::path& store) {
        return R"({"webAppURL": "https://corp.test/", "trustStore": ")" + store.string() + "\"}";
    };
    // Differs from the running user and, when that is root, from root too: 0 gives 4242.
    const uid_t stranger = ::geteuid() + 4242;

    // A deployment file (or the trust store it names) set up by `prepare`, read as the user's or root's.
    struct Case {
        const char* name;
        bool rootOnly;
        std::function<void(const fs::path& file, const fs::path& store)> prepare;
        std::string refusedFile;  // "file" or "store"; empty: accepted
        const char* reason;
    };
    // A group of -1 leaves the group unchanged; the result is false when the system refuses the
    // change.
    const auto chownTo = [](uid_t owner) {
        return [owner](const fs::path& path) {
            return ::chown(path.c_str(), owner, static_cast<gid_t>(-1)) == 0;
        };
    };
    // The ownership cases clear this through their reference capture. They stand last in the table
    // because the skip it triggers leaves the whole test, and the cases before them have run by
    // then.
    bool canChown = true;
    const Case cases[] = {
        {"private file and store", false, [](const fs::path&, const fs::path&) {}, "", ""},
        {"file behind a symbolic link", false,
         [&](const fs::path& file, const fs::path&) {
             // The link replaces the original path, so the expected message names the link, not
             // the ".real" file behind it.
             writeText(file.string() + ".real", settingsNaming(roots));
             fs::remove(file);
             fs::create_symlink(file.string() + ".real", file);
         },
         "file", "is a symbolic link"},
        {"group-writable file", false,
         [](const fs::path& file, const fs::path&) {
             fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
         },
         "file", "is writable by users other than its owner"},
        {"world-writable store", false,
         [](const fs::path&, const fs::path& store) {
             fs::permissions(store, fs::perms::others_write, fs::perm_options::add);
         },
         "store", "is writable by users other than its owner"},
        {"store behind a symbolic link", false,
         [&](const fs::path&, const fs::path& store) {
             // The target holds the same PEM text as the store it replaces, so only the link can
             // cause the refusal.
             fs::remove(store);
             fs::create_symlink(roots, store);
         },
         "store", "is a symbolic link"},
        {"store that is a folder", false,
         [](const fs::path&, const fs::path& store) {
             fs::remove(store);
             fs::create_directory(store);
         },
         "store", "is not a regular file"},
        {"file of another user", false,
         [&](const fs::path& file, const fs::path&) { canChown = canChown && chownTo(stranger)(file); },
         "file", "is owned by another user"},
        {"administrator's store of another user", true,
         [&](const fs::path&, const fs::path& store) { canChown = canChown && chownTo(stranger)(store); },
         "store", "is not owned by root"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A numbered folder per case keeps one case's links and modes away from the next.
        const fs::path folder = directory / std::to_string(index++);
        const fs::path file = folder / "deployment.json";
        const fs::path store = folder / "store.pem";
        writeText(store, pem);
        writeText(file, settingsNaming(store));
        // Modes are set to 0600 explicitly, so the umask cannot add a write bit that changes the
        // reason. This must precede prepare, since it replaces the whole mode: a 0620 made there
        // would be undone.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
        if (c.rootOnly && ::geteuid() != 0)
            continue;  // only root makes files of root
        c.prepare(file, store);
        if (!canChown)
            GTEST_SKIP() << "files of another user need root to make";
        auto read = readDeploymentSettings({{file, c.rootOnly}});
        if (c.refusedFile.empty()) {
            ASSERT_TRUE(read) << read.error().message;
            ASSERT_TRUE(read->has_value());
            EXPECT_EQ((*read)->trustedRootsPem, pem);
            continue;
        }
        // A successful result has no error to compare, so the case fails here and the loop goes on
        // to the others.
        if (read) {
            ADD_FAILURE() << "accepted";
            continue;
        }
        EXPECT_EQ(read.error().message, (c.refusedFile == "file" ? file : store).string() + ": " + c.reason);
    }
}

}  // namespace
}  // namespace tarvello::testing
