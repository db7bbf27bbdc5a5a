#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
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

// A random UUID (RFC 9562 version 4) as 36 lower-case characters, "xxxxxxxx-xxxx-4xxx-yxxx-…".
[[nodiscard]] std::expected<std::string, ZufallFehler> uuid_v4();

// A key or token of 32 random bytes as 64 lower-case hexadecimal digits.
[[nodiscard]] std::expected<std::string, ZufallFehler> zufallsschluessel_erzeugen();

// Compares secrets (keys, tokens) in a time that does not depend on where
// they differ; texts of different length are unequal.
[[nodiscard]] bool gleich_konstant(std::string_view a, std::string_view b);

}  // namespace kelvo::platform
