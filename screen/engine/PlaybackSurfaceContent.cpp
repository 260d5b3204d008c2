/*
 * Answers a surface's questions about one slot from the content's own fields: its identity text,
 * whether a player layer or a picture draws it, and whether to await readiness. The video test
 * also gates the start of playback.
 */
#include "engine/PlaybackSurfaceContent.h"

namespace tarvello {

std::string PlaybackSurfaceContent::identity() const {
    if (splitSnapshot)
        return splitSnapshot->identity();
    return id.value_or("none") + ":" + std::to_string(version);
}

bool PlaybackSurfaceContent::hasVideoLayer() const {
    if (!media)
        return false;
    if (const StreamMedia* stream = media->stream())
        return stream->type == StreamType::HLS;
    return media->cacheable()->mediaType == MediaType::video;
}

bool PlaybackSurfaceContent::hasPicture() const {
    return media && media->isPicture();
}

bool PlaybackSurfaceContent::requiresDisplayReadiness() const {
    if (hasVideoLayer() || hasPicture())
        return true;
    if (!splitSnapshot)
        return false;
    for (const auto& [region, items] : splitSnapshot->regionItems()) {
        // One region with an item is enough; a split whose regions are all empty counts as ready
        // at once.
        if (!items.empty())
            return true;
    }
    return false;
}

void PlaybackSurfaceContent::playIfNeeded(bool userPaused, bool playbackBlockedByOutput) const {
    if (hasVideoLayer() && player && !userPaused && !playbackBlockedByOutput)
        player->playImmediately(1.0);
}

}  // namespace tarvello
