#pragma once

// The document-conversion service OpenDataLoader: its settings — the key under the fixed
// connection identifier `kelvo_opendataloader` in the credential store (deleted, replaced or
// kept), then the settings as compact text under meta "dataloader" of mitarbeiter.db, only
// when the address passed its check and the key operation succeeded; reading takes the
// defaults for an absent or unreadable text and tells only whether a key is stored — and its
// client: one connection per evaluation, the three requests (submit a PDF, a job's status, a
// job's result), each answer read within its limit, and the binding of a job to address and
// key. The key goes only over https or to this machine.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/anbindungen/datensaetze.hpp"
#include "core/url.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::mitarbeiter {

struct DataloaderStand {
    app::DataloaderEinstellungen einstellungen;
    bool hatSchluessel = false;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("DataloaderStand",
                         j::field("einstellungen", &DataloaderStand::einstellungen),
                         j::field("hatSchluessel", &DataloaderStand::hatSchluessel));
    }
};

// The address the service is reached at: https only (http too with `httpErlaubt`), a host,
// no user name, password, query or fragment. Answers the normalised address.
[[nodiscard]] Ergebnis<core::Url> dataloader_adresse_pruefen(
    const app::DataloaderEinstellungen& einstellungen);

[[nodiscard]] Ergebnis<DataloaderStand> dataloader_stand_lesen(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner);

[[nodiscard]] Ergebnis<void> dataloader_einstellungen_ablegen(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner,
    const app::DataloaderEinstellungen& einstellungen, const std::optional<std::string>& schluessel,
    bool loeschen);

// ---- The client

inline constexpr std::size_t kDataloaderPdfHoechstens = 26'214'400;
inline constexpr std::size_t kDataloaderAntwortHoechstens = 65'536;
inline constexpr std::size_t kDataloaderErgebnisHoechstens = 20'971'520;

inline constexpr std::string_view kDataloaderSchluesselFehlt =
    "OpenDataLoader-Zugangsschlüssel fehlt.";
inline constexpr std::string_view kDataloaderSchluesselUnsicher =
    "Der OpenDataLoader-Zugangsschlüssel wird nur über HTTPS oder an diesen Rechner gesendet.";

// One configured connection; `basis` ends in exactly one slash.
struct DataloaderVerbindung {
    core::Url basis;
    std::string schluessel;
    platform::HttpKlient klient;
};

// aktiv, the key, the client (no redirects, 10 s to connect, 60 s a request), the address, and
// last the key's road: no connection to a plain http address off this machine.
[[nodiscard]] Ergebnis<DataloaderVerbindung> dataloader_verbindung_bauen(
    const app::DataloaderEinstellungen& einstellungen, std::string_view schluessel);

// The settings of meta "dataloader" (the defaults when absent or unreadable) and the stored key.
[[nodiscard]] Ergebnis<DataloaderVerbindung> dataloader_verbindung_laden(
    MitarbeiterDb& db, platform::Schluesselbund& bund, const std::filesystem::path& datenordner);

// 64 lower-case hexadecimal digits: SHA-256 of the address, a NUL byte and the key.
[[nodiscard]] std::string dataloader_bindung(const DataloaderVerbindung& v);

// The job's address below the base, or its result's with `ergebnis`.
[[nodiscard]] Ergebnis<core::Url> dataloader_auftragsadresse(const DataloaderVerbindung& v,
                                                             std::string_view auftrag,
                                                             bool ergebnis);

// The body within `grenze` bytes as UTF-8 text; a transport failure after the head counts as a
// broken body.
[[nodiscard]] Ergebnis<std::string> dataloader_antwort_lesen(
    const std::expected<platform::HttpAntwort, platform::HttpFehler>& antwort, std::size_t grenze);

// The job id of a submission's answer body, of a status answer's `status`.
[[nodiscard]] Ergebnis<std::string> dataloader_einreichantwort_lesen(std::string_view body);
[[nodiscard]] Ergebnis<std::string> dataloader_statusantwort_lesen(std::string_view body);

// Submits the PDF once; answers the job id.
[[nodiscard]] Ergebnis<std::string> dataloader_einreichen(const DataloaderVerbindung& v,
                                                          std::string_view name,
                                                          std::string_view pdf);
// "queued", "running", "done" or "error".
[[nodiscard]] Ergebnis<std::string> dataloader_status(const DataloaderVerbindung& v,
                                                      std::string_view auftrag);
// The result as "markdown" or "json"; none while the service has none (409).
[[nodiscard]] Ergebnis<std::optional<std::string>> dataloader_ergebnis(
    const DataloaderVerbindung& v, std::string_view auftrag, std::string_view format);

}  // namespace kelvo::mitarbeiter
