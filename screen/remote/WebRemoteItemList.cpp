/*
 * Flattens a playlist into the entries the control page can jump to and turns them into records.
 * One visitor walks the playlist's ids, skips what is not listed and puts children in place of
 * their mix carrier; the list and the count both run through it, so they agree for the same state.
 * The request handler chains the steps: readiness, playlist lookup, list, records, encoding. No
 * results are kept here between calls.
 */
#include "remote/WebRemoteItemList.h"

#include <map>

#include "engine/AppState.h"
#include "remote/WebRemoteContent.h"
#include "remote/WebRemoteItemConversion.h"
#include "remote/WebRemoteReadiness.h"

namespace tarvello {

namespace {
// The children of the mix's driving track in track order; none without a driving track.
std::vector<PlaylistItem> drivingTrackChildren(const PlaylistItem& mix,
                                               const std::vector<PlaylistItem>& children) {
    std::vector<PlaylistItem> onTrack;
    std::optional<MixTrack> driver = effectiveMixDriver(mix.mixDriver, children);
    if (!driver)
        return onTrack;
    // The track yields ids, so each is looked up again among the children. This keeps the track's
    // order, not that of the children: ids b, a over children a, b, c give b, a. An id without a
    // child is dropped.
    for (const std::string& id : mixTrackItemIds(*driver, children)) {
        for (const PlaylistItem& child : children) {
            if (child.id == id) {
                onTrack.push_back(child);
                break;
            }
        }
    }
    return onTrack;
}
}  // namespace

namespace {
// Visits the entries of the playlist's list in order, without copying the plain items.
template <class Visit>
void visitWebRemoteItemList(const AppState& state, const Playlist& playlist, Visit&& visit) {
    const ItemsById& items = state.itemsById.get();
    for (const std::string& id : playlist.itemIds) {
        auto found = items.find(id);
        if (found == items.end())
            continue;
        const PlaylistItem& item = found->second;
        // A child is skipped even when the playlist names it directly: children enter the list
        // only through their carrier, further down.
        if (item.playlistId != playlist.id || item.parentItemId)
            continue;
        if (isSplit(item) && !isPlayable(item, items, &state.mediaById.get()))
            continue;
        // An item that does not open up is visited as the map's own entry, without a copy.
        if (!item.childItemIds || item.childItemIds->empty() || !isWebRemoteMixCarrier(state, item)) {
            visit(item);
            continue;
        }
        std::vector<PlaylistItem> children = webRemoteChildren(state, item);
        if (isMix(item))
            children = drivingTrackChildren(item, children);
        // A carrier left without children, such as a mix without a driving track, is listed itself
        // so that it does not vanish from the page. Otherwise the children replace it: three of
        // them give three entries and none for the carrier.
        if (children.empty())
            visit(item);
        for (const PlaylistItem& child : children)
            visit(child);
    }
}
}  // namespace

std::vector<PlaylistItem> webRemoteItemList(const AppState& state, const Playlist& playlist) {
    std::vector<PlaylistItem> list;
    // The copy is needed: opened children live in a vector that ends with the visitor's loop step,
    // so a kept pointer would dangle.
    visitWebRemoteItemList(state, playlist, [&](const PlaylistItem& entry) { list.push_back(entry); });
    return list;
}

std::size_t webRemoteItemCount(const AppState& state, const Playlist& playlist) {
    std::size_t count = 0;
    visitWebRemoteItemList(state, playlist, [&](const PlaylistItem&) { ++count; });
    return count;
}

std::vector<WebRemoteItem> makeWebRemoteItems(const AppState& state, WebRemoteCatalog& catalog,
                                              const std::vector<PlaylistItem>& list) {
    // Finished summaries by carrier id, for this call only: ten children of one mix cost one
    // summary, copied into ten records.
    std::map<std::string, WebRemoteMix> summaries;
    std::vector<WebRemoteItem> records;
    records.reserve(list.size());
    for (const PlaylistItem& item : list) {
        std::optional<WebRemoteMix> mix;
        if (const PlaylistItem* parent = webRemoteMixParent(state, item)) {
            auto summary = summaries.find(parent->id);
            if (summary == summaries.end())
                summary = summaries.emplace(parent->id, makeWebRemoteMix(state, catalog, *parent)).first;
            mix = summary->second;
        }
        records.push_back(makeWebRemoteItem(state, catalog, item, std::move(mix)));
    }
    return records;
}

WebRemoteResponse webRemotePlaylistItemsResponse(const AppState& state, WebRemoteCatalog& catalog,
                                                 const std::string& playlistId) {
    // Tested before the lookup, so a screen that is not ready answers 409 even for an unknown
    // playlist.
    if (!isWebRemoteReady(state))
        return WebRemoteResponse::error(409, "Screen is not activated");
    const auto& playlists = state.playlistsById.get();
    auto found = playlists.find(playlistId);
    if (found == playlists.end())
        return WebRemoteResponse::error(404, "Playlist not found");
    std::vector<WebRemoteItem> records =
        makeWebRemoteItems(state, catalog, webRemoteItemList(state, found->second));
    return WebRemoteResponse::encoded(encodeToJson(records));
}

}  // namespace tarvello
