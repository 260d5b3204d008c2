// The bodies of the other service calls: enrollment ("/activation/check"), the status heartbeat
// ("/sync/check"), the media-status reports ("/sync/mediaStatus") and the end of a sync ("/sync/finished",
// "/sync/failed"). Optional request fields without a value are left out, never written as null.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/JsonCodec.h"
#include "service/NetworkMonitor.h"
#include "state/ServiceCommands.h"

namespace tarvello {

// How every service reply is read: the shared strict rules, with dates in the service's text forms.
const DecodeOptions& serviceDecodeOptions();

enum class ScreenStatus { offline, standby, home, playlist, playing, paused };

template <>
struct EnumTraits<ScreenStatus> {
    static constexpr std::string_view name = "ScreenStatus";
    static constexpr std::array values{std::pair{ScreenStatus::offline, std::string_view("offline")},
                                       std::pair{ScreenStatus::standby, std::string_view("standby")},
                                       std::pair{ScreenStatus::home, std::string_view("home")},
                                       std::pair{ScreenStatus::playlist, std::string_view("playlist")},
                                       std::pair{ScreenStatus::playing, std::string_view("playing")},
                                       std::pair{ScreenStatus::paused, std::string_view("paused")}};
};

enum class SyncState { Downloading, Cached, Failed, Waiting };

template <>
struct EnumTraits<SyncState> {
    static constexpr std::string_view name = "SyncState";
    static constexpr std::array values{std::pair{SyncState::Downloading, std::string_view("downloading")},
                                       std::pair{SyncState::Cached, std::string_view("cached")},
                                       std::pair{SyncState::Failed, std::string_view("failed")},
                                       std::pair{SyncState::Waiting, std::string_view("waiting")}};
};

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
    NetworkMonitor::ConnectionType connectionType = NetworkMonitor::ConnectionType::offline;
    std::string hardwareModelIdentifier;
    std::optional<std::string> activationKey;
    std::optional<std::string> serialNumber;
    std::optional<std::string> assetTag;
    std::optional<std::string> defaultName;
};

// The reply is what the state's enrollment command takes.
using ActivationCheckResult = EnrollmentReply;

struct UpdateStatusParameters {
    std::string localIP;
    NetworkMonitor::ConnectionType connectionType = NetworkMonitor::ConnectionType::offline;
    ScreenStatus status = ScreenStatus::standby;
    std::string currentPath;
    std::optional<std::string> currentId;
    std::map<std::string, std::int64_t> playCountById;
    std::map<std::string, std::int64_t> externalPlayCountById;
};

struct UpdateStatusResult {
    bool needsUpdate = false;
    std::int64_t version = 0;
    std::optional<std::string> remotePlay;
};

struct SyncMediaStatusParameters {
    bool reset = false;
    std::map<std::string, SyncState> mediaStatusById;
    std::map<std::string, SyncState> externalMediaStatusById;
    std::optional<std::map<std::string, SyncState>> scheduledEventStatusById;
    std::string freeDiskSpace;
    std::string mediaDiskSpace;
    std::string totalDiskSpace;
};

// Replies without fields: any reply that passes the client's checks (a non-empty valid JSON body) is one.
struct SyncMediaStatusResult {};

struct SyncFinishedParameters {
    std::string freeDiskSpace;
    std::string mediaDiskSpace;
    std::string totalDiskSpace;
};

struct SyncFinishedResult {};

Json encodeJson(const ActivationCheckParameters& parameters);
Json encodeJson(const UpdateStatusParameters& parameters);
Json encodeJson(const SyncMediaStatusParameters& parameters);
Json encodeJson(const SyncFinishedParameters& parameters);

void decodeJson(const Json& json, ActivationCheckResult& out, const DecodeContext& ctx);
void decodeJson(const Json& json, UpdateStatusResult& out, const DecodeContext& ctx);
inline void decodeJson(const Json&, SyncMediaStatusResult&, const DecodeContext&) {}
inline void decodeJson(const Json&, SyncFinishedResult&, const DecodeContext&) {}

}  // namespace tarvello
