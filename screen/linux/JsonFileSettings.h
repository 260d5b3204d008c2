// Settings in one JSON object file, $XDG_CONFIG_HOME/tarvello-screen/settings.json, and the managed
// configuration an administrator installs in /etc/tarvello-screen/managed.json.
//
// Every change replaces the file atomically (temporary file in the same directory, fsync, rename, fsync of
// the directory), so a crash leaves either the old or the new file whole. The file is private to the user
// (0600 in a 0700 directory): it holds the device's identity. The saved state is a file of its own beside
// it (FileSavedStateStore); older versions kept it here under "data".
#pragma once

#include <filesystem>
#include <string>

#include "platform/Settings.h"

namespace tarvello {

class JsonFileSettings : public Settings {
  public:
    struct Paths {
        std::filesystem::path directory;    // holds settings.json
        std::filesystem::path managedFile;  // read only
    };
    // $XDG_CONFIG_HOME/tarvello-screen (default ~/.config/tarvello-screen) and
    // /etc/tarvello-screen/managed.json.
    static Paths defaultPaths();

    // Loads the file. A file that cannot be read or is not a JSON object is renamed to
    // "settings.json.corrupt-<unix time>" and the store starts empty; temporary files of an interrupted
    // write are removed.
    explicit JsonFileSettings(Paths paths = defaultPaths());

    std::optional<std::string> value(std::string_view key) const override;
    bool setValue(std::string_view key, std::string value) override;
    bool remove(std::string_view key) override;
    // Read on every call, so an updated installation takes effect. Its contents are never printed: it may
    // carry an activation key.
    nlohmann::json managedConfiguration() const override;

    std::filesystem::path filePath() const { return paths_.directory / fileName; }

    static constexpr const char* fileName = "settings.json";

  private:
    void load();
    // Writes `contents` as the new settings file; true once it is durably in place.
    bool write(const nlohmann::json& contents) const;

    Paths paths_;
    nlohmann::json values_ = nlohmann::json::object();
    // Set when a damaged file could not be moved aside: writing would destroy it.
    bool writesDisabled_ = false;
    mutable bool reportedManagedProblem_ = false;
};

}  // namespace tarvello
