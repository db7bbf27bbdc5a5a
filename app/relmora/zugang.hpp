#pragma once

// The relay client's access to the Relmora mailbox API: the grant of the portal sign-in in the
// credential store (`Zugang`), the access held in memory (`RelmoraZugriff`) with its cache, and
// the requests to the relay's OAuth endpoints. Every relay request starts with
// `relmora_zugriffstoken`.
//
// Lock order: the relay link lock (`verbindungssperre`, held by every relay operation for its
// whole run, only tried by the upkeep), then the access cache, then the credential store.
// `relmora_zugriffstoken` holds the cache during its refresh request, so there is at most one
// refresh of a grant at a time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/gesperrt.hpp"
#include "core/url.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app {

using Relmoraergebnis = std::expected<nlohmann::json, std::string>;

inline constexpr std::string_view kRelmoraDienst = "Fenra Kelvo Relmora";
inline constexpr std::string_view kRelmoraAlterDienst = "TARVEX Relmora";
inline constexpr std::string_view kRelmoraBenutzer = "connection";
inline constexpr std::string_view kRelmoraClient = "tarvex";

inline constexpr std::string_view kRelmoraNichtVerbunden =
    "Bitte unter Einstellungen → Spamfilter mit Relmora verbinden.";
inline constexpr std::string_view kRelmoraSperreVergiftet = "Verbindung nicht verfügbar.";
inline constexpr std::string_view kRelmoraCacheVergiftet = "Verbindungsspeicher nicht verfügbar.";

// The access in memory; never stored. A mailbox-key access has neither `gueltig_bis` nor
// `confirmation_expires_at`.
struct RelmoraZugriff {
    std::optional<std::int64_t> gueltig_bis;  // Unix seconds
    core::Url server;
    std::string access_token;
    std::optional<std::string> confirmation_expires_at;
    std::uint64_t verbindung = 0;
};

// The fixed prefixes the relay puts on its tokens (three characters for access tokens, four for
// refresh tokens): a build setting, see app/relmora/CMakeLists.txt.
struct Relmoratokenform {
    std::string zugriff;
    std::string erneuerung;
};
[[nodiscard]] Relmoratokenform relmora_tokenform_dieser_fassung();

// How the relay's waits rest: false when the stop came first. The program's own waits on the
// stop token; tests pass one that returns at once.
using Relmorarast = std::function<bool(std::stop_token, std::chrono::seconds)>;
[[nodiscard]] bool relmora_rasten(std::stop_token stopp, std::chrono::seconds dauer);

// The relay client's process-wide state: created at start, empty, never torn down.
struct Relmorabetrieb {
    std::shared_ptr<platform::Schluesselbund> schluesselbund;
    core::Gesperrt<std::monostate> verbindungssperre;
    core::Gesperrt<std::optional<RelmoraZugriff>> zugriff_cache;
    std::atomic<std::uint64_t> verbindungszaehler{1};
    Relmoratokenform tokenform = relmora_tokenform_dieser_fassung();
    // Unix seconds now.
    std::function<std::int64_t()> uhr;
    // Opens the portal address in the user's browser.
    std::function<std::expected<void, std::string>(const std::string& adresse)> browser;
    std::chrono::seconds rueckruf_zeitlimit{300};
    Relmorarast rast = &relmora_rasten;

    explicit Relmorabetrieb(std::shared_ptr<platform::Schluesselbund> speicher);
    [[nodiscard]] std::uint64_t neue_verbindung() { return verbindungszaehler.fetch_add(1); }
};

// The program's one relay state. Its credential store is the sign-in store of the start
// (`relmora_einrichten`, before the first relay operation), else the Secret Service.
[[nodiscard]] Relmorabetrieb& relmora_betrieb();
void relmora_einrichten(std::shared_ptr<platform::Schluesselbund> speicher);

// One relay request: the HTTP client of every relay request (20 s in all, 8 s to connect, no
// redirects, https only) with the body capped at `hoechstens` bytes.
struct Relmoraanfrage {
    bool post = false;
    std::string pfad;  // relative to the base address, maybe with a query
    platform::Kopfzeilen kopfzeilen;
    std::optional<nlohmann::json> body;
    std::size_t hoechstens = 0;
};
enum class Relmorafehlschlag { Klient, Pfad, Unerreichbar, Lesen, ZuGross };
struct Relmorafehler {
    Relmorafehlschlag art = Relmorafehlschlag::Unerreichbar;
    long status = 0;  // of an answer that began before the failure
};
[[nodiscard]] std::expected<platform::HttpAntwort, Relmorafehler> relmora_senden(
    const core::Url& basis, const Relmoraanfrage& anfrage);
// The texts of the mailbox API's requests for a request without an answer.
[[nodiscard]] std::string relmora_api_fehlertext(Relmorafehlschlag f);
// A mailbox API request with the access's bearer token and `Accept: application/json`.
[[nodiscard]] std::expected<platform::HttpAntwort, Relmorafehler> relmora_api_senden(
    const RelmoraZugriff& zugriff, Relmoraanfrage anfrage);

// Whether a token has the relay's form: the prefix, then 64 hexadecimal digits.
[[nodiscard]] bool relmora_tokenform_pruefen(std::string_view token, std::string_view praefix);
[[nodiscard]] bool relmora_refresh_token_pruefen(const Relmoratokenform& form,
                                                 std::string_view token);

[[nodiscard]] std::expected<core::Url, std::string> relmora_serveradresse_pruefen(
    std::string_view adresse);

// One POST to an OAuth endpoint; any status outside 2xx is an error text.
[[nodiscard]] Relmoraergebnis relmora_oauth_anfrage(const core::Url& basis, std::string_view pfad,
                                                    const nlohmann::json& body);

// A token answer checked and, the grant stored, the access; at `jetzt` (Unix seconds).
[[nodiscard]] std::expected<RelmoraZugriff, std::string> relmora_anmeldeantwort_ablegen(
    Relmorabetrieb& r, const core::Url& basis, const nlohmann::json& antwort,
    std::uint64_t verbindung);
// The checks of a token answer alone, before anything is stored: the `Zugang` text and the
// access.
struct Tokenantwort {
    std::string zugang;
    RelmoraZugriff zugriff;
};
[[nodiscard]] std::expected<Tokenantwort, std::string> relmora_tokenantwort_pruefen(
    const Relmoratokenform& form, const core::Url& basis, const nlohmann::json& antwort,
    std::uint64_t verbindung, std::int64_t jetzt);

// The stored `Zugang` text, moved from the former service name on first read.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> relmora_zugang_lesen(
    Relmorabetrieb& r);

[[nodiscard]] std::expected<RelmoraZugriff, std::string> relmora_zugriffstoken(Relmorabetrieb& r);
[[nodiscard]] std::expected<RelmoraZugriff, std::string> relmora_anmelden(Relmorabetrieb& r,
                                                                          std::string_view server);
[[nodiscard]] std::expected<void, std::string> relmora_widerrufen(Relmorabetrieb& r);
[[nodiscard]] Relmoraergebnis relmora_zustand(Relmorabetrieb& r);

// The page the browser shows after the redirect.
[[nodiscard]] std::string relmora_seite_fertig();

}  // namespace kelvo::app
