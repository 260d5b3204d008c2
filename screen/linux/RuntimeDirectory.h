// The folder for the session's sockets (XDG_RUNTIME_DIR). GTK, D-Bus and WebKit place sockets there, or,
// when it is unset, under the cache folder, whose path can be too long for a socket address: WebKit's web
// process then cannot start and WebKitGTK ends the program. When the given folder cannot be used, the
// program makes a private one of its own under the system's temporary folder for its run.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarvello {

// The longest runtime folder path that leaves room for the longest socket name the libraries put below
// it ("/webkitgtk/dbus-proxy-XXXXXX" and the like) within a socket address's 107 bytes.
inline constexpr std::size_t maxRuntimeDirectoryLength = 64;

// What the runtime folder's path names, as stat() tells it.
struct RuntimeDirectoryFacts {
    bool exists = false;
    bool isDirectory = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

// Why the value of XDG_RUNTIME_DIR (none when unset) cannot serve as this user's runtime folder, or nothing
// when it can: it must be an absolute, short enough path of a folder that belongs to `user` and that no
// one else may enter.
std::optional<std::string> runtimeDirectoryProblem(const std::optional<std::string>& value,
                                                   const RuntimeDirectoryFacts& facts, uid_t user);

// A private runtime folder made for this run (mode 0700); removed with everything in it when it goes.
class PrivateRuntimeDirectory {
  public:
    // Leaves a usable XDG_RUNTIME_DIR as it is (nothing made). Otherwise makes a private folder, points
    // XDG_RUNTIME_DIR at it and says so once on the console. Call before GLib, GTK or WebKit read it; the
    // caller must not have started threads that read the environment. Throws when no folder can be made.
    static std::unique_ptr<PrivateRuntimeDirectory> ensure();
    ~PrivateRuntimeDirectory();
    PrivateRuntimeDirectory(const PrivateRuntimeDirectory&) = delete;
    PrivateRuntimeDirectory& operator=(const PrivateRuntimeDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    explicit PrivateRuntimeDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace tarvello
