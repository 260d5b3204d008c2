#include "linux/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/FileDescriptor.h"

namespace tarvello {
namespace {

constexpr std::string_view temporaryMarker = ".tmp-";

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string temporaryPrefix(const std::filesystem::path& path) {
    return path.filename().string() + std::string(temporaryMarker);
}

}  // namespace

FileReadStatus readWholeFile(const std::filesystem::path& path, std::string& contents) {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the caller; fstat then refuses it.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return errno == ENOENT ? FileReadStatus::missing : FileReadStatus::failed;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileReadStatus::failed;
    // Sized once from the file's length; a file that grows meanwhile is read to its end all the same.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == text.size())
            text.resize(text.size() + 4096);
        const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileReadStatus::failed;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    contents = std::move(text);
    return FileReadStatus::ok;
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    // A unique name per write, so that writers of different files (and threads) never meet.
    std::string temporary = (path.parent_path() / (temporaryPrefix(path) + "XXXXXX")).string();
    bool placed = false;
    {
        FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
        if (file.get() < 0)
            return false;
        placed = ::fchmod(file.get(), 0600) == 0 && writeAll(file.get(), contents) &&
                 ::fsync(file.get()) == 0 && file.close() && ::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!placed) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is durable once the folder entry is on disk. The new file is in place either way, so a
    // failure here does not undo the change.
    FileDescriptor directory(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return true;
}

void removeStrayTemporaryFiles(const std::filesystem::path& path) {
    std::error_code error;
    const std::string prefix = temporaryPrefix(path);
    for (std::filesystem::directory_iterator it(path.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(prefix) && it->is_regular_file(error))
            std::filesystem::remove(it->path(), error);
    }
}

}  // namespace tarvello
