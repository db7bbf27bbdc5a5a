#pragma once

// PKCE (RFC 7636, method S256) and the random `state` of a browser sign-in,
// drawn from the system's random source.

#include <expected>
#include <string>
#include <string_view>

namespace kelvo::auth {

struct PkcePaar {
    std::string verifier;   // 43 characters of Base64url: 32 random bytes
    std::string challenge;  // Base64url of SHA-256 over the verifier's ASCII bytes

    friend bool operator==(const PkcePaar&, const PkcePaar&) = default;
};

// The text when the random source fails; the sign-in ends with it.
inline constexpr std::string_view kZufallFehlt = "Zufallsquelle des Systems nicht verfügbar";
struct ZufallFehlt {};

[[nodiscard]] PkcePaar pkce_challenge_berechnen(std::string_view verifier);
[[nodiscard]] std::expected<PkcePaar, ZufallFehlt> pkce_paar_erzeugen();
// 16 random bytes as Base64url: 22 characters.
[[nodiscard]] std::expected<std::string, ZufallFehlt> zufaelliger_state();

}  // namespace kelvo::auth
