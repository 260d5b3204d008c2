/*
 * Decides by name alone which entries of the media folder survive a cleaning and deletes the
 * others. cleanCache turns the records of the application state into a KeptCacheNames;
 * cleanMediaCache lists the folder once, asks isKeptCacheFile about each entry and finally sweeps
 * old ".tmp" files. The kept names must be complete beforehand, because a record missing from them
 * loses its files. The listing helper leaves hidden entries out, so they are neither deleted nor
 * counted by the functions that use it.
 */
#include "service/CacheMaintenance.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "base/Log.h"
#include "engine/AppState.h"
#include "model/MediaCacheFiles.h"

namespace tarvello {

namespace {

// In seconds. A ".tmp" file must be older than this to go, since a younger one may belong to a
// download still under way.
constexpr double staleTemporaryFileAge = 3600;

// Texts removed from an entry's name before it is compared with the kept names, in this order.
constexpr std::array<std::string_view, 7> strippedTexts = {"_thumb", ".mov", ".mp4", ".jpg",
                                                           ".png",   ".mp3", ".vtt"};
// Looked for anywhere in a name, not only at its end. The list differs from strippedTexts: ".mpg"
// is here, while ".jpg" and "_thumb" are not, so a ".jpg" file in the caches root stays.
constexpr std::array<std::string_view, 6> legacyMediaTexts = {".png", ".mov", ".mpg", ".mp4", ".mp3", ".vtt"};

// Removes every occurrence wherever it stands, one text after the other: "abc_thumb.jpg" becomes
// "abc.jpg" and then "abc".
std::string stripMediaTexts(std::string name) {
    for (std::string_view text : strippedTexts) {
        for (std::size_t at = name.find(text); at != std::string::npos; at = name.find(text, at))
            name.erase(at, text.size());
    }
    return name;
}

// The direct entries of a folder, hidden ones left out.
Result<std::vector<std::filesystem::path>> listDirectory(const std::filesystem::path& directory) {
    // The error-code overloads turn a missing or unreadable folder into an Error instead of an
    // exception.
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    if (error)
        return makeError(directory.string() + ": " + error.message());
    std::vector<std::filesystem::path> entries;
    // An increment that fails makes the iterator equal to `end`, so the loop stops there; the
    // check of `error` after it tells a broken-off listing from a complete one.
    for (std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            entries.push_back(it->path());
    }
    if (error)
        return makeError(directory.string() + ": " + error.message());
    return entries;
}

// remove_all takes a folder with its whole content as well as a file, and an entry that is already
// gone counts as success.
Result<void> removeEntry(const std::filesystem::path& entry) {
    std::error_code error;
    std::filesystem::remove_all(entry, error);
    if (error)
        return makeError(entry.string() + ": " + error.message());
    return {};
}

// Best effort: no failure here reaches the caller. `total` counts all listed entries, not just the
// ".tmp" ones, so the caller can report total - deleted as kept. On an early return both counters
// keep the values the caller gave them.
void cleanTemporaryFiles(const Files& files, Date now, std::size_t& deleted, std::size_t& total) {
    std::filesystem::path directory = files.temporaryDirectory();
    std::error_code error;
    if (!std::filesystem::exists(directory, error))
        return;
    Result<std::vector<std::filesystem::path>> entries = listDirectory(directory);
    if (!entries)
        return;
    total = entries->size();
    for (const auto& entry : *entries) {
        // Only the last extension counts: "a.mp4.tmp" is a candidate, "a.tmp.mp4" is not.
        if (entry.extension() != ".tmp")
            continue;
        Result<double> age = fileAge(entry, now);
        // A file whose age cannot be read is kept, as is one of exactly 3600 seconds.
        if (!age || *age <= staleTemporaryFileAge)
            continue;
        std::filesystem::remove(entry, error);
        if (error) {
            consoleLine(
                quoted("Failed to remove temp file " + entry.filename().string() + ": " + error.message()));
        } else {
            ++deleted;
        }
    }
}

}  // namespace

std::string directoryText(const std::filesystem::path& directory) {
    std::string text = "file://" + directory.string();
    if (text.back() != '/')
        text += '/';
    return text;
}

// A stream is kept under its record id, a cacheable record under its file id; a record that is
// neither adds nothing. The keys of the map play no part.
KeptCacheNames keptCacheNames(const std::map<std::string, Media>& mediaById,
                              const std::set<std::string>& activeSplitCacheFileIds,
                              const std::optional<Account>& account) {
    KeptCacheNames kept;
    kept.names = activeSplitCacheFileIds;
    for (const auto& [id, media] : mediaById) {
        if (const StreamMedia* stream = media.stream())
            kept.names.insert(stream->id);
        else if (const CacheableMedia* cacheable = media.cacheable())
            kept.names.insert(cacheable->fileId);
    }
    // Without an account the versions count as 0, which keeps "logo-0" and its siblings. With
    // logoVersion 4 the name "logo-4" is kept and an older "logo-3.png" goes.
    std::int64_t logo = account ? account->logoVersion : 0;
    std::int64_t homeBg = account ? account->homeBgVersion : 0;
    std::int64_t playlistBg = account ? account->playlistBgVersion : 0;
    kept.brandNames = {"logo-" + std::to_string(logo), "home-bg-" + std::to_string(homeBg),
                       "playlist-bg-" + std::to_string(playlistBg)};
    return kept;
}

// First compares the whole stripped name, then tries the prefixes of the original name. With "abc"
// kept, "abc_thumb.jpg" passes the first test and "abc.pdf" the second, while "abcd.pdf" fails
// both. Brand images are matched by the first test only.
bool isKeptCacheFile(const std::string& fileName, const KeptCacheNames& kept) {
    std::string stripped = stripMediaTexts(fileName);
    for (const std::string& brand : kept.brandNames) {
        if (stripped == brand)
            return true;
    }
    if (kept.names.contains(stripped))
        return true;
    // A file of a kept record whose type is not among the stripped extensions (a document, a feed image):
    // the part before any "." or "_thumb" names the record.
    for (std::size_t at = 1; at < fileName.size(); ++at) {
        // Every boundary is tried, not just the first, so a kept name that itself contains a "."
        // is found too: "a.b.pdf" is tested as "a" and then as "a.b". Near the end of the name
        // compare sees fewer than six characters and reports a difference.
        bool boundary = fileName[at] == '.' || fileName.compare(at, 6, "_thumb") == 0;
        if (boundary && kept.names.contains(fileName.substr(0, at)))
            return true;
    }
    return false;
}

Result<void> cleanMediaCache(const Files& files, const KeptCacheNames& kept, Date now) {
    std::optional<std::filesystem::path> directory = mediaDirectoryURL(files);
    if (!directory)
        return {};
    Result<std::vector<std::filesystem::path>> entries = listDirectory(*directory);
    if (!entries)
        return entries.error();
    // The media figure counts kept names, not files, and leaves out the three brand names.
    consoleLine(quoted("Cache Directory " + directoryText(*directory) + " has " +
                       std::to_string(entries->size()) +
                       " files, media: " + std::to_string(kept.names.size())));
    std::size_t removed = 0;
    std::size_t keptCount = 0;
    for (const auto& entry : *entries) {
        std::string name = entry.filename().string();
        if (name.empty()) {
            consoleLine(quoted("no last path?"));
            continue;
        }
        if (isKeptCacheFile(name, kept)) {
            ++keptCount;
            continue;
        }
        ++removed;
        // Returning here also skips the sweep of temporary files and the summary lines. What was
        // removed before stays removed, and the next run lists the folder afresh.
        if (Result<void> removal = removeEntry(entry); !removal)
            return removal;
    }
    // Both stay 0 when the temporary folder is missing or cannot be listed.
    std::size_t deleted = 0;
    std::size_t total = 0;
    cleanTemporaryFiles(files, now, deleted, total);
    consoleLine(quoted("Temp Directory Cleaned " + std::to_string(deleted) + " and kept " +
                       std::to_string(total - deleted)));
    consoleLine(
        quoted("Cache Cleaned " + std::to_string(removed) + " and kept " + std::to_string(keptCount)));
    return {};
}

// The time comes from the state's loop, not from the system clock directly, so the age limit
// follows the loop's notion of now.
Result<void> cleanCache(AppState& state) {
    KeptCacheNames kept =
        keptCacheNames(state.mediaById.get(), state.activeSplitCacheFileIds, state.account.get());
    return cleanMediaCache(state.files(), kept, state.loop().now());
}

// Judges by name alone and needs no records. An unknown caches folder is an error here, whereas
// cleanMediaCache treats it as nothing to do.
Result<void> cleanLegacyCache(const Files& files) {
    std::filesystem::path directory = files.cachesDirectory();
    if (directory.empty())
        return makeError("the caches folder is unknown");
    Result<std::vector<std::filesystem::path>> entries = listDirectory(directory);
    if (!entries)
        return entries.error();
    consoleLine(quoted("RN Cache Directory " + directoryText(directory) + " has " +
                       std::to_string(entries->size()) + " files"));
    std::size_t removed = 0;
    for (const auto& entry : *entries) {
        std::string name = entry.filename().string();
        if (name.empty()) {
            consoleLine(quoted("no last path?"));
            continue;
        }
        // One matching text anywhere is enough: "a.mp4.part" is removed, "notes.txt" stays.
        bool legacy = false;
        for (std::string_view text : legacyMediaTexts)
            legacy = legacy || name.find(text) != std::string::npos;
        if (!legacy)
            continue;
        ++removed;
        if (Result<void> removal = removeEntry(entry); !removal)
            return removal;
    }
    consoleLine(quoted("RN Cache Cleaned " + std::to_string(removed) + " and kept " +
                       std::to_string(entries->size() - removed)));
    return {};
}

// Any failure gives 0 rather than a partial sum, so a caller cannot tell an unmeasurable folder
// from an empty one.
std::int64_t mediaCacheSize(const Files& files) {
    std::optional<std::filesystem::path> directory = mediaDirectoryURL(files);
    if (!directory)
        return 0;
    Result<std::vector<std::filesystem::path>> entries = listDirectory(*directory);
    if (!entries) {
        consoleLine("Error calculating cache size");
        return 0;
    }
    std::int64_t total = 0;
    for (const auto& entry : *entries) {
        std::error_code error;
        // symlink_status does not follow links, so a link is not a regular file here and its
        // target is not counted.
        std::filesystem::file_status status = std::filesystem::symlink_status(entry, error);
        if (error) {
            consoleLine("Error calculating cache size");
            return 0;
        }
        // Subfolders are skipped without descending, so their content is missing from the sum.
        if (!std::filesystem::is_regular_file(status))
            continue;
        std::uintmax_t size = std::filesystem::file_size(entry, error);
        if (error) {
            consoleLine("Error calculating cache size");
            return 0;
        }
        total += static_cast<std::int64_t>(size);
    }
    return total;
}

}  // namespace tarvello
