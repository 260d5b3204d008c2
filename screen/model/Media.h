// The content an item names: a file that lives in the media cache, or a stream played or fetched from its
// address. FeedState is the loading state of a stream, kept per stream id and never encoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/JsonCodec.h"

namespace tarvello {

enum class MediaType { audio, image, video, document };
enum class MediaSource { media, externalMedia };
enum class StreamType { HLS, Image, WebPage };
enum class FeedState { loading, loaded, error };

template <>
struct EnumTraits<MediaType> {
    static constexpr std::string_view name = "MediaType";
    static constexpr std::array values{std::pair{MediaType::audio, std::string_view("audio")},
                                       std::pair{MediaType::image, std::string_view("image")},
                                       std::pair{MediaType::video, std::string_view("video")},
                                       std::pair{MediaType::document, std::string_view("document")}};
};
template <>
struct EnumTraits<MediaSource> {
    static constexpr std::string_view name = "MediaSource";
    static constexpr std::array values{
        std::pair{MediaSource::media, std::string_view("media")},
        std::pair{MediaSource::externalMedia, std::string_view("externalMedia")}};
};
template <>
struct EnumTraits<StreamType> {
    static constexpr std::string_view name = "StreamType";
    static constexpr std::array values{std::pair{StreamType::HLS, std::string_view("hls")},
                                       std::pair{StreamType::Image, std::string_view("image")},
                                       std::pair{StreamType::WebPage, std::string_view("web")}};
};

struct CacheableMedia {
    std::string id{};
    std::string name{};
    std::string fileId{};    // the cached file is fileId + "." + fileType, its captions fileId + ".vtt"
    std::string fileType{};  // extension without the dot
    MediaType mediaType = MediaType::video;
    std::string size{};  // bytes as decimal text, as the service states it
    bool isCached = false;
    MediaSource mediaSource = MediaSource::media;
    bool hasSubtitle = false;
    bool isSubtitleCached = false;
    std::optional<std::int64_t> durationSeconds{};

    bool operator==(const CacheableMedia&) const = default;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("id", self.id);
        fields.required("name", self.name);
        fields.required("fileId", self.fileId);
        fields.required("fileType", self.fileType);
        fields.required("mediaType", self.mediaType);
        fields.required("size", self.size);
        fields.required("isCached", self.isCached);
        fields.required("mediaSource", self.mediaSource);
        fields.required("hasSubtitle", self.hasSubtitle);
        fields.required("isSubtitleCached", self.isSubtitleCached);
        fields.optional("durationSeconds", self.durationSeconds);
    }
};

struct StreamMedia {
    std::string id{};
    std::string name{};
    std::string url{};
    StreamType type = StreamType::HLS;

    bool operator==(const StreamMedia&) const = default;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("id", self.id);
        fields.required("name", self.name);
        fields.required("url", self.url);
        fields.required("type", self.type);
    }
};

class Media {
  public:
    Media() = default;
    Media(CacheableMedia media) : value_(std::move(media)) {}
    Media(StreamMedia media) : value_(std::move(media)) {}

    bool isCacheable() const { return std::holds_alternative<CacheableMedia>(value_); }
    bool isStream() const { return std::holds_alternative<StreamMedia>(value_); }
    // The alternative's record, or null for the other alternative.
    const CacheableMedia* cacheable() const { return std::get_if<CacheableMedia>(&value_); }
    const StreamMedia* stream() const { return std::get_if<StreamMedia>(&value_); }
    CacheableMedia* cacheable() { return std::get_if<CacheableMedia>(&value_); }
    StreamMedia* stream() { return std::get_if<StreamMedia>(&value_); }
    const std::variant<CacheableMedia, StreamMedia>& value() const { return value_; }

    const std::string& id() const;
    const std::string& name() const;

    // Played through a player: a cacheable audio or video file, or an HLS stream.
    bool isPlayerMedia() const;
    // Every stream, and cacheable audio, image or video.
    bool isDissolvable() const;
    // Drawn as a still picture: a cacheable image, or an image or web-page feed's picture.
    bool isPicture() const;

    bool operator==(const Media&) const = default;

    // {"cacheable": {"_0": {...}}} or {"stream": {"_0": {...}}}
    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.alternatives("cacheable", "stream", self);
    }

  private:
    std::variant<CacheableMedia, StreamMedia> value_;
};

// The same questions about a media that may be missing (false for none).
bool isPlayerMedia(const Media* media);
bool isDissolvable(const Media* media);

}  // namespace tarvello
