#pragma once

// The Kel-Server address the user entered, checked and reduced to its origin,
// the HTTP client of a link to it, and the access-key link.

#include <expected>
#include <string>
#include <string_view>

#include "auth/kel_server_fehler.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::auth {

// An access-key link: the checked address, the key unchanged, the client.
struct Schluesselzugang {
    std::string server;
    std::string schluessel;
    platform::HttpKlient client;
};

// The origin ("https://kel.example.com", "http://127.0.0.1:8080") of the
// entered address: https, or http to a loopback host; no credentials, path,
// query or fragment. Errors are `Vorbereitung` with the text to show.
[[nodiscard]] std::expected<std::string, KelServerFehler> kel_server_adresse_pruefen(
    std::string_view eingabe);

// Connect time-out 10 s, no redirects, no overall time-out; https only
// exactly when the text begins with "https://".
[[nodiscard]] std::expected<platform::HttpKlient, KelServerFehler> kel_server_http_client_bauen(
    std::string_view adresse);

[[nodiscard]] std::expected<Schluesselzugang, KelServerFehler> kel_server_schluesselzugang_bauen(
    std::string_view eingabe, std::string_view schluessel);

// 1 to `hoechst` bytes, each visible ASCII (0x21 to 0x7E).
[[nodiscard]] bool sichtbares_token_pruefen(std::string_view text, std::size_t hoechst);

}  // namespace kelvo::auth
