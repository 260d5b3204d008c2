/*
 * Settings live in an ordered map whose transparent comparator lets a string_view key be looked up
 * without building a string. While failWrites_ is set, both setValue() and remove() return before
 * touching the map or the counter.
 */
#include "sim/MemorySettings.h"

namespace tarvello {

std::optional<std::string> MemorySettings::value(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

bool MemorySettings::setValue(std::string_view key, std::string value) {
    if (failWrites_)
        return false;
    values_.insert_or_assign(std::string(key), std::move(value));
    ++writeCount_;
    return true;
}

bool MemorySettings::remove(std::string_view key) {
    if (failWrites_)
        return false;
    if (const auto found = values_.find(key); found != values_.end())
        values_.erase(found);
    // Removing an absent key also succeeds and counts as a write.
    ++writeCount_;
    return true;
}

void MemorySettings::setManagedConfiguration(nlohmann::json configuration) {
    managed_ = configuration.is_object() ? std::move(configuration) : nlohmann::json::object();
}

}  // namespace tarvello
