// The user-defaults store: string values by key, and the managed configuration that an administrator
// installs (read only).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

class Settings {
  public:
    virtual ~Settings() = default;

    virtual std::optional<std::string> value(std::string_view key) const = 0;
    // Stores and writes through; false when the store could not be written (the old value stays on disk).
    virtual bool setValue(std::string_view key, std::string value) = 0;
    virtual bool remove(std::string_view key) = 0;

    // The managed configuration dictionary; an empty object when none is installed or it is unreadable.
    virtual nlohmann::json managedConfiguration() const = 0;
};

}  // namespace tarvello
