#include "platform/zufall.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace kelvo::platform {

std::expected<void, ZufallFehler> zufall_fuellen(std::span<std::uint8_t> ziel) {
    // RAND_bytes counts in int; larger buffers are filled in parts.
    while (!ziel.empty()) {
        const std::size_t teil = std::min<std::size_t>(ziel.size(), INT_MAX);
        if (RAND_bytes(ziel.data(), static_cast<int>(teil)) != 1)
            return std::unexpected(ZufallFehler{});
        ziel = ziel.subspan(teil);
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, ZufallFehler> zufallsbytes(std::size_t anzahl) {
    std::vector<std::uint8_t> bytes(anzahl);
    if (auto ok = zufall_fuellen(bytes); !ok) return std::unexpected(ok.error());
    return bytes;
}

bool gleich_konstant(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kelvo::platform
