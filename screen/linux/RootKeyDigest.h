// The pinning digest of a certificate's public key: SHA-256 over the key's external representation
// (PKCS#1 RSAPublicKey for RSA, the uncompressed point 04 || X || Y for elliptic-curve keys; never the
// SubjectPublicKeyInfo), in base64 with padding.
#pragma once

#include <openssl/x509.h>

#include <optional>
#include <string>

namespace tarvello {

// Nothing for key types without such a representation (or when OpenSSL fails).
std::optional<std::string> rootKeyDigest(X509* certificate);

}  // namespace tarvello
