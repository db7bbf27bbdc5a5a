#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kelvo::platform {

struct ZufallFehler {
    [[nodiscard]] std::string text() const {
        return "Der Zufallsgenerator des Systems liefert keine Daten.";
    }
};

// Fills the buffer with cryptographically strong random bytes (keys,
// tokens, PKCE verifiers).
[[nodiscard]] std::expected<void, ZufallFehler> zufall_fuellen(std::span<std::uint8_t> ziel);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, ZufallFehler> zufallsbytes(
    std::size_t anzahl);

}  // namespace kelvo::platform
