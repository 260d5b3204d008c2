/*
 * Goes through the candidate files in order and turns the first one that exists into settings,
 * along with the root certificates they name. Both the settings file and the trust store pass
 * through readTrustedFile(), which has three outcomes: an error, an empty optional for a missing
 * file, or the text. Only a missing candidate lets the search go on. Any other failure ends it, so
 * a broken administrator's file never gives way quietly to the user's.
 */
#include "app/DeploymentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/FileDescriptor.h"
#include "linux/XdgDirectories.h"

namespace tarvello {

namespace {

// Far more than any settings file or bundle of root certificates.
constexpr off_t largestFile = 4 << 20;

// Compares the normalized text of the path: "/home/../etc/a.pem" counts as under /etc, while
// "/etcetera/a.pem" does not, thanks to the closing slash.
bool isUnderEtc(const std::filesystem::path& path) {
    return path.lexically_normal().string().starts_with("/etc/");
}

// The whole file, opened without following a link and checked on the open descriptor, so that what is
// checked is what is read. Nothing when it does not exist.
Result<std::optional<std::string>> readTrustedFile(const std::filesystem::path& path, bool rootOnly) {
    auto refuse = [&](const std::string& why) { return makeError(path.string() + ": " + why); };
    // Non-blocking, so that a named pipe in its place cannot stall the start.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        // This is how open() reports a link in the last part of the path when O_NOFOLLOW is given.
        if (errno == ELOOP)
            return refuse("is a symbolic link");
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse("is not a regular file");
    // Mode 0644 passes, 0664 is refused for its group write bit.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return refuse("is writable by users other than its owner");
    // The path counts as well as the flag: a user's settings file may name a trust store under
    // /etc, and that store then has to belong to root.
    if (rootOnly || isUnderEtc(path)) {
        if (info.st_uid != 0)
            return refuse("is not owned by root");
    } else if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        return refuse("is owned by another user");
    }
    // Checked before the buffer is allocated. Exactly 4 MiB (4,194,304 bytes) is still accepted.
    if (info.st_size > largestFile)
        return refuse("is too large");
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    // read() may deliver less than asked for, so the loop goes on from where the last call
    // stopped.
    while (filled < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // If the file shrank after fstat(), the loop ended early; this cuts off the zero bytes that
    // were never filled.
    text.resize(filled);
    return std::optional<std::string>(std::move(text));
}

}  // namespace

std::vector<DeploymentFile> standardDeploymentFiles() {
    return {{"/etc/tarvello-screen/deployment.json", true},
            {xdgBaseDirectory("XDG_CONFIG_HOME", ".config") / "tarvello-screen" / "deployment.json", false}};
}

Result<std::optional<InstalledDeployment>> readDeploymentSettings(
    const std::vector<DeploymentFile>& candidates) {
    for (const auto& file : candidates) {
        auto text = readTrustedFile(file.path, file.rootOnly);
        if (!text)
            return text.error();
        if (!*text)
            continue;
        auto settings = DeploymentSettings::parse(**text);
        if (!settings)
            return makeError(file.path.string() + ": " + settings.error().message);
        InstalledDeployment installed{std::move(*settings), std::nullopt};
        if (const auto& store = installed.settings.trustStore) {
            auto roots = readTrustedFile(*store, file.rootOnly);
            if (!roots)
                return roots.error();
            // Unlike a missing candidate, a missing store is an error: going on would drop the
            // certificates the settings ask for.
            if (!*roots)
                return makeError(*store + ": does not exist");
            installed.trustedRootsPem = std::move(**roots);
        }
        return std::optional<InstalledDeployment>(std::move(installed));
    }
    return std::optional<InstalledDeployment>();
}

}  // namespace tarvello
