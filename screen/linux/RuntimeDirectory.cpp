/*
 * Checks XDG_RUNTIME_DIR and replaces it with a fresh temporary folder when it is unusable. The
 * check itself is a pure function over the value and the facts from `stat`, and `ensure` gathers
 * both, acts on the answer and returns an owner only when it made a folder. That owner deletes the
 * folder, so it has to outlive everything that uses sockets there.
 */
#include "linux/RuntimeDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/Log.h"

namespace tarvello {

namespace {

constexpr const char* runtimeVariable = "XDG_RUNTIME_DIR";
constexpr const char* folderTemplate = "tarvello-XXXXXX";

RuntimeDirectoryFacts factsOf(const std::string& path) {
    struct stat info {};
    // A path that cannot be examined yields the default facts, with `exists` false, and is
    // reported as not being a folder.
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {true, S_ISDIR(info.st_mode), info.st_uid, static_cast<mode_t>(info.st_mode & 07777)};
}

// TMPDIR when it is an absolute path short enough for the folder made in it, else /tmp.
std::string temporaryBase() {
    const char* base = std::getenv("TMPDIR");
    // Counts the slash and the 15 bytes of the template, so TMPDIR may have at most 48 bytes for
    // the result to stay within 64.
    if (base && base[0] == '/' &&
        std::strlen(base) + 1 + std::strlen(folderTemplate) <= maxRuntimeDirectoryLength)
        return base;
    return "/tmp";
}

}  // namespace

std::optional<std::string> runtimeDirectoryProblem(const std::optional<std::string>& value,
                                                   const RuntimeDirectoryFacts& facts, uid_t user) {
    if (!value || value->empty())
        return "is not set";
    if ((*value)[0] != '/')
        return "is not an absolute path";
    if (value->size() > maxRuntimeDirectoryLength)
        return "is too long for the sockets placed in it (" + std::to_string(value->size()) + " bytes)";
    if (!facts.exists || !facts.isDirectory)
        return "is not a folder";
    if (facts.owner != user)
        return "belongs to another user";
    // Any permission bit for group or others is refused: 0700 passes, 0750 does not.
    if ((facts.mode & 077) != 0)
        return "is open to other users";
    return std::nullopt;
}

std::unique_ptr<PrivateRuntimeDirectory> PrivateRuntimeDirectory::ensure() {
    const char* current = std::getenv(runtimeVariable);
    const std::optional<std::string> value = current ? std::optional<std::string>(current) : std::nullopt;
    const std::optional<std::string> problem =
        runtimeDirectoryProblem(value, value ? factsOf(*value) : RuntimeDirectoryFacts{}, ::getuid());
    if (!problem)
        return nullptr;
    std::string path = temporaryBase() + "/" + folderTemplate;
    // `mkdtemp` writes the chosen name over the X's in `path` itself, so the lines below use the
    // real folder.
    if (!::mkdtemp(path.data()))
        throw std::runtime_error("no private runtime folder could be made in " + temporaryBase() + ": " +
                                 std::strerror(errno));
    ::setenv(runtimeVariable, path.c_str(), 1);
    consoleLine(std::string(runtimeVariable) + " " + *problem + ": using the private runtime folder " + path);
    return std::unique_ptr<PrivateRuntimeDirectory>(new PrivateRuntimeDirectory(path));
}

PrivateRuntimeDirectory::~PrivateRuntimeDirectory() {
    // The libraries leave their sockets behind; the folder is ours alone, so all of it goes.
    std::error_code error;
    // The `error_code` overload reports failure without throwing, as a destructor must; what
    // cannot be removed stays behind.
    std::filesystem::remove_all(path_, error);
}

}  // namespace tarvello
