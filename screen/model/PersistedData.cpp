#include "model/PersistedData.h"

#include <functional>
#include <iterator>

namespace tarvello {

void decodeJson(const Json& json, PersistedData& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("screen", out.screen);
    r.optional("account", out.account);
    r.required("playlistsById", out.playlistsById);
    r.required("itemsById", out.itemsById);
    r.required("mediaById", out.mediaById);
    r.required("events", out.events);
    r.required("theme", out.theme);
    r.optional("autoStartPlaylistId", out.autoStartPlaylistId);
}

Json encodeJson(const PersistedData& data) {
    JsonWriter w;
    w.required("screen", data.screen);
    w.optional("account", data.account);
    w.required("playlistsById", data.playlistsById);
    w.required("itemsById", data.itemsById);
    w.required("mediaById", data.mediaById);
    w.required("events", data.events);
    w.required("theme", data.theme);
    w.optional("autoStartPlaylistId", data.autoStartPlaylistId);
    return w.take();
}

Result<std::string> encodePersistedData(const PersistedData& data) {
    return encodeToText(data);
}

namespace {

// Decodes the records of the three maps and of the event list while the text is parsed, each as soon as
// its object is complete, and drops its JSON right away. The whole document is never held as one JSON tree:
// a large saved state restores in a fraction of the time and memory. Everything else (and any member of an
// unexpected shape, which then fails as usual) stays in the remaining tree and is decoded afterwards.
class StreamingDecoder {
  public:
    explicit StreamingDecoder(PersistedData& out) : out_(out) {}

    bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 1) {
            if (event == Event::key) {
                member_ = parsed.get<std::string>();
                streaming_ = Stream::none;
            } else if (event == Event::object_start) {
                if (member_ == "playlistsById")
                    streaming_ = Stream::playlists;
                if (member_ == "itemsById")
                    streaming_ = Stream::items;
                if (member_ == "mediaById")
                    streaming_ = Stream::media;
            } else if (event == Event::array_start && member_ == "events") {
                streaming_ = Stream::events;
            } else if (event == Event::object_end || event == Event::array_end) {
                streaming_ = Stream::none;
            }
            return true;
        }
        if (depth != 2 || streaming_ == Stream::none)
            return true;
        if (event == Event::key) {
            key_ = parsed.get<std::string>();
            return true;
        }
        if (event != Event::object_end)
            return true;

        JsonPath memberPath{nullptr, member_};
        JsonPath path = streaming_ == Stream::events ? JsonPath{&memberPath, {}, eventIndex_}
                                                     : JsonPath{&memberPath, key_};
        DecodeContext ctx{&options_, &path};
        switch (streaming_) {
            case Stream::playlists:
                decodeJson(parsed, out_.playlistsById[key_], ctx);
                break;
            case Stream::items:
                decodeJson(parsed, out_.itemsById[key_], ctx);
                break;
            case Stream::media:
                decodeJson(parsed, out_.mediaById[key_], ctx);
                break;
            case Stream::events:
                ++eventIndex_;
                decodeJson(parsed, out_.events.emplace_back(), ctx);
                break;
            case Stream::none:
                break;
        }
        return false;  // decoded: not kept in the tree
    }

  private:
    enum class Stream { none, playlists, items, media, events };
    PersistedData& out_;
    DecodeOptions options_{DateDecoding::saved()};
    std::string member_;
    std::string key_;
    std::int64_t eventIndex_ = 0;
    Stream streaming_ = Stream::none;
};

}  // namespace

Result<PersistedData> decodePersistedData(std::string_view bytes) {
    PersistedData streamed;
    Json rest;
    try {
        StreamingDecoder decoder(streamed);
        rest = Json::parse(bytes, std::ref(decoder));
    } catch (const DecodingError& error) {
        return makeError(error.what());
    } catch (const Json::exception& error) {
        return makeError(std::string("malformed JSON: ") + error.what());
    }
    // The streamed members are left as empty containers (or hold what had an unexpected shape).
    Result<PersistedData> data = decodeFromJson<PersistedData>(rest, DecodeOptions{DateDecoding::saved()});
    if (!data)
        return data;
    data->playlistsById.merge(streamed.playlistsById);
    data->itemsById.merge(streamed.itemsById);
    data->mediaById.merge(streamed.mediaById);
    std::move(streamed.events.begin(), streamed.events.end(), std::back_inserter(data->events));
    return data;
}

}  // namespace tarvello
