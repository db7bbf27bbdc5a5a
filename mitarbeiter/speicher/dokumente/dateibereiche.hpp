#pragma once

// The file tools' tables: the working folders a conversation was granted
// (`agent_file_scopes`), the file plans (`agent_file_plans`: the header; one row per entry in
// `agent_file_plan_changes`, so that a step writes only its entry) with the content they carry
// (`agent_file_payloads`), and the saved file versions (`agent_file_versions`). Transactions
// stay with the callers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dateien/sichten_dateien.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// ---- Working folders

// The id the conversation had for the folder, a granted one first, else the newest; none when
// it never had it.
[[nodiscard]] Ergebnis<std::optional<std::string>> frueherer_arbeitsordner(store::Verbindung& v,
                                                                           std::int64_t gespraech,
                                                                           std::string_view wurzel);
// The folder is granted again from `jetzt` on.
[[nodiscard]] Ergebnis<void> arbeitsordner_erneuern(store::Verbindung& v, std::string_view id,
                                                    std::int64_t gespraech, std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> arbeitsordner_eintragen(store::Verbindung& v, std::string_view id,
                                                     std::int64_t gespraech,
                                                     std::string_view wurzel, std::int64_t jetzt);
// The granted folder's path; none when it is not granted to the conversation.
[[nodiscard]] Ergebnis<std::optional<std::string>> arbeitsordnerwurzel_lesen(
    store::Verbindung& v, std::string_view id, std::int64_t gespraech);
// The conversation's granted folders, newest first, as records (scopeId, path, selectedAt).
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> gewaehrte_arbeitsordner(store::Verbindung& v,
                                                                            std::int64_t gespraech);
[[nodiscard]] Ergebnis<void> arbeitsordner_entziehen(store::Verbindung& v, std::string_view id,
                                                     std::int64_t gespraech);

// ---- File plans and their content

// The plan's stored form (JSON text); none when it is not the conversation's.
[[nodiscard]] Ergebnis<std::optional<std::string>> dateiplantext_lesen(store::Verbindung& v,
                                                                       std::string_view id,
                                                                       std::int64_t gespraech);
// The conversation's newest `grenze` plans (of one folder when given) in their stored form.
[[nodiscard]] Ergebnis<std::vector<std::string>> dateiplantexte_laden(
    store::Verbindung& v, std::int64_t gespraech, const std::optional<std::string>& ordner,
    std::int64_t grenze);
// The plans (id, conversation) with an entry left "started" or "undo_started", and those whose
// entries still stand in the header's text as written before the entries had rows of their own.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::string, std::int64_t>>> abgebrochene_dateiplaene(
    store::Verbindung& v);
// What a plan row holds.
struct Dateiplanzeile {
    std::string_view id;
    std::int64_t gespraech = 0;
    std::string_view ordner;
    std::int64_t angelegt = 0, geaendert = 0;
    std::string_view text;
};
// Inserts the plan, or gives a stored one its new form and time.
[[nodiscard]] Ergebnis<void> dateiplan_eintragen(store::Verbindung& v, const Dateiplanzeile& p);
// The plan's entries in plan order, one row each, in place of those it had.
[[nodiscard]] Ergebnis<void> dateiplaneintraege_ersetzen(store::Verbindung& v,
                                                         std::string_view plan,
                                                         std::span<const app::Change> changes);
[[nodiscard]] Ergebnis<std::vector<app::Change>> dateiplaneintraege_laden(store::Verbindung& v,
                                                                          std::string_view plan);
// An entry's row: its position, its change and the identity its preview recorded for the source.
struct Dateiplaneintrag {
    std::int64_t index = 0;
    app::Change change;
    std::optional<std::string> quelle;
};
// The changes at positions from `von` up to `bis` (not included), in plan order.
[[nodiscard]] Ergebnis<std::vector<app::Change>> dateiplaneintraege_bereich(store::Verbindung& v,
                                                                            std::string_view plan,
                                                                            std::int64_t von,
                                                                            std::int64_t bis);
