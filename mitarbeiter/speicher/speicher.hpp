#pragma once

// The co-worker's database mitarbeiter.db: opening with the schema brought
// up to date, the handle every store operation takes, conversations,
// entries and settings rows, the job queue and the records of tool calls.
// Every operation opens nothing itself: the caller opens a handle with
// `mitarbeiter_db_oeffnen`, works through it and drops it. Failures are
// `Mitarbeiterfehler`s: the database's own text or a fixed German sentence.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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

struct MitarbeiterDb {
    std::int64_t gespraech = 1;
    store::Verbindung verbindung;
    std::optional<GemerkteAufbewahrung> aufbewahrung;
};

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

// ---- Conversations, entries, settings rows

inline constexpr std::string_view kTitelUngueltig =
    "Ein Gespräch braucht einen Titel mit höchstens 200 Zeichen.";
inline constexpr std::string_view kGespraechFehlt = "Dieses Gespräch ist nicht vorhanden.";

// A new conversation with its own memory topic; answers its id. The
// selected conversation stays.
[[nodiscard]] Ergebnis<std::int64_t> gespraech_anlegen(MitarbeiterDb& db, std::string_view titel,
                                                       std::int64_t zeit);
// A new conversation in the topic of the selected one: the memory revision
// moves, and a topic outside the local profile's circles is refused.
[[nodiscard]] Ergebnis<std::int64_t> gespraech_im_thema_anlegen(MitarbeiterDb& db,
                                                                std::string_view titel,
                                                                std::int64_t zeit);
// Selects the conversation when it exists; else `kGespraechFehlt`.
[[nodiscard]] Ergebnis<void> gespraech_vorhanden_pruefen(MitarbeiterDb& db, std::int64_t gespraech);
// The conversation's `archiviert`; a missing conversation is the no-row error.
[[nodiscard]] Ergebnis<bool> gespraech_archiviert(store::Verbindung& v, std::int64_t gespraech);
// Whether the conversation exists and is not archived.
[[nodiscard]] Ergebnis<bool> gespraech_offen(store::Verbindung& v, std::int64_t gespraech);
// Renames and archives or reopens a conversation.
struct GespraechTitel {
    std::string titel;
    bool archiviert = false;
};
// None without a row.
[[nodiscard]] Ergebnis<std::optional<GespraechTitel>> gespraech_titel_lesen(store::Verbindung& v,
                                                                            std::int64_t gespraech);
// The selected conversation's memory topic takes the title while it still has
// one of the placeholder titles.
[[nodiscard]] Ergebnis<void> gespraechsthema_umbenennen(
    MitarbeiterDb& db, std::string_view titel, std::array<std::string_view, 2> platzhalter);
[[nodiscard]] Ergebnis<void> gespraech_aendern(MitarbeiterDb& db, std::int64_t id,
                                               std::string_view titel, bool archiviert);

[[nodiscard]] Ergebnis<std::int64_t> nachricht_einfuegen(MitarbeiterDb& db, std::string_view rolle,
                                                         std::string_view text, std::int64_t zeit);
// An entry that belongs to a job.
[[nodiscard]] Ergebnis<std::int64_t> nachricht_zur_arbeit_einfuegen(MitarbeiterDb& db,
                                                                    std::int64_t arbeit,
                                                                    std::string_view rolle,
                                                                    std::string_view text,
                                                                    std::int64_t zeit);
// The newest `limit` entries that are not blanked, oldest first.
[[nodiscard]] Ergebnis<nlohmann::json> gespraech_nachrichten_laden(MitarbeiterDb& db,
                                                                   std::int64_t limit);
[[nodiscard]] Ergebnis<std::optional<std::string>> meta_lesen(MitarbeiterDb& db,
                                                              std::string_view schluessel);
// The retired VOSKA sign-in's keys of `meta`.
[[nodiscard]] Ergebnis<void> voska_meta_loeschen(store::Verbindung& v);
[[nodiscard]] Ergebnis<void> meta_schreiben(MitarbeiterDb& db, std::string_view schluessel,
                                            std::string_view wert);
