#include "core/sha256.hpp"

#include <openssl/evp.h>

namespace kelvo::core {

Sha256 sha256(std::string_view bytes) {
    // Fetched once: the feed import hashes half a million links in a row.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    Sha256 digest{};
    unsigned int laenge = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &laenge, md ? md : EVP_sha256(), nullptr);
    return digest;
}

std::string sha256_hex(std::string_view bytes) {
    const auto digest = sha256(bytes);
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const auto b : digest) {
        hex += ziffern[b >> 4];
        hex += ziffern[b & 0xf];
    }
    return hex;
}

}  // namespace kelvo::core
