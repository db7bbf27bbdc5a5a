#pragma once

// The co-worker's database mitarbeiter.db: opening with the schema brought
// up to date, the handle every store operation takes and the JSON helpers
// of its rooms (conversations in gespraeche/, the job queue and the records
// of tool calls in auftraege/, and the rooms beside them).
// Every operation opens nothing itself: the caller opens a handle with
// `mitarbeiter_db_oeffnen`, works through it and drops it. Failures are
// `Mitarbeiterfehler`s: the database's own text or a fixed German sentence.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/gesperrt.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/tabellen/abfrage.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

using kontext::als_text;
using kontext::Ergebnis;
using kontext::Fehlerart;
using kontext::Mitarbeiterfehler;

// One open connection and the selected conversation (1 after opening).
// The state of the database as one connection sees it: its own changes, other connections'
// commits and the schema. What was worked out from its rows holds while this stays the same.
struct Datenbankstand {
    std::int64_t geaendert = -1, daten = -1, schema = -1;
    friend bool operator==(const Datenbankstand&, const Datenbankstand&) = default;
};
// The memory page's retention preview as last worked out, with what it depends on.
struct GemerkteAufbewahrung {
    Datenbankstand stand;
    std::int64_t gespraech = 0;
    bool ruht_noch = false;  // its only dependence on the clock
    nlohmann::json wert;
};
// A file plan's counts and first page as kept by the file tools (dateibereiche.hpp).
struct GemerkteDateiplanseite;

struct MitarbeiterDb {
    std::int64_t gespraech = 1;
    store::Verbindung verbindung;
    std::optional<GemerkteAufbewahrung> aufbewahrung;
    std::shared_ptr<GemerkteDateiplanseite> dateiplanseite;
    // The version store's total across conversations (500 MiB); tests set less to stay small.
    std::uint64_t versionsablage_hoechstens = 524'288'000;
    // The data directory the database lies in (its other files: connections, settings).
    std::filesystem::path datenordner{};
};

// The tables whose rows carry a change marker in `zeilenstaende` (tabelle, id, stand): every
// write of a row gives it a new one, in any connection or process: its kind's counter, raised
// (`zeilenfolge`).
enum class Zeilenstandtabelle : std::uint8_t { arbeit = 1, aktionen = 2, nachrichten = 3 };
inline constexpr std::array<std::pair<Zeilenstandtabelle, std::string_view>, 3>
    kZeilenstandTabellen{{{Zeilenstandtabelle::arbeit, "arbeit"},
                          {Zeilenstandtabelle::aktionen, "aktionen"},
                          {Zeilenstandtabelle::nachrichten, "nachrichten"}}};
// Whether a job is tidied away (0 while the list shows it), as the index of the list's markers
// holds it.
inline constexpr std::string_view kAuftragBereinigt =
    "coalesce(CASE WHEN json_valid(inhalt) THEN json_extract(inhalt,'$.bereinigt') END,0)";
// A message that may be a job's failure line ("Auftrag n: …"), as the index of those lines holds
// it: a query that names it reads only those messages.
inline constexpr std::string_view kAuftragszeile = "substr(text,1,8)='Auftrag '";

// The state as the connection sees it now.
[[nodiscard]] Ergebnis<Datenbankstand> datenbankstand_lesen(store::Verbindung& v);

// One module's schema step, run inside the opening's transaction.
using Schemaschritt = std::function<Ergebnis<void>(store::Verbindung&)>;

// The module steps in their fixed order; those whose module is not part
// of the program yet do nothing.
[[nodiscard]] std::span<const Schemaschritt> schemaschritte();

// Opens mitarbeiter.db in the data directory (made private first), brings
// the schema up to date in one immediate transaction and answers the handle.
// A failing step rolls that open's work back and answers its text.
[[nodiscard]] Ergebnis<MitarbeiterDb> mitarbeiter_db_oeffnen(
    const std::filesystem::path& datenordner);
// The same with other module steps in place of `schemaschritte()`.
[[nodiscard]] Ergebnis<MitarbeiterDb> mitarbeiter_db_oeffnen(
    const std::filesystem::path& datenordner, std::span<const Schemaschritt> schritte);

// Where mitarbeiter.db marks its log's generation (store/protokollstand.hpp).
inline constexpr store::Protokollstandort kKelProtokollstand{
    "SELECT wert FROM meta WHERE id = 'protokollstand'",
    "INSERT INTO meta (id, wert) VALUES ('protokollstand', ?1) ON CONFLICT(id) DO UPDATE SET "
    "wert = excluded.wert"};

