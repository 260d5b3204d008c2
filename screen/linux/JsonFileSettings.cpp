/*
 * Keeps string settings in memory as one JSON object and mirrors each change to a file. The
 * constructor clears leftover temporary files and loads the file once; after that, lookups are
 * answered from memory alone. A change is made on a copy, written out and only then taken over, so
 * a failed write leaves the values in memory as they were. The managed configuration takes a
 * separate path: it is read from disk on each call and never mixed with the settings.
 */
#include "linux/JsonFileSettings.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "base/Log.h"
#include "linux/AtomicFile.h"
#include "linux/XdgDirectories.h"

namespace tarvello {
namespace {

// Parses without throwing; nothing unless the text is one JSON object.
std::optional<nlohmann::json> parseObject(const std::string& text) {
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
    removeStrayTemporaryFiles(filePath());
    load();
}

void JsonFileSettings::load() {
    const auto path = filePath();
    std::string text;
    const auto status = readWholeFile(path, text);
    // A missing file is the ordinary first start: the values stay the empty object and writing
    // stays enabled. A read error, or text that is not a JSON object, goes on to the rename below.
    if (status == FileReadStatus::missing)
        return;
    if (status == FileReadStatus::ok) {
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
    // rename() replaces an existing target, so a second damaged file within the same second needs
    // another name: base, then base-2, base-3 and so on up to base-99.
    for (int suffix = 2; std::filesystem::exists(aside, error) && suffix < 100; ++suffix) {
        aside = base + "-" + std::to_string(suffix);
    }
    if (::rename(path.c_str(), aside.c_str()) == 0) {
        consoleLine("Settings file " + path.string() + " could not be read; kept as " + aside.string() +
                    " and starting with empty settings");
    } else {
        writesDisabled_ = true;
        consoleLine("Settings file " + path.string() +
                    " could not be read and could not be moved aside; settings will not be saved");
    }
}

std::optional<std::string> JsonFileSettings::value(std::string_view key) const {
    // A value of another type, such as a number typed in by hand, reads as absent, because
    // get<std::string>() would throw on it.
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

bool JsonFileSettings::remove(std::string_view key) {
    auto updated = values_;
    // Erasing an unknown key is no error; the file is still written, and the result tells only
    // whether that succeeded.
    updated.erase(std::string(key));
    if (!write(updated))
        return false;
    values_ = std::move(updated);
    return true;
}

bool JsonFileSettings::write(const nlohmann::json& contents) const {
    if (writesDisabled_)
        return false;
    std::string text;
    try {
        text = contents.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return false;  // a key or value that is not UTF-8 cannot be stored as JSON
    }
    // The directory comes first because the temporary file is created in it; if that fails, no
    // replacement is tried.
    return createPrivateDirectories(paths_.directory) && replaceFileAtomically(filePath(), text);
}

nlohmann::json JsonFileSettings::managedConfiguration() const {
    std::string text;
    const auto status = readWholeFile(paths_.managedFile, text);
    if (status == FileReadStatus::missing)
        return nlohmann::json::object();
    if (status == FileReadStatus::ok) {
        if (auto parsed = parseObject(text))
            return std::move(*parsed);
    }
    // The file is read again on each call, so this flag limits the message to the first failure in
    // the object's lifetime.
    if (!reportedManagedProblem_) {
        reportedManagedProblem_ = true;
        consoleLine("Managed configuration " + paths_.managedFile.string() +
                    " is not a readable JSON object; ignoring it");
    }
    return nlohmann::json::object();
}

}  // namespace tarvello
