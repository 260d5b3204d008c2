/*
 * Puts playlists in the order of their composed names. Each name is turned into a key once, then
 * indexes are sorted by key and the pointers rearranged to match, so the playlists themselves are
 * not moved and no name is composed again for a comparison. The visible list is the state's active
 * playlists put through this same sort.
 */
#include "remote/WebRemotePlaylistOrder.h"
#include "engine/AppState.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace tarvello {
namespace {

// UTF-8 keeps the order of scalar values, so composed names compare as plain bytes.
std::string composedName(const std::string& name) {
    // Plain ASCII is composed already; most names are, and the list is sorted every second.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return name;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without a working normalizer the name serves as its own key: the playlist stays in the list,
    // though perhaps in another place.
    if (U_FAILURE(status) || nfc == nullptr)
        return name;
    // "e" followed by U+0301 becomes the single U+00E9, so both spellings of the letter sort
    // alike.
    icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(name), status);
    if (U_FAILURE(status))
        return name;
    std::string result;
    composed.toUTF8String(result);
    return result;
}

}  // namespace

void sortPlaylistsByName(std::vector<const Playlist*>& playlists) {
    std::vector<std::string> keys;
    keys.reserve(playlists.size());
    for (const Playlist* playlist : playlists)
        keys.push_back(composedName(playlist->name));
    std::vector<std::size_t> order(playlists.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Names b, a, b turn the order 0, 1, 2 into 1, 0, 2. Strings compare their bytes as unsigned,
    // so names starting outside ASCII come after those starting within it.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<const Playlist*> sorted;
    sorted.reserve(playlists.size());
    for (std::size_t index : order)
        sorted.push_back(playlists[index]);
    playlists = std::move(sorted);
}

std::vector<const Playlist*> webRemoteVisiblePlaylists(const AppState& state) {
    std::vector<const Playlist*> visible = state.activeRemotePlaylists();
    sortPlaylistsByName(visible);
    return visible;
}

}  // namespace tarvello
