/*
 * Keeps settings as one JSON object in memory and in a private file, and reads a separate managed
 * configuration that is not written here. Construction clears leftover temporary files and then
 * loads the values; lookups afterwards use memory alone. A change is made on a copy, written to
 * disk as a whole, and taken into memory only when the write succeeded, so a failed save leaves
 * the old values in force. A settings file that cannot be used is moved aside, or else saving is
 * turned off.
 */
#include "platform/linux/JsonFileSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/FileDescriptor.h"
#include "base/Log.h"
#include "platform/linux/XdgDirectories.h"

namespace tarvello {
namespace {

// Stands between the file name and the process id in temporary names; the clean-up at startup
// finds leftovers by it, so both uses must agree.
constexpr std::string_view temporaryMarker = ".tmp-";

// One write may take only part of the data: if 4 of 10 bytes go out, the loop goes on with the
// other 6. An interrupted call is repeated.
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

enum class ReadStatus { ok, missing, failed };

// Tells a missing file from an unreadable one, because callers accept the first silently and
// report the second.
ReadStatus readFile(const std::filesystem::path& path, std::string& contents) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // This test comes before the error test, since a missing file may set the error code too.
    if (status.type() == std::filesystem::file_type::not_found)
        return ReadStatus::missing;
    // Directories, pipes and devices are refused before opening; opening a pipe could block.
    if (error || status.type() != std::filesystem::file_type::regular)
        return ReadStatus::failed;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return ReadStatus::failed;
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    if (stream.bad())
        return ReadStatus::failed;
    contents = std::move(buffer).str();
    return ReadStatus::ok;
}

// Parses without throwing; nothing unless the text is one JSON object.
std::optional<nlohmann::json> parseObject(const std::string& text) {
    // The last argument turns exceptions off, so bad text gives a discarded value. An empty file
    // ends up here as well and counts as damaged.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

}  // namespace

JsonFileSettings::Paths JsonFileSettings::defaultPaths() {
    return {xdgBaseDirectory("XDG_CONFIG_HOME", ".config") / "tarvello-screen",
            "/etc/tarvello-screen/managed.json"};
}

JsonFileSettings::JsonFileSettings(Paths paths) : paths_(std::move(paths)) {
    removeStrayTemporaryFiles();
    load();
}

// A missing file leaves the values as they were initialised.
void JsonFileSettings::load() {
    const auto path = filePath();
    std::string text;
    const auto status = readFile(path, text);
    if (status == ReadStatus::missing)
        return;
    if (status == ReadStatus::ok) {
        if (auto parsed = parseObject(text)) {
            values_ = std::move(*parsed);
            return;
        }
    }
    // Keep the damaged file for inspection instead of overwriting it with the next change.
    const std::string base =
        path.string() + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::filesystem::path aside = base;
    std::error_code error;
    // Tries the plain name first, then the endings -2, -3 and so on, for files set aside within
    // the same second.
    for (int suffix = 2; std::filesystem::exists(aside, error) && suffix < 100; ++suffix) {
        aside = base + "-" + std::to_string(suffix);
    }
    if (::rename(path.c_str(), aside.c_str()) == 0) {
        consoleLine("Settings file " + path.string() + " could not be read; kept as " + aside.string() +
                    " and starting with empty settings");
    } else {
        // The damaged file is still in place, and the next save would replace it, so every write
        // from now on is refused.
        writesDisabled_ = true;
        consoleLine("Settings file " + path.string() +
                    " could not be read and could not be moved aside; settings will not be saved");
    }
}

// A process that ended between creating its temporary file and renaming it leaves that file
// behind. An unreadable or missing directory simply ends the loop.
void JsonFileSettings::removeStrayTemporaryFiles() const {
    std::error_code error;
    const std::string prefix = std::string(fileName) + std::string(temporaryMarker);
    for (std::filesystem::directory_iterator it(paths_.directory, error), end; !error && it != end;
         it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(prefix) && it->is_regular_file(error))
            std::filesystem::remove(it->path(), error);
    }
}

// A stored value of another type, such as a number, reads as absent, yet stays in the object and
// is written back with the next change.
std::optional<std::string> JsonFileSettings::value(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

bool JsonFileSettings::setValue(std::string_view key, std::string value) {
    auto updated = values_;
    updated[std::string(key)] = std::move(value);
    if (!write(updated))
        return false;
    values_ = std::move(updated);
    return true;
}

// Removing an absent key still rewrites the file and succeeds.
bool JsonFileSettings::remove(std::string_view key) {
    auto updated = values_;
    updated.erase(std::string(key));
    if (!write(updated))
        return false;
    values_ = std::move(updated);
    return true;
}

// Replaces the settings file in one step: the text goes to a temporary file in the same directory,
// which is then renamed over the old one. Readers see either the old contents or the new, never a
// part.
bool JsonFileSettings::write(const nlohmann::json& contents) const {
    if (writesDisabled_)
        return false;
    std::string text;
    try {
        text = contents.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return false;  // a key or value that is not UTF-8 cannot be stored as JSON
    }
    if (!createPrivateDirectories(paths_.directory))
        return false;

    static unsigned counter = 0;
    // The process id separates processes and the counter separates saves within one; O_EXCL makes
    // the open fail rather than reuse an existing file.
    const auto temporary = paths_.directory / (std::string(fileName) + std::string(temporaryMarker) +
                                               std::to_string(::getpid()) + "-" + std::to_string(++counter));
    bool placed = false;
    {
        FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (file.get() < 0)
            return false;
        // The order matters, and the first failure skips the rest. The data is synced before the
        // rename, so that a crash cannot leave the final name on unfinished contents, and fchmod
        // sets the mode whatever the umask is.
        placed = ::fchmod(file.get(), 0600) == 0 && writeAll(file.get(), text) && ::fsync(file.get()) == 0 &&
                 file.close() && ::rename(temporary.c_str(), filePath().c_str()) == 0;
    }
    if (!placed) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is durable once the directory entry is on disk. The new file is in place either way, so a
    // failure here does not undo the change.
    FileDescriptor directory(::open(paths_.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return true;
}

// Reads the file afresh on each call. Anything unusable counts as an empty object, and the flag
// limits the console message to one per settings object.
nlohmann::json JsonFileSettings::managedConfiguration() const {
    std::string text;
    const auto status = readFile(paths_.managedFile, text);
    if (status == ReadStatus::missing)
        return nlohmann::json::object();
    if (status == ReadStatus::ok) {
        if (auto parsed = parseObject(text))
            return std::move(*parsed);
    }
    if (!reportedManagedProblem_) {
        reportedManagedProblem_ = true;
        consoleLine("Managed configuration " + paths_.managedFile.string() +
                    " is not a readable JSON object; ignoring it");
    }
    return nlohmann::json::object();
}

}  // namespace tarvello
