#pragma once

// The Kel-Server's OAuth sign-in in the browser up to the authorization code:
// its authorization-server metadata (RFC 8414) fetched and checked, the
// prepared sign-in with PKCE and a loopback redirect (RFC 8252), the
// authorization address, and the receiver of the redirect.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/kel_server_fehler.hpp"
#include "auth/loopback.hpp"
#include "auth/pkce.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::auth {

inline constexpr std::string_view kKelClientId = "gareh-npmpf-qfkddct";

// The checked metadata.
struct Anmeldeauskunft {
    std::string issuer;  // as received, trailing slashes included
    std::string authorization_endpoint;
    std::string token_endpoint;
    std::optional<std::string> revocation_endpoint;
    bool authorization_response_iss_parameter_supported = false;

    friend bool operator==(const Anmeldeauskunft&, const Anmeldeauskunft&) = default;
};

// A prepared browser sign-in; it owns its listener.
struct KelBrowserAnmeldung {
    PkcePaar pkce;
    std::string state;
    std::string redirect_uri;  // "http://127.0.0.1:<port>/oauth/callback"
    Anmeldeauskunft auskunft;
    Lauscher listener;
};

// What the redirect brought, with what the token exchange needs of the sign-in.
struct KelAutorisierung {
    std::string code;
    std::string code_verifier;
    std::string redirect_uri;
};

// A JSON answer: the status and the body's value, none when the body was
// over the limit or no JSON.
struct JsonAntwort {
    long status = 0;
    std::optional<nlohmann::json> wert;
};

// Sends the request with a body limit; a failure to send, to get an answer
// or to read its body is `KeineAntwort`.
[[nodiscard]] std::expected<JsonAntwort, KelServerFehler> kel_oauth_json_antwort_lesen(
    const platform::HttpKlient& client, platform::HttpAnfrage anfrage, std::size_t grenze);

// None when the server offers no browser sign-in.
[[nodiscard]] std::expected<std::optional<Anmeldeauskunft>, KelServerFehler>
kel_oauth_metadaten_abrufen(std::string_view adresse);

[[nodiscard]] std::expected<Anmeldeauskunft, KelServerFehler> kel_oauth_metadaten_pruefen(
    std::string_view adresse, const nlohmann::json& metadaten);

// None for a missing or non-string member, else the checked endpoint.
[[nodiscard]] std::expected<std::optional<std::string>, KelServerFehler> kel_oauth_endpunkt_pruefen(
    const nlohmann::json& metadaten, std::string_view adresse, std::string_view name);

[[nodiscard]] std::expected<KelBrowserAnmeldung, KelServerFehler> kel_server_anmeldung_vorbereiten(
    Anmeldeauskunft auskunft);

[[nodiscard]] std::string kel_server_autorisierungs_url(const KelBrowserAnmeldung& anmeldung);

// Waits for the redirect (blocking, 300 s by default), one connection at a
// time; foreign requests get "400 Bad Request" and the wait goes on.
[[nodiscard]] std::expected<KelAutorisierung, KelServerFehler> kel_oauth_rueckruf_abwarten(
    KelBrowserAnmeldung anmeldung, const std::atomic<bool>& abbrechen,
    std::chrono::nanoseconds zeitlimit = std::chrono::seconds(300));

}  // namespace kelvo::auth
