// The information table of the running build: the property-list keys ("QDRunMode", "CFBundleVersion", ...)
// and the bundle identifier. The program builds it from the values compiled in for its build flavour;
// tests fill it themselves.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct Info {
    // Key to value. A value may be of any JSON type; readers that want text treat a non-string as absent.
    nlohmann::json dictionary = nlohmann::json::object();
    std::optional<std::string> bundleIdentifier;

    // The string under `key`; nothing when the key is absent or its value is not a string. No trimming.
    std::optional<std::string> string(std::string_view key) const {
        if (!dictionary.is_object())
            return std::nullopt;
        auto found = dictionary.find(std::string(key));
        if (found == dictionary.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    }

    // The table compiled into this build (BuildInfo.h). Keys whose build value is empty are absent.
    static Info fromBuild();
};

}  // namespace tarvello
