// Whole-file reads and whole-file replacement: a crash at any moment leaves either the old or the new file
// in place, never a part of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvello {

enum class FileReadStatus { ok, missing, failed };

// Reads the regular file at `path` into `contents`.
FileReadStatus readWholeFile(const std::filesystem::path& path, std::string& contents);

// Writes `contents` to a temporary file beside `path` (mode 0600), flushes it to disk, renames it over
// `path` and flushes the folder entry. True once the new file is in place; on failure the old file stays
// and the temporary file is removed. The folder must exist.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Removes the temporary files that interrupted replacements of `path` left behind.
void removeStrayTemporaryFiles(const std::filesystem::path& path);

}  // namespace tarvello
