/*
 * Turns the control page's records into JSON objects with a fixed set of keys. Encoding nests: the
 * snapshot encodes its playlists, items and progress, and an item its mix and split regions,
 * through the overload for each type. The keys are listed by hand, so a field added to a record
 * has to be added here too or it never reaches the page.
 */
#include "remote/WebRemoteRecords.h"

namespace tarvello {

namespace {
// An absent value is written as null, never left out.
template <class T>
Json orNull(const std::optional<T>& value) {
    // Only absence gives null: a present 0, empty text or empty list keeps its own form, so the
    // page can tell "none" from "not known".
    return value ? encodeJson(*value) : Json(nullptr);
}
}  // namespace

Json encodeJson(const WebRemoteSplitRegion& region) {
    return Json{
        {"id", region.id}, {"thumbnailPath", orNull(region.thumbnailPath)}, {"fit", encodeJson(region.fit)}};
}

// Counts are plain numbers and durations optional, so a mix without audio can send an audioCount
// of 0 beside a null audioDurationSeconds.
Json encodeJson(const WebRemoteMix& mix) {
    return Json{{"id", mix.id},
                {"name", mix.name},
                {"slideCount", mix.slideCount},
                {"durationSeconds", orNull(mix.durationSeconds)},
                {"audioCount", mix.audioCount},
                {"audioDurationSeconds", orNull(mix.audioDurationSeconds)},
                {"shuffleAudio", mix.shuffleAudio},
                {"driver", orNull(mix.driver)}};
}

// The duration and its debug reason are written independently; neither is left out because the
// other is there.
Json encodeJson(const WebRemoteItem& item) {
    return Json{{"id", item.id},
                {"name", item.name},
                {"kind", encodeJson(item.kind)},
                {"durationSeconds", orNull(item.durationSeconds)},
                {"durationDebugReason", orNull(item.durationDebugReason)},
                {"thumbnailPath", orNull(item.thumbnailPath)},
                {"splitLayout", orNull(item.splitLayout)},
                {"splitRegions", orNull(item.splitRegions)},
                {"mix", orNull(item.mix)},
                {"nextAction", encodeJson(item.nextAction)},
                {"transition", orNull(item.transition)},
                {"volume", orNull(item.volume)},
                {"subtitles", item.subtitles}};
}

// The numbers go through encodeJson because that is where a value that is not finite is refused: a
// NaN total throws instead of being written.
Json encodeJson(const WebRemoteProgress& progress) {
    return Json{{"elapsedSeconds", encodeJson(progress.elapsedSeconds)},
                {"totalSeconds", encodeJson(progress.totalSeconds)}};
}

// Carries the number of entries only; the entries themselves travel as item records.
Json encodeJson(const WebRemotePlaylist& playlist) {
    return Json{{"id", playlist.id}, {"name", playlist.name}, {"itemCount", playlist.itemCount}};
}

// The current and next items are whole records, so an item may be written there and again in the
// list. An exception from a nested record, say a progress with an infinite total, ends the whole
// snapshot, so no partial one is returned.
Json encodeJson(const WebRemoteSnapshot& snapshot) {
    return Json{{"analyticsMixpanelToken", snapshot.analyticsMixpanelToken},
                {"analyticsPosthogKey", snapshot.analyticsPosthogKey},
                {"analyticsPosthogHost", snapshot.analyticsPosthogHost},
                {"accountId", orNull(snapshot.accountId)},
                {"screenId", orNull(snapshot.screenId)},
                {"screenName", snapshot.screenName},
                {"status", encodeJson(snapshot.status)},
                {"playing", snapshot.playing},
                {"activePlaylistId", orNull(snapshot.activePlaylistId)},
                {"selectedPlaylistId", orNull(snapshot.selectedPlaylistId)},
                {"focusedItemId", orNull(snapshot.focusedItemId)},
                {"index", orNull(snapshot.index)},
                {"current", orNull(snapshot.current)},
                {"progress", orNull(snapshot.progress)},
                {"next", orNull(snapshot.next)},
                {"nextLabel", snapshot.nextLabel},
                {"playlists", encodeJson(snapshot.playlists)},
                {"items", encodeJson(snapshot.items)}};
}

}  // namespace tarvello
