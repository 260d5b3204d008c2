// The saved state as a JSON file of its own beside the settings file, "data.json" in
// $XDG_CONFIG_HOME/tarvello-screen: the document itself, so that launch reads it without unescaping.
//
// Each save replaces the file atomically (temporary file, fsync, rename, fsync of the folder), so a crash
// leaves the old or the new state whole. Private to the user (0600 in a 0700 folder), like the settings.
#pragma once

#include <filesystem>

#include "platform/SavedStateStore.h"

namespace tarvello {

class FileSavedStateStore : public SavedStateStore {
  public:
    // Removes the temporary files of an interrupted save.
    explicit FileSavedStateStore(std::filesystem::path directory);

    Result<std::optional<std::string>> load() const override;
    bool save(std::string_view document) override;

    std::filesystem::path filePath() const { return directory_ / fileName; }

    static constexpr const char* fileName = "data.json";

  private:
    std::filesystem::path directory_;
};

}  // namespace tarvello
