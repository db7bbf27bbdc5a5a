/*
 * Computes SHA-256 through OpenSSL's EVP interface, in one call or over a stream whose context is
 * set up again after each digest.
 */
#include "core/sha256.hpp"

#include <openssl/evp.h>

namespace kelvo::core {

namespace {

const EVP_MD* sha256_verfahren() {
    // Fetched once: the feed import hashes half a million links in a row.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // A failed fetch leaves null in the static for good, so each call then falls back to
    // EVP_sha256.
    return md ? md : EVP_sha256();
}

}  // namespace

Sha256 sha256(std::string_view bytes) {
    Sha256 digest{};
    unsigned int laenge = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &laenge, sha256_verfahren(), nullptr);
    return digest;
}

std::string sha256_hex(const Sha256& digest) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const auto b : digest) {
        // High nibble first: 0xba gives "b", then "a".
        hex += ziffern[b >> 4];
        hex += ziffern[b & 0xf];
    }
    return hex;
}

std::string sha256_hex(std::string_view bytes) { return sha256_hex(sha256(bytes)); }

struct Sha256Strom::Innen {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Innen() { EVP_DigestInit_ex(ctx, sha256_verfahren(), nullptr); }
    ~Innen() { EVP_MD_CTX_free(ctx); }
    Innen(const Innen&) = delete;
    Innen& operator=(const Innen&) = delete;
};

Sha256Strom::Sha256Strom() : innen_(std::make_unique<Innen>()) {}
// The moved-from stream is left without its Innen, so it must be assigned a new one before `dazu`
// or `fertig` is called on it.
Sha256Strom::Sha256Strom(Sha256Strom&&) noexcept = default;
Sha256Strom& Sha256Strom::operator=(Sha256Strom&&) noexcept = default;
// Defaulted here because unique_ptr needs the complete Innen to delete it.
Sha256Strom::~Sha256Strom() = default;

void Sha256Strom::dazu(std::string_view stueck) {
    EVP_DigestUpdate(innen_->ctx, stueck.data(), stueck.size());
}

Sha256 Sha256Strom::fertig() {
    Sha256 digest{};
    unsigned int laenge = 0;
    EVP_DigestFinal_ex(innen_->ctx, digest.data(), &laenge);
    // A finalised context takes no more data until it is initialised again.
    EVP_DigestInit_ex(innen_->ctx, sha256_verfahren(), nullptr);
    return digest;
}

}  // namespace kelvo::core
