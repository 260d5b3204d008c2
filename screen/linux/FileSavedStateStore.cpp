/*
 * Keeps one document in one file, clearing leftovers of earlier saves on construction and telling
 * an absent file from an unreadable one on load.
 */
#include "linux/FileSavedStateStore.h"

#include <utility>

#include "linux/AtomicFile.h"
#include "linux/XdgDirectories.h"

namespace tarvello {

FileSavedStateStore::FileSavedStateStore(std::filesystem::path directory) : directory_(std::move(directory)) {
    removeStrayTemporaryFiles(filePath());
}

Result<std::optional<std::string>> FileSavedStateStore::load() const {
    std::string document;
    switch (readWholeFile(filePath(), document)) {
        case FileReadStatus::ok:
            return std::optional<std::string>(std::move(document));
        case FileReadStatus::missing:
            // No file yet is a success holding nothing, so callers can tell it from the error
            // below.
            return std::optional<std::string>();
        case FileReadStatus::failed:
            break;
    }
    return makeError("the saved state " + filePath().string() + " could not be read");
}

bool FileSavedStateStore::save(std::string_view document) {
    // The folder must exist first; if it cannot be made, no write is tried.
    return createPrivateDirectories(directory_) && replaceFileAtomically(filePath(), document);
}

}  // namespace tarvello
