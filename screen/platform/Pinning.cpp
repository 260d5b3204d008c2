#include "platform/Pinning.h"

#include <algorithm>
#include <cctype>

namespace tarvello {

namespace {
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}
}  // namespace

bool RootPinnedHostVerifiedTrustEvaluator::acceptsRootKey(std::string_view rootKeyDigest) const {
    return std::find(pinnedRootKeyHash_.begin(), pinnedRootKeyHash_.end(), rootKeyDigest) !=
           pinnedRootKeyHash_.end();
}

ServerTrustManager::ServerTrustManager(const std::vector<std::string>& hosts,
                                       const std::vector<std::string>& pinnedDigests) {
    for (const auto& host : hosts)
        evaluators_.emplace(lowered(host), RootPinnedHostVerifiedTrustEvaluator(pinnedDigests));
}

const RootPinnedHostVerifiedTrustEvaluator* ServerTrustManager::evaluator(std::string_view host) const {
    auto found = evaluators_.find(lowered(host));
    return found == evaluators_.end() ? nullptr : &found->second;
}

}  // namespace tarvello
