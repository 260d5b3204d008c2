// The runtime folder for the session's sockets: when the given one can be used, and the private one the
// program makes when it cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Log.h"
#include "linux/RuntimeDirectory.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

TEST(RuntimeDirectory, UsableOnlyWhenShortPrivateAndOwnedByTheUser) {
    const uid_t user = 1000;
    const RuntimeDirectoryFacts privateFolder{true, true, user, 0700};
    // Made of slashes alone, this path is absolute and exactly at the limit, so it must be
    // accepted. One more byte gives the 65 that the message below names.
    const std::string longest(maxRuntimeDirectoryLength, '/');
    struct Case {
        std::optional<std::string> value;
        RuntimeDirectoryFacts facts;
        std::optional<std::string> problem;
    };
    // The value is judged before the facts: an unset or empty one is reported as not set, whatever
    // its facts are. Access for the group alone is enough to refuse a folder, as 0750 shows.
    const Case cases[] = {
        {"/run/user/1000", privateFolder, std::nullopt},
        {longest, privateFolder, std::nullopt},
        {std::nullopt, {}, "is not set"},
        {"", {}, "is not set"},
        {"run/user/1000", privateFolder, "is not an absolute path"},
        {longest + "x", privateFolder, "is too long for the sockets placed in it (65 bytes)"},
        {"/run/user/1000", {}, "is not a folder"},
        {"/run/user/1000", {true, false, user, 0600}, "is not a folder"},
        {"/run/user/1000", {true, true, 0, 0700}, "belongs to another user"},
        {"/run/user/1000", {true, true, user, 0750}, "is open to other users"},
        {"/tmp", {true, true, user, 01777}, "is open to other users"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtimeDirectoryProblem(c.value, c.facts, user), c.problem) << c.value.value_or("(unset)");
}

// Sets XDG_RUNTIME_DIR for the test's span and puts the earlier value back after it.
class RuntimeVariable {
  public:
    explicit RuntimeVariable(const std::optional<std::string>& value) {
        // getenv points into the environment, which setenv may change, so the text is copied
        // first. With no earlier value saved_ stays empty, and the destructor then unsets the
        // variable.
        if (const char* saved = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = saved;
        if (value)
            ::setenv("XDG_RUNTIME_DIR", value->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeVariable() {
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    RuntimeVariable(const RuntimeVariable&) = delete;
    RuntimeVariable& operator=(const RuntimeVariable&) = delete;

  private:
    std::optional<std::string> saved_;
};

TEST(RuntimeDirectory, MakesAPrivateFolderForTheRunWhenTheGivenOneCannotServe) {
    // A slash and 84 letters make 85 bytes against the limit of 64; the logged line gives that
    // number.
    RuntimeVariable unusable("/" + std::string(maxRuntimeDirectoryLength + 20, 'r'));
    ConsoleCapture console;
    fs::path made;
    {
        const auto folder = PrivateRuntimeDirectory::ensure();
        ASSERT_TRUE(folder);
        // Kept outside the block, so that the path can still be checked once the folder's owner is
        // gone.
        made = folder->path();
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), made.string());
        EXPECT_LE(made.string().size(), maxRuntimeDirectoryLength);
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask keeps the setuid, setgid and sticky bits too, so 0700 must match with none of
        // them set.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, ::getuid());
        // A socket the libraries left behind goes with it.
        fs::create_directories(made / "webkitgtk");
        // The first call pointed the variable at the new folder, so this one finds it usable and
        // makes nothing.
        EXPECT_EQ(PrivateRuntimeDirectory::ensure(), nullptr) << "the private folder serves as it is";
    }
    // The end of the block destroyed the owner, which removes the folder together with the
    // subfolder made in it.
    EXPECT_FALSE(fs::exists(made));
    // One line for two calls: the second had nothing to replace and logs nothing.
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(
        console.lines()[0],
        "XDG_RUNTIME_DIR is too long for the sockets placed in it (85 bytes): using the private runtime "
        "folder " +
            made.string());
}

}  // namespace
}  // namespace tarvello
