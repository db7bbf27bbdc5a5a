#include "core/sha256.hpp"

#include <openssl/evp.h>

#include <array>

namespace kelvo::core {

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int laenge = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &laenge, EVP_sha256(), nullptr);
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(laenge * 2);
    for (unsigned int i = 0; i < laenge; ++i) {
        hex += ziffern[digest[i] >> 4];
        hex += ziffern[digest[i] & 0xf];
    }
    return hex;
}

}  // namespace kelvo::core