// Which entries a step looks for: pending ones from the first, completed ones without an error
// from the last, or those left "started" or "undo_started".
enum class Eintragswahl { offen, zuruecknehmbar, begonnen };
// At most `hoechstens` such entries (all when negative) in the order named.
[[nodiscard]] Ergebnis<std::vector<Dateiplaneintrag>> dateiplaneintraege_gewaehlt(
    store::Verbindung& v, std::string_view plan, Eintragswahl wahl, std::int64_t hoechstens);
// Each entry's position and state, in plan order.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> dateiplanstaende_laden(
    store::Verbindung& v, std::string_view plan);
// A plan's states and first page as last read or written through one connection, valid while
// the database is in `stand`: every step answers them, and its own write carries them over
// with the rows it wrote instead of reading the plan again.
struct GemerkteDateiplanseite {
    Datenbankstand stand;
    std::string plan;
    std::vector<std::string> status;  // of every entry, by position
    std::vector<app::Change> seite;   // the first entries
    nlohmann::json seite_json;        // the same as the page shows them
};
// The number of the plan's entries in each state.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::string, std::int64_t>>> dateiplanzaehlung(
    store::Verbindung& v, std::string_view plan);
// The state (status, error, completion time) of each entry given, and the plan's time of change
// once when `jetzt` is given.
[[nodiscard]] Ergebnis<void> dateiplaneintraege_setzen(
    store::Verbindung& v, std::string_view plan,
    std::span<const std::pair<std::int64_t, const app::Change*>> eintraege,
    std::optional<std::int64_t> jetzt);
// The identity of entry `eintrag`'s source as its preview read it (device, inode, size, times),
// which stands for the content read while it is unchanged; none where the preview had none.
[[nodiscard]] Ergebnis<void> dateiplanquelle_setzen(store::Verbindung& v, std::string_view plan,
                                                    std::int64_t eintrag, std::string_view kennung);
[[nodiscard]] Ergebnis<std::optional<std::string>> dateiplanquelle_laden(store::Verbindung& v,
                                                                         std::string_view plan,
                                                                         std::int64_t eintrag);
// The content the plan's single entry writes.
[[nodiscard]] Ergebnis<void> dateiplaninhalt_eintragen(store::Verbindung& v, std::string_view plan,
                                                       std::string_view bytes);
// The content of entry `eintrag`; none without a row.
[[nodiscard]] Ergebnis<std::optional<std::string>> dateiplaninhalt_laden(store::Verbindung& v,
                                                                         std::string_view plan,
                                                                         std::int64_t eintrag);
// Sum of the stored plan contents.
[[nodiscard]] Ergebnis<std::int64_t> dateiplaninhalte_groesse(store::Verbindung& v);

// ---- File versions

// What a version row holds.
struct Dateiversion {
    std::string_view id;
    std::int64_t gespraech = 0;
    std::string_view ordner, pfad, bezeichnung;
    std::int64_t zeit = 0;
    std::string_view sha256, bytes;
};
[[nodiscard]] Ergebnis<void> dateiversion_eintragen(store::Verbindung& v, const Dateiversion& d);
// The version's bytes; none when it is not one of the conversation's folder.
[[nodiscard]] Ergebnis<std::optional<std::string>> dateiversion_inhalt(store::Verbindung& v,
                                                                       std::string_view id,
                                                                       std::int64_t gespraech,
                                                                       std::string_view ordner);
// The newest 100 versions of the folder (of one path when given), as records (versionId, path,
// label, createdAt, sha256, bytes); the bytes are never loaded.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> dateiversionen_laden(
    store::Verbindung& v, std::int64_t gespraech, std::string_view ordner,
    const std::optional<std::string>& pfad);
// Sum of the stored version bytes.
[[nodiscard]] Ergebnis<std::int64_t> versionsablage_groesse(store::Verbindung& v);

}  // namespace kelvo::mitarbeiter