// At start, before any connection to mitarbeiter.db: a log beside it that continues a later
// state than the file's (a backup restored beside a newer log) would mix the two. It is set
// aside under "beschaedigt" and the file opens as it stands; the answer is the notice, none
// when nothing was set aside.
[[nodiscard]] std::optional<std::string> kel_protokoll_pruefen(
    const std::filesystem::path& datenordner);

// Schema step 6: the workflow tables.
[[nodiscard]] Ergebnis<void> ablauf_schema(store::Verbindung& v);
// Schema step 5: the editor sessions of working copies.
[[nodiscard]] Ergebnis<void> editor_sitzungen_schema(store::Verbindung& v);
// Schema step 2: follow-ups and commitments with their versions, the index of the
// newest work-plan message per conversation and the reply conditions.
[[nodiscard]] Ergebnis<void> wiedervorlagen_schema(store::Verbindung& v);
// Schema step 3: the settings questions per area and the questions asked.
[[nodiscard]] Ergebnis<void> rueckfragen_schema_anlegen(store::Verbindung& v);
// Schema step 4: the work documents and the sources of created ones.
[[nodiscard]] Ergebnis<void> arbeitsdokumente_tabellen_anlegen(store::Verbindung& v);
// Schema step 11: working folders, file plans, their stored content and file versions.
[[nodiscard]] Ergebnis<void> datei_tabellen_anlegen(store::Verbindung& v);

// The file-plan lock of the process: held by executing, undoing and cancelling a file plan and
// by the retention while it removes the file-tool data of conversations.
struct Dateiauftraege {};
using Dateiauftragssperre = core::Gesperrt<Dateiauftraege>::Zugriff;
inline constexpr std::string_view kDateiauftraegeGesperrt =
    "Dateiaufträge sind gerade nicht verfügbar.";
[[nodiscard]] core::Gesperrt<Dateiauftraege>& dateiauftrag_sperre();
// The lock held, or its text once a holder failed while holding it.
[[nodiscard]] Ergebnis<Dateiauftragssperre> dateiauftraege_sperren();
// Schema step 7: the topic cards (`agent_topics` with its mail index, card
// closures, card conversations, pending routing questions).
[[nodiscard]] Ergebnis<void> themen_tabellen_anlegen(store::Verbindung& v);

// The leading run of `liste` from `pos` whose records agree on `art` and
// `konto`; moves `pos` past it; none at the end.
[[nodiscard]] std::optional<nlohmann::json> naechste_gleichartige_gruppe(
    const nlohmann::json& liste, std::size_t& pos);

// The scope of editor sessions: today only the topic of a conversation.
enum class Sitzungsbereich { Thema };
// The sessions of the scope of `gespraech` as compact JSON rows.
[[nodiscard]] Ergebnis<std::string> editor_sitzungen_als_json(store::Verbindung& v,
                                                              std::int64_t gespraech,
                                                              Sitzungsbereich bereich);

// A row of two integers, in its first two columns.
[[nodiscard]] std::expected<std::pair<std::int64_t, std::int64_t>, store::StoreError>
zwei_ganzzahlen(const store::Zeile& z);
// A row of an integer id and a text, in its first two columns.
[[nodiscard]] std::expected<std::pair<std::int64_t, std::string>, store::StoreError> id_und_text(
    const store::Zeile& z);

// The flag in the first column of a statement's first row; false without a row.
using kontext::abfrage_wahr;

// A JSON integer fitting 64 signed bits (no fraction); none for a null pointer.
[[nodiscard]] std::optional<std::int64_t> json_ganzzahl(const nlohmann::json* wert);
// The same of an object's member.
[[nodiscard]] std::optional<std::int64_t> json_ganzzahl(const nlohmann::json& objekt,
                                                        std::string_view schluessel);

// A stored JSON text, or null when it is NULL or no JSON.
[[nodiscard]] nlohmann::json json_oder_null(const std::optional<std::string>& text);

// Compact JSON text of a value (object keys in ascending byte order).
[[nodiscard]] std::string json_kompakt(const nlohmann::json& wert);
// Parses stored JSON text; the failure is the parser's text.
[[nodiscard]] Ergebnis<nlohmann::json> json_lesen(std::string_view text);
// The same read, kept with its text for the newest two texts of 16 KB or more: a long job's
// payload (a file plan's: every batch's result) is read by several parts of one chat report.
[[nodiscard]] Ergebnis<std::shared_ptr<const nlohmann::json>> json_gemerkt_lesen(
    std::string_view text);
// The number of `dialog` entries whose `werkzeug` is a text.
[[nodiscard]] std::int64_t werkzeugaufrufe_zaehlen(const nlohmann::json& inhalt);

}  // namespace kelvo::mitarbeiter
