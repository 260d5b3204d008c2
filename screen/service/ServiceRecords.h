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
#include "engine/ServiceCommands.h"
#include "service/NetworkMonitor.h"

namespace tarvello {

// How every service reply is read: the shared strict rules, with dates in the service's text forms.
const DecodeOptions& serviceDecodeOptions();

// What the screen reports itself to be doing, in the enrollment request and in the heartbeat.
enum class ScreenStatus { offline, standby, home, playlist, playing, paused };

// Ties each status to its text. A new enumerator needs a pair here as well, or it has no text to
// be sent as.
template <>
struct EnumTraits<ScreenStatus> {
    static constexpr std::string_view name = "ScreenStatus";
    // The array's size is deduced from the pairs, so adding one needs no count to be changed.
    static constexpr std::array values{std::pair{ScreenStatus::offline, std::string_view("offline")},
                                       std::pair{ScreenStatus::standby, std::string_view("standby")},
                                       std::pair{ScreenStatus::home, std::string_view("home")},
                                       std::pair{ScreenStatus::playlist, std::string_view("playlist")},
                                       std::pair{ScreenStatus::playing, std::string_view("playing")},
                                       std::pair{ScreenStatus::paused, std::string_view("paused")}};
};

// How far one medium, or one scheduled event, has come in the running sync.
enum class SyncState { Downloading, Cached, Failed, Waiting };

// The texts are lower case while the enumerators are not, so the text cannot be taken from the
// enumerator's name.
template <>
struct EnumTraits<SyncState> {
    static constexpr std::string_view name = "SyncState";
    static constexpr std::array values{std::pair{SyncState::Downloading, std::string_view("downloading")},
                                       std::pair{SyncState::Cached, std::string_view("cached")},
                                       std::pair{SyncState::Failed, std::string_view("failed")},
                                       std::pair{SyncState::Waiting, std::string_view("waiting")}};
};

// The disk figures are text, not numbers. Status and connection type start as standby and offline,
// which is what goes out if the caller sets nothing else.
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
    // These four may be unknown on a screen. An empty string would still be sent, so an unknown
    // value has to stay without a value.
    std::optional<std::string> activationKey;
    std::optional<std::string> serialNumber;
    std::optional<std::string> assetTag;
    std::optional<std::string> defaultName;

    // The string is the name in the JSON and the member is only where the value lives, so renaming
    // a member leaves the request unchanged. A member not listed here is not sent. `Self` is
    // deduced, so the same list takes const and non-const objects.
    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("oldDeviceId", self.oldDeviceId);
        fields.required("osVersion", self.osVersion);
        fields.required("appVersion", self.appVersion);
        fields.required("localIP", self.localIP);
        fields.required("name", self.name);
        fields.required("freeDiskSpace", self.freeDiskSpace);
        fields.required("mediaDiskSpace", self.mediaDiskSpace);
        fields.required("totalDiskSpace", self.totalDiskSpace);
        fields.required("currentPath", self.currentPath);
        fields.required("status", self.status);
        fields.required("connectionType", self.connectionType);
        fields.required("hardwareModelIdentifier", self.hardwareModelIdentifier);
        fields.optional("activationKey", self.activationKey);
        fields.optional("serialNumber", self.serialNumber);
        fields.optional("assetTag", self.assetTag);
        fields.optional("defaultName", self.defaultName);
    }
};

// The reply is what the state's enrollment command takes.
struct ActivationCheckResult : EnrollmentReply {
    // The members belong to EnrollmentReply; only their JSON names are given here. A reply with
    // just "activated" and "screenId" is complete, and the code and name then stay without a
    // value.
    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("activated", self.activated);
        fields.required("screenId", self.screenId);
        fields.optional("activationCode", self.activationCode);
        fields.optional("name", self.name);
    }
};

// One heartbeat: where the screen is in its card stack, what it shows, how it is connected and how
// often things were played.
struct UpdateStatusParameters {
    std::string localIP;
    NetworkMonitor::ConnectionType connectionType = NetworkMonitor::ConnectionType::offline;
    ScreenStatus status = ScreenStatus::standby;
    std::string currentPath;
    std::optional<std::string> currentId;
    // Both count maps are required fields, so they are part of the request even when nothing was
    // played.
    std::map<std::string, std::int64_t> playCountById;
    std::map<std::string, std::int64_t> externalPlayCountById;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("localIP", self.localIP);
        fields.required("connectionType", self.connectionType);
        fields.required("status", self.status);
        fields.required("currentPath", self.currentPath);
        // Nothing need be on screen, so this is the one field the heartbeat may lack.
        fields.optional("currentId", self.currentId);
        fields.required("playCountById", self.playCountById);
        fields.required("externalPlayCountById", self.externalPlayCountById);
    }
};

// The answer to a heartbeat. The first two fields must be there; the last is given only when the
// service has something to say in it.
struct UpdateStatusResult {
    bool needsUpdate = false;
    std::int64_t version = 0;
    std::optional<std::string> remotePlay;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("needsUpdate", self.needsUpdate);
        fields.required("version", self.version);
        fields.optional("remotePlay", self.remotePlay);
    }
};

// Shared by the full report, sent once the media records are known, and by the reports of changes
// that the sync's timer sends.
struct SyncMediaStatusParameters {
    bool reset = false;
    std::map<std::string, SyncState> mediaStatusById;
    std::map<std::string, SyncState> externalMediaStatusById;
    // No value and an empty map differ here: without a value the field is left out, while an empty
    // map is still sent.
    std::optional<std::map<std::string, SyncState>> scheduledEventStatusById;
    std::string freeDiskSpace;
    std::string mediaDiskSpace;
    std::string totalDiskSpace;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("reset", self.reset);
        fields.required("mediaStatusById", self.mediaStatusById);
        fields.required("externalMediaStatusById", self.externalMediaStatusById);
        fields.optional("scheduledEventStatusById", self.scheduledEventStatusById);
        fields.required("freeDiskSpace", self.freeDiskSpace);
        fields.required("mediaDiskSpace", self.mediaDiskSpace);
        fields.required("totalDiskSpace", self.totalDiskSpace);
    }
};

// Replies without fields: any reply that passes the client's checks (a non-empty valid JSON body) is one.
struct SyncMediaStatusResult {};

// The disk figures at the end of a sync. The same body serves a finished and a failed run; only
// the call tells them apart.
struct SyncFinishedParameters {
    std::string freeDiskSpace;
    std::string mediaDiskSpace;
    std::string totalDiskSpace;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("freeDiskSpace", self.freeDiskSpace);
        fields.required("mediaDiskSpace", self.mediaDiskSpace);
        fields.required("totalDiskSpace", self.totalDiskSpace);
    }
};

// Also the reply type of the call that reports a failed sync.
struct SyncFinishedResult {};

// These types have no jsonFields to go through, so they bring their own decoding, which accepts
// whatever JSON value it gets and reads nothing from it.
inline void decodeJson(const Json&, SyncMediaStatusResult&, const DecodeContext&) {}
inline void decodeJson(const Json&, SyncFinishedResult&, const DecodeContext&) {}

}  // namespace tarvello
