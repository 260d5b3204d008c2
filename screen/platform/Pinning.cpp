/*
 * Decides which hosts are pinned and whether a root key digest is accepted for them. Host names go
 * through the same normalization when the map is filled and when it is searched, so spelling
 * variants of one host meet at one key.
 */
#include "platform/Pinning.h"

#include <algorithm>

#include "base/Utf8.h"

namespace tarvello {

bool RootPinnedHostVerifiedTrustEvaluator::acceptsRootKey(std::string_view rootKeyDigest) const {
    return std::find(pinnedRootKeyHash_.begin(), pinnedRootKeyHash_.end(), rootKeyDigest) !=
           pinnedRootKeyHash_.end();
}

std::string normalizedHostName(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.ends_with('.'))
        host.remove_suffix(1);
    return asciiLowered(host);
}

ServerTrustManager::ServerTrustManager(const std::vector<std::string>& hosts,
                                       const std::vector<std::string>& pinnedDigests) {
    for (const auto& host : hosts)
        evaluators_.emplace(normalizedHostName(host), RootPinnedHostVerifiedTrustEvaluator(pinnedDigests));
}

const RootPinnedHostVerifiedTrustEvaluator* ServerTrustManager::evaluator(std::string_view host) const {
    auto found = evaluators_.find(normalizedHostName(host));
    // The pointer leads into this manager's map, so it must not outlive the manager.
    return found == evaluators_.end() ? nullptr : &found->second;
}

}  // namespace tarvello
