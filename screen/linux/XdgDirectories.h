// The user's base directories as the XDG base-directory rules name them.
#pragma once

#include <filesystem>

namespace tarvello {

// $HOME, else the home directory of the user's password entry; empty when neither is known.
std::filesystem::path userHomeDirectory();
// The absolute path in `variable` (XDG_CONFIG_HOME, XDG_CACHE_HOME), else the home directory joined with
// `fallback` (".config", ".cache"). A relative value is ignored, as the rules require.
std::filesystem::path xdgBaseDirectory(const char* variable, const char* fallback);
// Creates `directory` and its missing parents with mode 0700. True when it exists as a directory afterwards.
bool createPrivateDirectories(const std::filesystem::path& directory);

}  // namespace tarvello
