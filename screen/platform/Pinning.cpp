#include "platform/Pinning.h"

#include <algorithm>

#include "base/Utf8.h"

namespace tarvello {

bool RootPinnedHostVerifiedTrustEvaluator::acceptsRootKey(std::string_view rootKeyDigest) const {
    return std::find(pinnedRootKeyHash_.begin(), pinnedRootKeyHash_.end(), rootKeyDigest) !=
           pinnedRootKeyHash_.end();
}

ServerTrustManager::ServerTrustManager(const std::vector<std::string>& hosts,
                                       const std::vector<std::string>& pinnedDigests) {
    for (const auto& host : hosts)
        evaluators_.emplace(asciiLowered(host), RootPinnedHostVerifiedTrustEvaluator(pinnedDigests));
}

const RootPinnedHostVerifiedTrustEvaluator* ServerTrustManager::evaluator(std::string_view host) const {
    auto found = evaluators_.find(asciiLowered(host));
    return found == evaluators_.end() ? nullptr : &found->second;
}

}  // namespace tarvello