[[nodiscard]] Ergebnis<void> meta_loeschen(MitarbeiterDb& db, std::string_view schluessel);
[[nodiscard]] Ergebnis<nlohmann::json> regeln_und_erinnerungen_laden(MitarbeiterDb& db);
inline constexpr std::string_view kWissenUngueltig = "Ungültiger Gedächtniseintrag.";
// A rule (`regel`) or memory (`erinnerung`) in the circle of the selected
// conversation, once: an entry already there counts as stored.
[[nodiscard]] Ergebnis<void> wissen_eintragen(MitarbeiterDb& db, std::string_view art,
                                              std::string_view text, std::string_view quelle,
                                              std::int64_t zeit);
[[nodiscard]] Ergebnis<void> aufbewahrung_festlegen(MitarbeiterDb& db, std::uint32_t tage,
                                                    bool aktiv, std::int64_t revision);
// Every conversation, open ones first, each group newest first.
[[nodiscard]] Ergebnis<nlohmann::json> gespraeche_auflisten(MitarbeiterDb& db);

// ---- Jobs and actions

// Queues a job in the selected conversation; answers its id.
[[nodiscard]] Ergebnis<std::int64_t> arbeit_einreihen(MitarbeiterDb& db, std::string_view art,
                                                      const nlohmann::json& inhalt,
                                                      std::int64_t zeit);
struct GewaehlteArbeit {
    std::int64_t id = 0;
    std::string art;
    nlohmann::json inhalt;  // carries `gespraech`
};
// The failure of a job whose stored `inhalt` is not JSON.
inline constexpr std::string_view kArbeitUnlesbar =
    "Dieser Auftrag ist unlesbar gespeichert und wurde deshalb nicht ausgeführt.";

// The next waiting job: approvals, then chats, then the rest, each oldest
// first; a job whose `bereitMs` lies after `jetzt` waits. A job still to run
// whose `inhalt` is not JSON is marked failed first (`kArbeitUnlesbar`, the
// text kept under `unlesbarerInhalt`), so one broken row never stops the cycle.
[[nodiscard]] Ergebnis<std::optional<GewaehlteArbeit>> naechste_arbeit_holen(MitarbeiterDb& db,
                                                                             std::int64_t jetzt);
// Never changes a cancelled job.
[[nodiscard]] Ergebnis<void> arbeit_status_setzen(MitarbeiterDb& db, std::int64_t arbeit,
                                                  std::string_view status);
// Stores the payload and puts the job back to `wartet` unless cancelled.
[[nodiscard]] Ergebnis<void> arbeit_erneut_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                                     const nlohmann::json& inhalt);
[[nodiscard]] Ergebnis<bool> arbeit_ist_abgebrochen(MitarbeiterDb& db, std::int64_t arbeit);
// The mail references of a conversation's last turn: the context or the notice
// sources of the job an assistant's answer closed, as JSON text (an array); no
// row when the conversation is empty, null when the last turn has none.
[[nodiscard]] Ergebnis<std::optional<std::optional<std::string>>> letzte_antwort_quellen_lesen(
    store::Verbindung& v, std::int64_t gespraech);
// The payload of the chat job a stored message answers; none for another message.
[[nodiscard]] Ergebnis<std::optional<std::string>> chatinhalt_der_nachricht(MitarbeiterDb& db,
                                                                            std::int64_t nachricht);
// The waiting and running jobs of the selected conversation.
[[nodiscard]] Ergebnis<std::int64_t> offene_arbeiten_zaehlen(MitarbeiterDb& db);
// Whether the job behind an action has not been tidied yet (`bereinigt`); false
// without an action, a job or a readable answer.
[[nodiscard]] bool aktionsarbeit_unbereinigt(store::Verbindung& v,
                                             std::optional<std::int64_t> aktion);
// The job's payload alone, never over a cancellation.
[[nodiscard]] Ergebnis<void> arbeit_inhalt_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                                     const nlohmann::json& inhalt);
// A stored message of the selected conversation becomes the one a job answers.
[[nodiscard]] Ergebnis<void> nachricht_der_arbeit_zuordnen(MitarbeiterDb& db,
                                                           std::int64_t nachricht,
                                                           std::int64_t arbeit);
