#include "service/ServiceRecords.h"

#include "service/WireJson.h"

namespace tarvello {

using namespace wire;

std::string_view toString(ScreenStatus status) {
    switch (status) {
        case ScreenStatus::offline:
            return "offline";
        case ScreenStatus::standby:
            return "standby";
        case ScreenStatus::home:
            return "home";
        case ScreenStatus::playlist:
            return "playlist";
        case ScreenStatus::playing:
            return "playing";
        case ScreenStatus::paused:
            return "paused";
    }
    return "standby";
}

std::string_view toString(SyncState state) {
    switch (state) {
        case SyncState::Downloading:
            return "downloading";
        case SyncState::Cached:
            return "cached";
        case SyncState::Failed:
            return "failed";
        case SyncState::Waiting:
            return "waiting";
    }
    return "waiting";
}

namespace {
void putOptional(nlohmann::json& body, const char* key, const std::optional<std::string>& value) {
    if (value)
        body[key] = *value;
}

nlohmann::json stateMap(const std::map<std::string, SyncState>& states) {
    auto result = nlohmann::json::object();
    for (const auto& [id, state] : states)
        result[id] = std::string(toString(state));
    return result;
}

nlohmann::json countMap(const std::map<std::string, std::int64_t>& counts) {
    auto result = nlohmann::json::object();
    for (const auto& [id, count] : counts)
        result[id] = count;
    return result;
}
}  // namespace

nlohmann::json ActivationCheckParameters::toJson() const {
    nlohmann::json body = {{"oldDeviceId", oldDeviceId},
                           {"osVersion", osVersion},
                           {"appVersion", appVersion},
                           {"localIP", localIP},
                           {"name", name},
                           {"freeDiskSpace", freeDiskSpace},
                           {"mediaDiskSpace", mediaDiskSpace},
                           {"totalDiskSpace", totalDiskSpace},
                           {"currentPath", currentPath},
                           {"status", std::string(toString(status))},
                           {"connectionType", connectionType},
                           {"hardwareModelIdentifier", hardwareModelIdentifier}};
    putOptional(body, "activationKey", activationKey);
    putOptional(body, "serialNumber", serialNumber);
    putOptional(body, "assetTag", assetTag);
    putOptional(body, "defaultName", defaultName);
    return body;
}

ActivationCheckResult ActivationCheckResult::decode(const nlohmann::json& json) {
    const auto& o = object(json, "reply");
    return {requiredBool(o, "activated"), requiredString(o, "screenId"), optionalString(o, "activationCode"),
            optionalString(o, "name")};
}

nlohmann::json UpdateStatusParameters::toJson() const {
    nlohmann::json body = {{"localIP", localIP},
                           {"connectionType", connectionType},
                           {"status", std::string(toString(status))},
                           {"currentPath", currentPath}};
    putOptional(body, "currentId", currentId);
    body["playCountById"] = countMap(playCountById);
    body["externalPlayCountById"] = countMap(externalPlayCountById);
    return body;
}

UpdateStatusResult UpdateStatusResult::decode(const nlohmann::json& json) {
    const auto& o = object(json, "reply");
    return {requiredBool(o, "needsUpdate"), requiredInt(o, "version"), optionalString(o, "remotePlay")};
}

nlohmann::json SyncMediaStatusParameters::toJson() const {
    nlohmann::json body = {{"reset", reset},
                           {"mediaStatusById", stateMap(mediaStatusById)},
                           {"externalMediaStatusById", stateMap(externalMediaStatusById)}};
    if (scheduledEventStatusById)
        body["scheduledEventStatusById"] = stateMap(*scheduledEventStatusById);
    body["freeDiskSpace"] = freeDiskSpace;
    body["mediaDiskSpace"] = mediaDiskSpace;
    body["totalDiskSpace"] = totalDiskSpace;
    return body;
}

nlohmann::json SyncFinishedParameters::toJson() const {
    return {{"freeDiskSpace", freeDiskSpace},
            {"mediaDiskSpace", mediaDiskSpace},
            {"totalDiskSpace", totalDiskSpace}};
}

SyncFinishedParameters SyncFinishedParameters::decode(const nlohmann::json& json) {
    const auto& o = object(json, "body");
    return {requiredString(o, "freeDiskSpace"), requiredString(o, "mediaDiskSpace"),
            requiredString(o, "totalDiskSpace")};
}

}  // namespace tarvello
