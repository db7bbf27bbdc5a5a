/*
 * Draws random bytes for the verifier and the state, encodes them as Base64url and derives the
 * challenge from the verifier.
 */
#include "auth/pkce.hpp"

#include <openssl/sha.h>

#include <array>
#include <cstdint>

#include "core/base64url.hpp"
#include "platform/zufall.hpp"

namespace kelvo::auth {
namespace {

// Unpadded Base64url turns N bytes into 4N/3 characters, rounded up: 32 give 43, 16 give 22.
template <std::size_t N>
std::expected<std::string, ZufallFehlt> zufall_base64url() {
    std::array<std::uint8_t, N> bytes{};
    // Leaves before encoding, so the zeroed buffer never becomes a verifier or state.
    if (!platform::zufall_fuellen(bytes)) return std::unexpected(ZufallFehlt{});
    return core::base64url_kodieren(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// Deterministic, so a known verifier can be checked against its challenge.
PkcePaar pkce_challenge_berechnen(std::string_view verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> hash{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), hash.data());
    return {std::string(verifier), core::base64url_kodieren(std::string_view(
                                       reinterpret_cast<const char*>(hash.data()), hash.size()))};
}

std::expected<PkcePaar, ZufallFehlt> pkce_paar_erzeugen() {
    auto verifier = zufall_base64url<32>();
    if (!verifier) return std::unexpected(verifier.error());
    return pkce_challenge_berechnen(*verifier);
}

std::expected<std::string, ZufallFehlt> zufaelliger_state() { return zufall_base64url<16>(); }

}  // namespace kelvo::auth