[[nodiscard]] Ergebnis<std::int64_t> aktion_einfuegen(MitarbeiterDb& db, std::int64_t arbeit,
                                                      std::string_view werkzeug,
                                                      const nlohmann::json& argumente,
                                                      std::string_view status, std::int64_t zeit);
// An action awaiting approval, its approval entry and the job's state, all
// or nothing.
[[nodiscard]] Ergebnis<void> freigabe_anlegen(MitarbeiterDb& db, std::int64_t arbeit,
                                              std::string_view werkzeug,
                                              const nlohmann::json& argumente, std::int64_t zeit);
[[nodiscard]] Ergebnis<nlohmann::json> letzte_aktionen_laden(MitarbeiterDb& db, std::int64_t limit);
// The fingerprint a prepared action carries from its preview to its run:
// SHA-256 over the tool's name and the stored arguments with their previews.
[[nodiscard]] std::string aktionsfingerabdruck(std::string_view werkzeug,
                                               std::string_view argumente);
struct BestaetigteAktion {
    std::string werkzeug;
    nlohmann::json argumente;
    std::string argumente_text;                // as stored
    std::optional<std::string> fingerabdruck;  // none for a row from before fingerprints
    std::int64_t arbeit = 0;                   // the job that asked for it
    // Whether the row is still what its card showed and the approval names it.
    [[nodiscard]] bool wie_gezeigt(const std::string* freigegeben) const;
};
[[nodiscard]] Ergebnis<BestaetigteAktion> bestaetigte_aktion_laden(MitarbeiterDb& db,
                                                                   std::int64_t aktion);
// The same for an action still waiting for its answer.
[[nodiscard]] Ergebnis<BestaetigteAktion> wartende_aktion_laden(MitarbeiterDb& db,
                                                                std::int64_t aktion);
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> live_zustand_lesen(MitarbeiterDb& db);
// Calls of the workflow-step tool (its name) that were refused changed nothing: settled as such.
[[nodiscard]] Ergebnis<void> abgewiesene_ablaufschritte_bereinigen(MitarbeiterDb& db,
                                                                   std::string_view werkzeug);
// The guard's answer when the same call was handled for the job already.
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> doppelten_aufruf_pruefen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug,
    const nlohmann::json& argumente);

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

// A row of an integer id and a text, in its first two columns.
[[nodiscard]] std::expected<std::pair<std::int64_t, std::string>, store::StoreError> id_und_text(
    const store::Zeile& z);

// The flag in the first column of a statement's first row; false without a row.
using kontext::abfrage_wahr;

// The member of an object, none when it is no object or lacks the key.
[[nodiscard]] const nlohmann::json* json_feld(const nlohmann::json& objekt,
                                              std::string_view schluessel);
// The same when the member is a text.
[[nodiscard]] const std::string* json_textfeld(const nlohmann::json& objekt,
                                               std::string_view schluessel);

// A JSON integer fitting 64 signed bits (no fraction); none for a null pointer.
[[nodiscard]] std::optional<std::int64_t> json_ganzzahl(const nlohmann::json* wert);
// The same of an object's member.
[[nodiscard]] std::optional<std::int64_t> json_ganzzahl(const nlohmann::json& objekt,
                                                        std::string_view schluessel);

// A stored JSON text, or null when it is NULL or no JSON.
[[nodiscard]] nlohmann::json json_oder_null(const std::optional<std::string>& text);

// Compact JSON text of a value (object keys in ascending byte order).
[[nodiscard]] std::string json_text(const nlohmann::json& wert);
// Parses stored JSON text; the failure is the parser's text.
[[nodiscard]] Ergebnis<nlohmann::json> json_lesen(std::string_view text);
// The number of `dialog` entries whose `werkzeug` is a text.
[[nodiscard]] std::int64_t werkzeugaufrufe_zaehlen(const nlohmann::json& inhalt);

}  // namespace kelvo::mitarbeiter
