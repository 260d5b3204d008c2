// Settings kept in memory, for tests and headless runs. Tests set the managed configuration and can make
// every write fail.
#pragma once

#include <map>
#include <string>

#include "platform/Settings.h"

namespace tarvello {

class MemorySettings : public Settings {
  public:
    MemorySettings() = default;

    std::optional<std::string> value(std::string_view key) const override;
    // A failing write changes nothing, like a store whose file could not be replaced.
    bool setValue(std::string_view key, std::string value) override;
    bool remove(std::string_view key) override;
    nlohmann::json managedConfiguration() const override { return managed_; }

    // Anything but an object counts as no managed configuration.
    void setManagedConfiguration(nlohmann::json configuration);
    void setFailWrites(bool fail) { failWrites_ = fail; }
    // Successful sets and removes so far.
    int writeCount() const { return writeCount_; }
    const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

  private:
    std::map<std::string, std::string, std::less<>> values_;
    nlohmann::json managed_ = nlohmann::json::object();
    bool failWrites_ = false;
    int writeCount_ = 0;
};

}  // namespace tarvello
