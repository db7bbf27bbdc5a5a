#pragma once

// The Kel-Server's OAuth tokens: the code exchange, the checks of every token
// answer, the stored refresh token, renewal (one at a time per link, and
// across processes by a lock file) and revocation (RFC 7009). Access tokens
// live in memory only; the refresh token is the only thing stored.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/formular.hpp"
#include "auth/kel_oauth.hpp"
#include "auth/kel_server_fehler.hpp"
#include "auth/loopback.hpp"
#include "auth/speicher.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::auth {

// The service of the stored Kel-Server sign-ins; the user is the address.
inline constexpr std::string_view kKelOAuthDienst = "Fenra Kelvo Kel-Server OAuth";

// Guarded by the link's mutex.
struct OAuthZustand {
    std::optional<Anmeldeauskunft> auskunft;
    std::optional<std::string> zugriffstoken;
    Uhr::time_point gueltig_bis{};
};

// An OAuth link to one Kel-Server.
struct OAuthZugang {
    std::string server;  // the checked address
    std::optional<std::filesystem::path> sperrdatei;
    platform::HttpKlient client;
    std::shared_ptr<Anmeldespeicher> speicher;
    // Held across the token requests of the link.
    std::mutex mutex;
    OAuthZustand zustand;
};

// The lock file that keeps refreshes of all our processes apart:
// $XDG_RUNTIME_DIR/fenra-kelvo-kel-server-sign-in.lock, else that name in a
// private folder of ours in the temporary directory. None when neither can
// be had safely.
[[nodiscard]] std::optional<std::filesystem::path> kel_server_sperrdatei();

// A link for an entered address, with its client and the lock file.
[[nodiscard]] std::expected<std::shared_ptr<OAuthZugang>, KelServerFehler> kel_oauth_zugang_bauen(
    std::string_view adresse, std::shared_ptr<Anmeldespeicher> speicher,
    std::optional<std::filesystem::path> sperrdatei = kel_server_sperrdatei());

// POSTs the pairs (20 s, answers up to 32,768 bytes); a body that is over the
// limit or no JSON reads as null.
[[nodiscard]] std::expected<std::pair<long, nlohmann::json>, KelServerFehler>
kel_oauth_formular_senden(const OAuthZugang& zugang, std::string_view endpunkt,
                          const Formularpaare& paare);

// The caller holds the link's mutex.
[[nodiscard]] std::expected<std::string, KelServerFehler> kel_oauth_tokenantwort_verarbeiten(
    const OAuthZugang& zugang, OAuthZustand& zustand, long status, const nlohmann::json& body,
    bool erneuerung);

// The access token of a finished browser sign-in; stores its refresh token.
[[nodiscard]] std::expected<std::string, KelServerFehler> kel_server_code_einloesen(
    OAuthZugang& zugang, const KelAutorisierung& autorisierung, const Anmeldeauskunft& auskunft);

// A new access token from the stored refresh token; the caller holds the mutex.
[[nodiscard]] std::expected<std::string, KelServerFehler> kel_server_token_erneuern(
    OAuthZugang& zugang, OAuthZustand& zustand);

// The cached access token while valid, else a renewed one (under the mutex).
[[nodiscard]] std::expected<std::string, KelServerFehler> kel_server_zugriffstoken(
    OAuthZugang& zugang);

// True when the server confirmed the revocation with 200. Afterwards no
// sign-in is stored, unless the server did not answer (`KeineAntwort`).
[[nodiscard]] std::expected<bool, KelServerFehler> kel_server_oauth_widerrufen(OAuthZugang& zugang);

[[nodiscard]] std::expected<std::optional<std::string>, KelServerFehler> kel_server_oauth_lesen(
    Anmeldespeicher& speicher, std::string_view server);
[[nodiscard]] std::expected<void, KelServerFehler> kel_server_oauth_ablegen(
    Anmeldespeicher& speicher, std::string_view server, std::string_view refresh_token);
[[nodiscard]] std::expected<void, KelServerFehler> kel_server_oauth_entfernen(
    Anmeldespeicher& speicher, std::string_view server);

}  // namespace kelvo::auth
