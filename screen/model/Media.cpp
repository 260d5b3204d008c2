/*
 * Answers questions about a media by looking at whichever record its variant holds. The predicates
 * try the stream first and otherwise rely on the cacheable record being there.
 */
#include "model/Media.h"

namespace tarvello {

const std::string& Media::id() const {
    // The explicit return type keeps this a reference into the held record; a deduced one would
    // copy the string and leave the caller a dangling reference.
    return std::visit([](const auto& media) -> const std::string& { return media.id; }, value_);
}

const std::string& Media::name() const {
    return std::visit([](const auto& media) -> const std::string& { return media.name; }, value_);
}

bool Media::isPlayerMedia() const {
    if (const StreamMedia* s = stream())
        return s->type == StreamType::HLS;
    // With just two alternatives, no stream means cacheable() is not null.
    MediaType type = cacheable()->mediaType;
    return type == MediaType::audio || type == MediaType::video;
}

bool Media::isDissolvable() const {
    if (isStream())
        return true;
    return cacheable()->mediaType != MediaType::document;
}

bool Media::isPicture() const {
    if (const StreamMedia* s = stream())
        return s->type == StreamType::Image || s->type == StreamType::WebPage;
    return cacheable()->mediaType == MediaType::image;
}

bool isPlayerMedia(const Media* media) {
    return media != nullptr && media->isPlayerMedia();
}
bool isDissolvable(const Media* media) {
    return media != nullptr && media->isDissolvable();
}

}  // namespace tarvello
