#pragma once

// Every request to a user's connection, REST or MCP: the HTTP client (no redirects, 10 s to
// connect, 45 s for the whole request), the sending with transport failures and statuses
// worded for the user, the JSON answer of at most 2 MiB with the access key removed, and the
// REST request itself (URL from the tool's path and parameters, the key header). A failing
// writing request says that its outcome is not confirmed; nothing is ever sent twice.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::app {

inline constexpr std::size_t kMaxAntwortbytes = 2'097'152;
inline constexpr std::string_view kSchreibausgangOffen =
    " Der Ausgang der Schreibaktion ist nicht bestätigt. Vor einer Wiederholung im Zielsystem "
    "prüfen; Kelvo wiederholt sie nicht automatisch.";

// The client's limits; tests shorten them.
struct Transportgrenzen {
    std::chrono::milliseconds verbindung{std::chrono::seconds(10)};
    std::chrono::milliseconds gesamt{std::chrono::seconds(45)};
};

[[nodiscard]] std::expected<platform::HttpKlient, std::string> anbindung_http_client_bauen(
    const Transportgrenzen& grenzen = {});

// A sent request whose status was 2xx; the body went to the reader part by part.
struct Uebertragung {
    platform::HttpKopf kopf;
    // The body broke off (connection lost, time limit) before the reader stopped.
    bool abgebrochen = false;
};
// Called with the head and each body part; false ends the reading.
using Rumpfleser = std::function<bool(const platform::HttpKopf& kopf, std::string_view teil)>;

// Sends the request; no answer or a status outside 200–299 is the message naming the
// connection (with the unconfirmed-write note when `schreibend`), and the body of a failed
// status is never read.
[[nodiscard]] std::expected<Uebertragung, std::string> anbindung_senden(
    const platform::HttpKlient& klient, const platform::HttpAnfrage& anfrage,
    const Verbindung& verbindung, bool schreibend, const Rumpfleser& leser);

// Sends the request and reads its answer as one JSON document with the key removed; an empty
// body is {"erfolgreich":true}.
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindung_json_senden(
    const platform::HttpKlient& klient, const platform::HttpAnfrage& anfrage,
    const Verbindung& verbindung, bool schreibend, const std::optional<std::string>& schluessel);

// A JSON answer's body as its parts arrive, at most 2 MiB.
struct Jsonrumpf {
    std::string body;
    bool zu_gross = false;
    // False once the body passes the limit.
    bool teil(std::string_view daten);
};

// A body read whole (or broken off) as the JSON answer.
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindung_antwort_lesen(
    const Jsonrumpf& rumpf, bool abgebrochen, const std::optional<std::string>& schluessel);

[[nodiscard]] std::expected<std::string, std::string> anfrage_url_bauen(
    const Verbindung& verbindung, const Werkzeug& werkzeug, const nlohmann::json& argumente);

// Adds the key header when the connection names one. A key travels only over https or to
// this machine: anywhere else nothing is sent and the call fails.
[[nodiscard]] std::expected<void, std::string> zugangsschluessel_setzen(
    const Verbindung& verbindung, platform::HttpAnfrage& anfrage,
    const std::optional<std::string>& schluessel);

// Every occurrence of the key in texts (and member names) of the value replaced.
[[nodiscard]] nlohmann::json zugangsschluessel_schwaerzen(
    nlohmann::json wert, const std::optional<std::string>& schluessel);

// One path segment percent-encoded (everything but A–Z, a–z, 0–9, "-", ".", "_", "~").
[[nodiscard]] std::string pfadteil_kodieren(std::string_view teil);
// One name or value in application/x-www-form-urlencoded form.
[[nodiscard]] std::string formular_kodieren(std::string_view text);

}  // namespace kelvo::app
