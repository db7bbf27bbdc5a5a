#pragma once

// The Kel-Server client's request core: the access to one server, requests built from it and a
// path, one transfer that sends, classifies the reply by its status and reads the body within a
// byte limit, the id check for paths, the health and identity reads, and the parser of a run's
// event stream. Requests block; every failure is a `KelServerFehler`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/kel_adresse.hpp"
#include "auth/kel_server_fehler.hpp"
#include "auth/kel_tokens.hpp"
#include "core/json.hpp"
#include "platform/http_client.hpp"

namespace kelvo::auth {

inline constexpr std::size_t kKelDetailGrenze = 16'384;
inline constexpr std::size_t kKelDetailZeichen = 400;
inline constexpr std::size_t kKelAntwortGrenze = 2'097'152;
inline constexpr std::size_t kKelGespraechGrenze = 50'331'648;
inline constexpr std::chrono::seconds kKelZeitlimit{30};
inline constexpr std::chrono::seconds kKelGespraechZeitlimit{60};
inline constexpr std::size_t kKelEreignisGrenze = 4'194'304;

inline constexpr std::string_view kKelUnlesbar = "Die Antwort des Kel-Servers ist unlesbar.";
inline constexpr std::string_view kKelZuGross = "Die Antwort des Kel-Servers ist zu groß.";

// The service of the stored access keys; the user is the link's server address.
inline constexpr std::string_view kKelSchluesselDienst = "Fenra Kelvo Kel-Server";

// The access to one Kel-Server. Copies share the HTTP client and the OAuth sign-in (one token
// state for all of them).
struct KelServerZugang {
    std::string basis;  // origin without a trailing "/"
    std::variant<std::string, std::shared_ptr<OAuthZugang>> anmeldung;
    platform::HttpKlient client;

    [[nodiscard]] static KelServerZugang aus_schluessel(Schluesselzugang s);
    [[nodiscard]] static std::expected<KelServerZugang, KelServerFehler> aus_oauth(
        std::shared_ptr<OAuthZugang> oauth);
};

// How the body of a successful reply is taken: into memory up to `grenze` bytes (inclusive), or
// chunk by chunk into `teil` (no limit of ours; false ends the reading early).
struct KelEmpfang {
    std::size_t grenze = kKelAntwortGrenze;
    std::function<bool(std::string_view)> teil;
};

// A successful reply (status 200 to 299); `body` is empty when it went to `KelEmpfang::teil`.
struct KelAntwort {
    long status = 0;
    platform::Kopfzeilen kopfzeilen;
    std::string body;
};

// The base address followed directly by the path (which carries any query); nothing escaped.
[[nodiscard]] platform::HttpAnfrage kel_server_anfrage_bauen(const KelServerZugang& zugang,
                                                             std::string_view methode,
                                                             std::string_view pfad);

// Sends without authorisation and reads the reply: no reply or a body that breaks off is
// `KeineAntwort`; 408, 429 and 5xx are dropped unread as `KeineAntwort`; other refusals are
// classified with their "detail" (read from at most 16,384 bytes); a body over the limit is
// `Antwortfehler` "… zu groß.". Only the bytes that arrive count, not a declared length.
[[nodiscard]] std::expected<KelAntwort, KelServerFehler> kel_server_senden(
    const KelServerZugang& zugang, const platform::HttpAnfrage& anfrage,
    const KelEmpfang& empfang = {});

// The kind of a refused reply by its status and the body read for its detail (none when the
// body was not read, was cut off or was too long).
[[nodiscard]] KelServerFehler kel_server_ablehnung(long status,
                                                   std::optional<std::string_view> body);

// Authorised with the key or the OAuth token (renewed before sending when missing or used up,
// and once after a 401, with one repetition of the request).
[[nodiscard]] std::expected<KelAntwort, KelServerFehler> kel_server_anfrage_mit_anmeldung(
    const KelServerZugang& zugang, const platform::HttpAnfrage& anfrage,
    const KelEmpfang& empfang = {});

// One JSON value of any type, authorised, 30 s, reply up to 2,097,152 bytes.
[[nodiscard]] std::expected<nlohmann::json, KelServerFehler> kel_server_json_anfrage(
    const KelServerZugang& zugang, platform::HttpAnfrage anfrage);

// 1 to 64 bytes of ASCII letters, digits and "-".
[[nodiscard]] std::expected<std::string, KelServerFehler> kel_server_kennung_pruefen(
    std::string_view kennung);

// A record of the server read strictly: an object only, unknown keys skipped, a repeated key,
// a missing required field or a value of another type (null included) refused, only white
// space after it. Any failure is `Antwortfehler` "… unlesbar.".
[[nodiscard]] bool kel_beginnt_mit_objekt(std::string_view text);

template <core::json::IsRecord T>
[[nodiscard]] std::expected<T, KelServerFehler> kel_record_lesen(std::string_view text) {
    // The record layer also takes the array form; the server's records are objects only.
    if (!kel_beginnt_mit_objekt(text))
        return std::unexpected(KelServerFehler::antwortfehler(kKelUnlesbar));
    auto r = core::json::from_json<T>(text);
    if (!r) return std::unexpected(KelServerFehler::antwortfehler(kKelUnlesbar));
    return std::move(*r);
}

struct Health {
    std::string status;
    std::string version;
    bool worker_ready = true;
    bool model_configured = true;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Health", j::field("status", &Health::status),
                         j::field("version", &Health::version, j::defaulted),
                         j::field("worker_ready", &Health::worker_ready, j::defaulted),
                         j::field("model_configured", &Health::model_configured, j::defaulted));
    }
    friend bool operator==(const Health&, const Health&) = default;
};

struct Identity {
    std::string id;
    std::string name;
    std::string role;
    nlohmann::json tools;
    nlohmann::json limits;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Identity", j::field("id", &Identity::id),
                         j::field("name", &Identity::name), j::field("role", &Identity::role),
                         j::field("tools", &Identity::tools, j::defaulted),
                         j::field("limits", &Identity::limits, j::defaulted));
    }
};

// GET "/health" without authorisation, 30 s.
[[nodiscard]] std::expected<Health, KelServerFehler> kel_server_health_abrufen(
    const KelServerZugang& zugang);
// The body of a successful health reply.
[[nodiscard]] std::expected<Health, KelServerFehler> kel_server_health_lesen(
    const KelAntwort& antwort);
// GET "/me", authorised, 30 s.
[[nodiscard]] std::expected<Identity, KelServerFehler> kel_server_identitaet_abrufen(
    const KelServerZugang& zugang);

// The access key stored for a server address; none when nothing is stored.
[[nodiscard]] std::expected<std::optional<std::string>, KelServerFehler>
kel_server_schluessel_lesen(Anmeldespeicher& speicher, std::string_view server);

// One complete event of a run's stream.
struct KelEreignis {
    std::string name;
    std::uint64_t id = 0;
    nlohmann::json data;
};

// The bytes of one opened event stream that are not consumed yet, and where the search for the
// next block end resumes (so that a block arriving byte by byte is scanned once).
struct KelEreignisPuffer {
    std::string bytes;
    std::size_t weiter = 0;
};

// Appends the chunk and returns the events it completed, in order. More than 4,194,304 bytes
// without a block end, invalid UTF-8 in a block, or an event whose data is no JSON value is an
// `Antwortfehler`; the events completed before it are dropped with it.
[[nodiscard]] std::expected<std::vector<KelEreignis>, KelServerFehler> kel_ereignisse_lesen(
    KelEreignisPuffer& puffer, std::string_view neu);

}  // namespace kelvo::auth
