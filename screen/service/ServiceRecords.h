// The bodies of the other service calls: enrollment ("/activation/check"), the status heartbeat
// ("/sync/check"), the media-status reports ("/sync/mediaStatus") and the end of a sync ("/sync/finished",
// "/sync/failed"). Optional request fields without a value are left out, never written as null.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

enum class ScreenStatus { offline, standby, home, playlist, playing, paused };
std::string_view toString(ScreenStatus status);

enum class SyncState { Downloading, Cached, Failed, Waiting };
std::string_view toString(SyncState state);

struct ActivationCheckParameters {
    std::string oldDeviceId;
    std::string osVersion;
    std::string appVersion;
    std::string localIP;
    std::string name;
    std::string freeDiskSpace;
    std::string mediaDiskSpace;
    std::string totalDiskSpace;
    std::string currentPath;
    ScreenStatus status = ScreenStatus::standby;
    std::string connectionType;  // "unknown", "wired", "wifi"
    std::string hardwareModelIdentifier;
    std::optional<std::string> activationKey;
    std::optional<std::string> serialNumber;
    std::optional<std::string> assetTag;
    std::optional<std::string> defaultName;
    nlohmann::json toJson() const;
};

struct ActivationCheckResult {
    bool activated = false;
    std::string screenId;
    std::optional<std::string> activationCode;
    std::optional<std::string> name;
    static ActivationCheckResult decode(const nlohmann::json& json);
};

struct UpdateStatusParameters {
    std::string localIP;
    std::string connectionType;
    ScreenStatus status = ScreenStatus::standby;
    std::string currentPath;
    std::optional<std::string> currentId;
    std::map<std::string, std::int64_t> playCountById;
    std::map<std::string, std::int64_t> externalPlayCountById;
    nlohmann::json toJson() const;
};

struct UpdateStatusResult {
    bool needsUpdate = false;
    std::int64_t version = 0;
    std::optional<std::string> remotePlay;
    static UpdateStatusResult decode(const nlohmann::json& json);
};

struct SyncMediaStatusParameters {
    bool reset = false;
    std::map<std::string, SyncState> mediaStatusById;
    std::map<std::string, SyncState> externalMediaStatusById;
    std::optional<std::map<std::string, SyncState>> scheduledEventStatusById;
    std::string freeDiskSpace;
    std::string mediaDiskSpace;
    std::string totalDiskSpace;
    nlohmann::json toJson() const;
};

// Replies without fields: any reply that passes the client's checks (a non-empty valid JSON body) is one.
struct SyncMediaStatusResult {
    static SyncMediaStatusResult decode(const nlohmann::json&) { return {}; }
};

struct SyncFinishedParameters {
    std::string freeDiskSpace;
    std::string mediaDiskSpace;
    std::string totalDiskSpace;
    nlohmann::json toJson() const;
    static SyncFinishedParameters decode(const nlohmann::json& json);
};

struct SyncFinishedResult {
    static SyncFinishedResult decode(const nlohmann::json&) { return {}; }
    nlohmann::json toJson() const { return nlohmann::json::object(); }
};

}  // namespace tarvello
