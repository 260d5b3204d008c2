#include "service/ServiceRecords.h"

#include "base/DateFormats.h"

namespace tarvello {

const DecodeOptions& serviceDecodeOptions() {
    static const DecodeOptions options{DateDecoding::service(parseServiceDate)};
    return options;
}

Json encodeJson(const ActivationCheckParameters& p) {
    JsonWriter w;
    w.required("oldDeviceId", p.oldDeviceId);
    w.required("osVersion", p.osVersion);
    w.required("appVersion", p.appVersion);
    w.required("localIP", p.localIP);
    w.required("name", p.name);
    w.required("freeDiskSpace", p.freeDiskSpace);
    w.required("mediaDiskSpace", p.mediaDiskSpace);
    w.required("totalDiskSpace", p.totalDiskSpace);
    w.required("currentPath", p.currentPath);
    w.required("status", p.status);
    w.required("connectionType", p.connectionType);
    w.required("hardwareModelIdentifier", p.hardwareModelIdentifier);
    w.optional("activationKey", p.activationKey);
    w.optional("serialNumber", p.serialNumber);
    w.optional("assetTag", p.assetTag);
    w.optional("defaultName", p.defaultName);
    return w.take();
}

void decodeJson(const Json& json, ActivationCheckResult& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("activated", out.activated);
    r.required("screenId", out.screenId);
    r.optional("activationCode", out.activationCode);
    r.optional("name", out.name);
}

Json encodeJson(const UpdateStatusParameters& p) {
    JsonWriter w;
    w.required("localIP", p.localIP);
    w.required("connectionType", p.connectionType);
    w.required("status", p.status);
    w.required("currentPath", p.currentPath);
    w.optional("currentId", p.currentId);
    w.required("playCountById", p.playCountById);
    w.required("externalPlayCountById", p.externalPlayCountById);
    return w.take();
}

void decodeJson(const Json& json, UpdateStatusResult& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("needsUpdate", out.needsUpdate);
    r.required("version", out.version);
    r.optional("remotePlay", out.remotePlay);
}

Json encodeJson(const SyncMediaStatusParameters& p) {
    JsonWriter w;
    w.required("reset", p.reset);
    w.required("mediaStatusById", p.mediaStatusById);
    w.required("externalMediaStatusById", p.externalMediaStatusById);
    w.optional("scheduledEventStatusById", p.scheduledEventStatusById);
    w.required("freeDiskSpace", p.freeDiskSpace);
    w.required("mediaDiskSpace", p.mediaDiskSpace);
    w.required("totalDiskSpace", p.totalDiskSpace);
    return w.take();
}

Json encodeJson(const SyncFinishedParameters& p) {
    JsonWriter w;
    w.required("freeDiskSpace", p.freeDiskSpace);
    w.required("mediaDiskSpace", p.mediaDiskSpace);
    w.required("totalDiskSpace", p.totalDiskSpace);
    return w.take();
}

}  // namespace tarvello
