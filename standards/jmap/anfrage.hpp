#pragma once

// The one road of the JMAP provider to its server: address checks (HTTPS, and only origins the
// user allowed), the sign-in on every request, redirects followed by hand under the same checks,
// HTTP outcomes as provider errors and a cap on every answer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "platform/netz/http_client.hpp"
#include "standards/jmap/einstellungen.hpp"

namespace kelvo::jmap {

inline constexpr std::size_t jmap_antwortgrenze = 16u * 1024 * 1024;
inline constexpr std::size_t jmap_blobgrenze = 50u * 1024 * 1024;

// Protocol "JMAP: <text>".
[[nodiscard]] core::BackendError jmap_protokollfehler(std::string_view text);

// A complete HTTPS address without user name, password or fragment.
[[nodiscard]] core::BackendResult<core::Url> jmap_adresse_pruefen(std::string_view text);

// An address the server named: HTTPS as above, on the origin of `url` or of an entry of
// `erlaubte_origins`; credentials go nowhere else.
[[nodiscard]] core::BackendResult<core::Url> jmap_dienst_pruefen(
    const JmapEinstellungen& einstellungen, std::string_view text);

// What one account needs to talk to its server; shared read-only by every operation.
struct JmapZugang {
    std::string konto;
    JmapEinstellungen einstellungen;
    std::string geheimnis;  // password or token: goes only into the Authorization header
    platform::HttpKlient http;
};

// The client of an account: no automatic redirects, https only, 15 s to connect, 90 s a request.
[[nodiscard]] core::BackendResult<platform::HttpKlient> jmap_http_klient();

struct JmapAntwort {
    std::string body;
    std::string adresse;  // the address that finally answered, after redirects
};

// One exchange; only GET is redirected (up to four times). `body` none: no body and no
// Content-Type.
[[nodiscard]] core::BackendResult<JmapAntwort> jmap_anfrage_ausfuehren(
    const JmapZugang& zugang, std::string_view methode, std::string_view adresse,
    std::optional<std::string_view> body, std::string_view content_type, std::size_t grenze);

// The Authorization header of every request of the account.
[[nodiscard]] platform::Kopfzeilen jmap_anmeldung(const JmapZugang& zugang);
// The provider error of a failed exchange.
[[nodiscard]] core::BackendError jmap_transportfehler(const platform::HttpFehler& f);
inline constexpr std::string_view jmap_anmeldung_fehlt_text =
    "JMAP-Anmeldung oder Berechtigung fehlt. Zugangsdaten prüfen.";

// Seconds of a Retry-After value: digits with an optional leading "+", or an HTTP date (the
// seconds until then, 0 once past); anything else 60.
[[nodiscard]] std::uint64_t jmap_wartezeit(std::optional<std::string_view> retry_after,
                                           std::int64_t jetzt_ms);

}  // namespace kelvo::jmap
