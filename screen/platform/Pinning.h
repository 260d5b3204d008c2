// Root-key pinning of the service's own hosts, as the Http implementations apply it. A pinned host is
// accepted only when the platform trusts its chain, the chain's root key hashes to a pinned digest and the
// leaf names the host. Other hosts get the platform's default trust evaluation. The digest check lives here;
// the TLS implementation computes the digest (SHA-256 over the root key's external form, base64) and asks.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

// Marks that pinning, not the platform's trust evaluation, refused a server.
struct CertificatePinningError {};

class RootPinnedHostVerifiedTrustEvaluator {
  public:
    explicit RootPinnedHostVerifiedTrustEvaluator(std::vector<std::string> pinnedRootKeyHash)
        : pinnedRootKeyHash_(std::move(pinnedRootKeyHash)) {}
    const std::vector<std::string>& pinnedRootKeyHash() const { return pinnedRootKeyHash_; }
    // True when `rootKeyDigest` (base64) equals one of the pinned digests exactly.
    bool acceptsRootKey(std::string_view rootKeyDigest) const;

  private:
    std::vector<std::string> pinnedRootKeyHash_;
};

// A host name as pinning compares it: lower-cased, without the trailing dot of a fully qualified name and
// without the brackets of an IPv6 address, so that one host has one spelling.
std::string normalizedHostName(std::string_view host);

// Host name to evaluator; hosts without one get default evaluation. Names match exactly once both are
// normalized (normalizedHostName).
class ServerTrustManager {
  public:
    ServerTrustManager() = default;
    ServerTrustManager(const std::vector<std::string>& hosts, const std::vector<std::string>& pinnedDigests);
    // The evaluator of `host`, or nullptr when the host is not pinned.
    const RootPinnedHostVerifiedTrustEvaluator* evaluator(std::string_view host) const;

  private:
    std::map<std::string, RootPinnedHostVerifiedTrustEvaluator, std::less<>> evaluators_;
};

}  // namespace tarvello
