/*
 * Builds a uniquely named directory tree on construction and deletes it with its contents on
 * destruction.
 */
#include "sim/TempFiles.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tarvello {

namespace {

std::filesystem::path temporaryBase() {
    // An empty value counts as unset, and a path that cannot be made a directory falls back to the
    // system's.
    if (const char* base = std::getenv("TARVELLO_TEST_TMP"); base && *base) {
        std::error_code error;
        std::filesystem::create_directories(base, error);
        if (std::filesystem::is_directory(base, error))
            return base;
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace

TempFiles::TempFiles() {
    std::string pattern = (temporaryBase() / "files-XXXXXX").string();
    // `mkdtemp` replaces the X's in place, so `pattern` holds the real path only after this call.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    root_ = pattern;
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(mediaDirectory());
    std::filesystem::create_directories(temporaryDirectory());
}

TempFiles::~TempFiles() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}

std::optional<VolumeCapacity> TempFiles::volumeCapacity(const std::filesystem::path&) const {
    return capacity_;
}

}  // namespace tarvello
