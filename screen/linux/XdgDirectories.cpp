/*
 * Finds base directories from the environment, with the password database as the last source for
 * the home, and creates directory chains from the top down.
 */
#include "linux/XdgDirectories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tarvello {

std::filesystem::path userHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // The strings in the entry point into this buffer, so the result is copied into a path before
    // the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir) {
        return result->pw_dir;
    }
    return {};
}

std::filesystem::path xdgBaseDirectory(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value) {
        std::filesystem::path path(value);
        if (path.is_absolute())
            return path;
    }
    const auto home = userHomeDirectory();
    return home.empty() ? std::filesystem::path() : home / fallback;
}

bool createPrivateDirectories(const std::filesystem::path& directory) {
    if (directory.empty())
        return false;
    std::error_code error;
    if (std::filesystem::is_directory(directory, error))
        return true;
    const auto parent = directory.parent_path();
    if (!parent.empty() && parent != directory && !createPrivateDirectories(parent))
        return false;
    // EEXIST also comes up when another process made the entry first or when it is a plain file,
    // so the last check decides.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return std::filesystem::is_directory(directory, error);
}

}  // namespace tarvello
