/*
 * Looks up HTTP headers without regard to case and gives failure kinds the names of their
 * enumerators.
 */
#include "platform/Http.h"

#include <algorithm>
#include <cctype>

namespace tarvello {

std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        // The sizes must be compared first: this form of std::equal does not check where the
        // second range ends. The unsigned char parameters matter too, as std::tolower is undefined
        // for negative values.
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(),
                       [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); })) {
            return value;
        }
    }
    return std::nullopt;
}

std::string_view toString(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::none:
            return "none";
        case HttpFailure::invalidUrl:
            return "invalidUrl";
        case HttpFailure::transport:
            return "transport";
        case HttpFailure::timedOut:
            return "timedOut";
        case HttpFailure::serverTrust:
            return "serverTrust";
        case HttpFailure::file:
            return "file";
        case HttpFailure::tooLarge:
            return "tooLarge";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

}  // namespace tarvello
