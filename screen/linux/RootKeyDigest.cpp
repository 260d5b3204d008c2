/*
 * Turns a certificate's public key into a base64 SHA-256 string. The key is first written out as
 * bytes in a form that depends on its type, and those bytes alone are hashed, so two certificates
 * with the same key give the same digest. Any step that fails ends in an empty optional.
 */
#include "linux/RootKeyDigest.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <vector>

namespace tarvello {

namespace {

std::optional<std::vector<unsigned char>> externalRepresentation(EVP_PKEY* key) {
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA: {
            // i2d_PublicKey writes an RSA key as PKCS#1 RSAPublicKey.
            int length = i2d_PublicKey(key, nullptr);
            // The call with a null output only reports the length needed.
            if (length <= 0)
                return std::nullopt;
            std::vector<unsigned char> bytes(static_cast<size_t>(length));
            // `i2d_PublicKey` moves the pointer it is given past what it wrote, so it gets a copy
            // and `bytes` keeps its start.
            unsigned char* out = bytes.data();
            if (i2d_PublicKey(key, &out) != length)
                return std::nullopt;
            return bytes;
        }
        case EVP_PKEY_EC: {
            // Built from the coordinates so the form is uncompressed whatever the certificate carried.
            BIGNUM* x = nullptr;
            BIGNUM* y = nullptr;
            if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &x) ||
                !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &y)) {
                // X may already be allocated when Y fails; `BN_free` accepts null for the one that
                // was not.
                BN_free(x);
                BN_free(y);
                return std::nullopt;
            }
            std::unique_ptr<BIGNUM, decltype(&BN_free)> xOwner(x, BN_free), yOwner(y, BN_free);
            // Rounds up to whole bytes: 256 bits give 32, and 521 bits give 66.
            int fieldBytes = (EVP_PKEY_get_bits(key) + 7) / 8;
            if (fieldBytes <= 0)
                return std::nullopt;
            std::vector<unsigned char> bytes(1 + 2 * static_cast<size_t>(fieldBytes));
            bytes[0] = 0x04;
            // Padding keeps leading zeros, so a small coordinate still fills its field and Y
            // starts at a fixed place; a 256-bit key gives 1 + 32 + 32 = 65 bytes.
            if (BN_bn2binpad(x, bytes.data() + 1, fieldBytes) != fieldBytes ||
                BN_bn2binpad(y, bytes.data() + 1 + fieldBytes, fieldBytes) != fieldBytes) {
                return std::nullopt;
            }
            return bytes;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> rootKeyDigest(X509* certificate) {
    if (!certificate)
        return std::nullopt;
    // The key is borrowed from the certificate and must not be freed here.
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    if (!key)
        return std::nullopt;
    auto bytes = externalRepresentation(key);
    if (!bytes)
        return std::nullopt;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (!EVP_Digest(bytes->data(), bytes->size(), digest, nullptr, EVP_sha256(), nullptr))
        return std::nullopt;
    // 32 digest bytes make 11 groups of three, the last one padded: 44 characters and the
    // terminating zero that the returned length leaves out.
    unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(length));
}

}  // namespace tarvello
