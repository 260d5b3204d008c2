#include "model/PersistedData.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/FastJsonParse.h"

namespace tarvello {

Result<std::string> encodePersistedData(const PersistedData& data) {
    return encodeToText(data);
}

namespace {

template <class T>
void decodeRecords(const FastJsonValue& object, std::string_view member, std::map<std::string, T>& out,
                   const DecodeOptions& options) {
    std::vector<std::pair<std::string_view, FastJsonValue>> records;
    object.forEachMember(
        [&](std::string_view key, const FastJsonValue& value) { records.emplace_back(key, value); });
    // The saved text lists keys in order. Otherwise decode what the Json object would hold: the keys in
    // order, the last of duplicates.
    auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto notAfter = [](const auto& a, const auto& b) { return !(a.first < b.first); };
    if (std::adjacent_find(records.begin(), records.end(), notAfter) != records.end()) {
        std::stable_sort(records.begin(), records.end(), byKey);
        auto lastOfEach = std::unique(records.rbegin(), records.rend(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; });
        records.erase(records.begin(), lastOfEach.base());
    }
    JsonPath memberPath{nullptr, member};
    out.clear();
    Json json;
    for (const auto& [key, value] : records) {
        JsonPath path{&memberPath, key};
        value.assignTo(json);
        T record{};
        decodeJson(json, record, DecodeContext{&options, &path});
        out.emplace_hint(out.end(), key, std::move(record));
    }
}

void decodeEvents(const FastJsonValue& array, std::vector<ScheduledEvent>& out,
                  const DecodeOptions& options) {
    JsonPath memberPath{nullptr, "events"};
    out.clear();
    std::int64_t index = 0;
    Json json;
    array.forEachElement([&](const FastJsonValue& value) {
        JsonPath path{&memberPath, {}, index++};
        value.assignTo(json);
        decodeJson(json, out.emplace_back(), DecodeContext{&options, &path});
    });
}

// Decodes the parsed document member by member, and the records of the three maps and of the event list
// one at a time, each from its own small Json: building and freeing one Json tree of a large state cost far
// more than its parsing. Throws on the first failure met, in no particular order of members.
PersistedData decodeParsed(const FastJsonValue& root, const DecodeOptions& options) {
    if (!root.isObject())
        throw DecodingError(nullptr, "expected an object");
    std::optional<FastJsonValue> playlists, items, media, events;
    // Everything but the records: the small members, and any member of an unexpected shape (which then
    // fails as usual). The records' members are left as empty placeholders.
    Json rest = Json::object();
    root.forEachMember([&](std::string_view key, const FastJsonValue& value) {
        std::optional<FastJsonValue>* records = key == "playlistsById" ? &playlists
                                                : key == "itemsById"   ? &items
                                                : key == "mediaById"   ? &media
                                                : key == "events"      ? &events
                                                                       : nullptr;
        // Of duplicate members the last one counts, as in the Json object.
        if (records != nullptr)
            records->reset();
        if (records != nullptr && (records == &events ? value.isArray() : value.isObject())) {
            *records = value;
            rest[std::string(key)] = records == &events ? Json::array() : Json::object();
        } else {
            rest[std::string(key)] = value.toJson();
        }
    });
    PersistedData data;
    decodeJson(rest, data, DecodeContext{&options, nullptr});
    if (playlists)
        decodeRecords(*playlists, "playlistsById", data.playlistsById, options);
    if (items)
        decodeRecords(*items, "itemsById", data.itemsById, options);
    if (media)
        decodeRecords(*media, "mediaById", data.mediaById, options);
    if (events)
        decodeEvents(*events, data.events, options);
    return data;
}

}  // namespace

Result<PersistedData> decodePersistedData(std::string_view bytes) {
    const DecodeOptions options{DateDecoding::saved()};
    Result<FastJsonDocument> document = FastJsonDocument::parse(bytes);
    if (!document) {
        // A few valid texts are beyond the fast parser (a byte order mark, integers beyond 64 bits, very deep
        // nesting); Json::parse also words the errors of malformed text better.
        Result<Json> json = parseJsonText(bytes);
        if (!json)
            return json.error();
        return decodeFromJson<PersistedData>(*json, options);
    }
    try {
        return decodeParsed(document->root(), options);
    } catch (const DecodingError&) {
    } catch (const Json::exception&) {
    }
    // Decoded again whole, so that the error names the same first failure as the plain decoding would.
    return decodeFromJson<PersistedData>(document->root().toJson(), options);
}

}  // namespace tarvello
