/*
 * Draws random bytes from the kernel, shapes them into vectors, UUIDs and hexadecimal keys, and
 * compares secrets. The generators all fill their buffer through zufall_fuellen and pass its error
 * on, so a partly filled buffer never reaches their callers.
 */
#include "platform/zufall.hpp"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>

namespace kelvo::platform {

std::expected<void, ZufallFehler> zufall_fuellen(std::span<std::uint8_t> ziel) {
    // The kernel's generator itself, which OpenSSL's seeds from too: the start's first key
    // then does not set up OpenSSL's generator and read its configuration (about 1 ms).
    // Large requests come back in parts.
    while (!ziel.empty()) {
        const ssize_t n = ::getrandom(ziel.data(), ziel.size(), 0);
        if (n < 0) {
            // A signal came before any byte was delivered; the same rest is requested again.
            if (errno == EINTR) continue;
            return std::unexpected(ZufallFehler{});
        }
        ziel = ziel.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, ZufallFehler> zufallsbytes(std::size_t anzahl) {
    std::vector<std::uint8_t> bytes(anzahl);
    if (auto ok = zufall_fuellen(bytes); !ok) return std::unexpected(ok.error());
    return bytes;
}

std::expected<std::string, ZufallFehler> uuid_v4() {
    std::array<std::uint8_t, 16> b{};
    if (auto ok = zufall_fuellen(b); !ok) return std::unexpected(ok.error());
    // Keeps the low half and sets the high one to 4: 0xab becomes 0x4b.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);  // version 4
    // Fixes the top two bits to 10, so this digit is 8, 9, a or b: 0xff becomes 0xbf.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);  // variant 10
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string aus;
    aus.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Dashes follow 8, 12, 16 and 20 digits; 32 digits and 4 dashes make 36.
        if (i == 4 || i == 6 || i == 8 || i == 10) aus += '-';
        aus += ziffern[b[i] >> 4];
        aus += ziffern[b[i] & 0xf];
    }
    return aus;
}

std::expected<std::string, ZufallFehler> zufallsschluessel_erzeugen() {
    std::array<std::uint8_t, 32> b{};
    if (auto ok = zufall_fuellen(b); !ok) return std::unexpected(ok.error());
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string aus;
    aus.reserve(b.size() * 2);
    for (std::uint8_t x : b) {
        aus += ziffern[x >> 4];
        aus += ziffern[x & 0xf];
    }
    return aus;
}

bool gleich_konstant(std::string_view a, std::string_view b) {
    // The length check comes first, as CRYPTO_memcmp would otherwise read past the shorter text.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kelvo::platform
