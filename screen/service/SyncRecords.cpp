#include "service/SyncRecords.h"

#include "service/WireJson.h"

namespace tarvello {

using namespace wire;

namespace {

template <class T, class F>
std::vector<T> decodeList(const nlohmann::json& array, F decodeOne) {
    std::vector<T> result;
    result.reserve(array.size());
    for (const auto& element : array)
        result.push_back(decodeOne(element));
    return result;
}

SyncDataResult::Account decodeAccount(const nlohmann::json& json) {
    const auto& o = object(json, "account");
    return {requiredString(o, "id"),
            requiredString(o, "name"),
            requiredInt(o, "logoVersion"),
            requiredInt(o, "homeBgVersion"),
            requiredInt(o, "playlistBgVersion"),
            requiredEnum(o, "controlStyle", raw::controlStyle),
            optionalString(o, "logoUrl"),
            optionalString(o, "homeBgUrl"),
            optionalString(o, "playlistBgUrl")};
}

SyncDataResult::Playlist decodePlaylist(const nlohmann::json& json) {
    const auto& o = object(json, "playlist");
    SyncDataResult::Playlist playlist;
    playlist.id = requiredString(o, "id");
    playlist.name = requiredString(o, "name");
    playlist.updatedAt = requiredDate(o, "updatedAt");
    playlist.startDate = optionalDate(o, "startDate");
    playlist.endDate = optionalDate(o, "endDate");
    playlist.infoOverlayAlwaysOn = optionalBool(o, "infoOverlayAlwaysOn");
    if (const auto* data = optionalValue(o, "infoOverlayData"))
        playlist.infoOverlayData = object(*data, "infoOverlayData");
    return playlist;
}

SyncDataResult::Event decodeEvent(const nlohmann::json& json) {
    const auto& o = object(json, "event");
    SyncDataResult::Event event;
    event.id = requiredString(o, "id");
    event.day = optionalEnum(o, "day", raw::dayOfWeek);
    event.date = optionalDate(o, "date");
    event.time = requiredDate(o, "time");
    event.playlistId = requiredString(o, "playlistId");
    return event;
}

SyncDataResult::Theme decodeTheme(const nlohmann::json& json) {
    const auto& o = object(json, "theme");
    SyncDataResult::Theme theme;
    theme.hideLogo = optionalBool(o, "hideLogo");
    theme.homeBgFill = optionalBool(o, "homeBgFill");
    theme.playlistBgFill = optionalBool(o, "playlistBgFill");
    theme.primaryTextColor = optionalString(o, "primaryTextColor");
    theme.secondaryTextColor = optionalString(o, "secondaryTextColor");
    theme.primaryButtonColor = optionalString(o, "primaryButtonColor");
    theme.primaryButtonTextColor = optionalString(o, "primaryButtonTextColor");
    theme.secondaryButtonColor = optionalString(o, "secondaryButtonColor");
    theme.secondaryButtonTextColor = optionalString(o, "secondaryButtonTextColor");
    theme.homeBgColor = optionalString(o, "homeBgColor");
    theme.playlistBgColor = optionalString(o, "playlistBgColor");
    theme.screenSaverIdleTimeOut = optionalInt(o, "screenSaverIdleTimeOut");
    theme.screenSaverPlaylistId = optionalString(o, "screenSaverPlaylistId");
    return theme;
}

SyncItemResults::Stream decodeStream(const nlohmann::json& json) {
    const auto& o = object(json, "stream");
    return {requiredString(o, "id"), requiredString(o, "name"), requiredString(o, "url"),
            requiredEnum(o, "type", raw::streamType)};
}

SyncItemResults::Items decodeItem(const nlohmann::json& json) {
    const auto& o = object(json, "item");
    SyncItemResults::Items item;
    item.id = requiredString(o, "id");
    item.playlistId = requiredString(o, "playlistId");
    item.parentItemId = optionalString(o, "parentItemId");
    item.itemType = optionalEnum(o, "itemType", raw::playlistItemType);
    item.splitLayout = optionalEnum(o, "splitLayout", raw::splitLayout);
    if (const auto* fits = optionalValue(o, "splitFits")) {
        const auto& map = object(*fits, "splitFits");
        std::map<std::string, std::string> decoded;
        for (const auto& [region, value] : map.items()) {
            nlohmann::json single = {{region, value}};
            decoded[region] = requiredEnum(single, region.c_str(), raw::splitFit);
        }
        item.splitFits = std::move(decoded);
    }
    item.splitRegion = optionalString(o, "splitRegion");
    item.mixTrack = optionalEnum(o, "mixTrack", raw::mixTrack);
    item.mixDriver = optionalEnum(o, "mixDriver", raw::mixTrack);
    item.shuffleAudio = optionalBool(o, "shuffleAudio");
    item.fileId = optionalString(o, "fileId");
    item.mediaId = optionalString(o, "mediaId");
    item.externalMediaId = optionalString(o, "externalMediaId");
    item.streamId = optionalString(o, "streamId");
    if (const auto* stream = optionalValue(o, "stream"))
        item.stream = decodeStream(*stream);
    item.sort = requiredInt(o, "sort");
    item.nextAction = requiredEnum(o, "nextAction", raw::nextAction);
    item.duration = optionalInt(o, "duration");
    item.transition = optionalEnum(o, "transition", raw::playbackTransition);
    item.transitionDuration = optionalDouble(o, "transitionDuration");
    item.name = optionalString(o, "name");
    item.inPoint = optionalInt(o, "inPoint");
    item.outPoint = optionalInt(o, "outPoint");
    item.volume = optionalInt(o, "volume");
    item.showSubtitles = optionalBool(o, "showSubtitles");
    item.showOverlay = optionalBool(o, "showOverlay");
    return item;
}

SyncMediaResults::Media decodeMedia(const nlohmann::json& json) {
    const auto& o = object(json, "media");
    SyncMediaResults::Media media;
    media.id = requiredString(o, "id");
    media.name = requiredString(o, "name");
    media.fileId = requiredString(o, "fileId");
    media.fileType = requiredString(o, "fileType");
    media.mediaType = requiredEnum(o, "mediaType", raw::mediaType);
    media.size = requiredString(o, "size");
    media.thumbnailCount = requiredInt(o, "thumbnailCount");
    media.thumbnailUrl = requiredString(o, "thumbnailUrl");
    media.mediaUrl = requiredString(o, "mediaUrl");
    media.durationSeconds = optionalInt(o, "durationSeconds");
    media.subtitleUrl = optionalString(o, "subtitleUrl");
    return media;
}

}  // namespace

SyncDataResult SyncDataResult::decode(const nlohmann::json& json) {
    const auto& o = object(json, "reply");
    SyncDataResult result;
    result.account = decodeAccount(requiredValue(o, "account"));
    result.screen = [&] {
        const auto& s = object(requiredValue(o, "screen"), "screen");
        return Screen{requiredString(s, "name"), requiredInt(s, "version"),
                      requiredEnum(s, "orientation", raw::screenOrientation)};
    }();
    result.playlists = decodeList<Playlist>(requiredArray(o, "playlists"), decodePlaylist);
    result.events = decodeList<Event>(requiredArray(o, "events"), decodeEvent);
    if (const auto* theme = optionalValue(o, "theme"))
        result.theme = decodeTheme(*theme);
    return result;
}

nlohmann::json SyncItemParameters::toJson() const {
    return {{"ids", ids}, {"supportsMixes", supportsMixes}, {"supportsSplits", supportsSplits}};
}

SyncItemResults SyncItemResults::decode(const nlohmann::json& json) {
    const auto& o = object(json, "reply");
    return {decodeList<Items>(requiredArray(o, "items"), decodeItem)};
}

nlohmann::json SyncMediaParameters::toJson() const {
    return {{"mediaIds", mediaIds}, {"externalIds", externalIds}};
}

SyncMediaResults SyncMediaResults::decode(const nlohmann::json& json) {
    const auto& o = object(json, "reply");
    SyncMediaResults result;
    result.media = decodeList<Media>(requiredArray(o, "media"), decodeMedia);
    result.externalMedia = decodeList<Media>(requiredArray(o, "externalMedia"), decodeMedia);
    return result;
}

}  // namespace tarvello
