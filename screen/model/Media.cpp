#include "model/Media.h"

namespace tarvello {

const std::string& Media::id() const {
    return std::visit([](const auto& media) -> const std::string& { return media.id; }, value_);
}

const std::string& Media::name() const {
    return std::visit([](const auto& media) -> const std::string& { return media.name; }, value_);
}

bool Media::isPlayerMedia() const {
    if (const StreamMedia* s = stream())
        return s->type == StreamType::HLS;
    MediaType type = cacheable()->mediaType;
    return type == MediaType::audio || type == MediaType::video;
}

bool Media::isDissolvable() const {
    if (isStream())
        return true;
    return cacheable()->mediaType != MediaType::document;
}

bool isPlayerMedia(const Media* media) {
    return media != nullptr && media->isPlayerMedia();
}
bool isDissolvable(const Media* media) {
    return media != nullptr && media->isDissolvable();
}

void decodeJson(const Json& json, CacheableMedia& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("name", out.name);
    r.required("fileId", out.fileId);
    r.required("fileType", out.fileType);
    r.required("mediaType", out.mediaType);
    r.required("size", out.size);
    r.required("isCached", out.isCached);
    r.required("mediaSource", out.mediaSource);
    r.required("hasSubtitle", out.hasSubtitle);
    r.required("isSubtitleCached", out.isSubtitleCached);
    r.optional("durationSeconds", out.durationSeconds);
}

Json encodeJson(const CacheableMedia& media) {
    JsonWriter w;
    w.required("id", media.id);
    w.required("name", media.name);
    w.required("fileId", media.fileId);
    w.required("fileType", media.fileType);
    w.required("mediaType", media.mediaType);
    w.required("size", media.size);
    w.required("isCached", media.isCached);
    w.required("mediaSource", media.mediaSource);
    w.required("hasSubtitle", media.hasSubtitle);
    w.required("isSubtitleCached", media.isSubtitleCached);
    w.optional("durationSeconds", media.durationSeconds);
    return w.take();
}

void decodeJson(const Json& json, StreamMedia& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("name", out.name);
    r.required("url", out.url);
    r.required("type", out.type);
}

Json encodeJson(const StreamMedia& media) {
    JsonWriter w;
    w.required("id", media.id);
    w.required("name", media.name);
    w.required("url", media.url);
    w.required("type", media.type);
    return w.take();
}

void decodeJson(const Json& json, Media& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.eitherAlternative<CacheableMedia, StreamMedia>("cacheable", "stream", out);
}

Json encodeJson(const Media& media) {
    if (const CacheableMedia* c = media.cacheable())
        return encodeAlternative("cacheable", encodeJson(*c));
    return encodeAlternative("stream", encodeJson(*media.stream()));
}

}  // namespace tarvello
