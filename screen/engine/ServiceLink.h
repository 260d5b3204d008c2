// What the application state asks of the service link at start-up: enrollment and the removal of media
// files left by an older cache layout. The real link implements it; tests give a fake.
#pragma once

namespace tarvello {

class AppState;

class ServiceLink {
  public:
    virtual ~ServiceLink() = default;

    // Starts enrollment with `state` unless it is already running. Never fails.
    virtual void startActivation(AppState& state) = 0;
    // Deletes media files of the older cache layout from the caches folder; false when the folder could not
    // be listed (the caller ignores it).
    virtual bool cleanLegacyCache() = 0;
};

}  // namespace tarvello
