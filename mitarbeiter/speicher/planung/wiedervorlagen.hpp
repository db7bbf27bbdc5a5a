#pragma once

// The follow-ups and commitments (`wiedervorlagen`) with their versions and the memory
// references they carry, the work-plan messages (the due report, the daily briefing) and the
// reads across conversations. Transactions stay with the callers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The first 50 open, titled follow-ups of open conversations by due time: id and conversation.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::int64_t>>>
offene_wiedervorlagen_laden(MitarbeiterDb& db);

// The open follow-ups of the handle's conversation due before `bis`, the first due first; at
// most 51, one more than a list shows, so that the caller sees there are more.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> faellige_wiedervorlagen(MitarbeiterDb& db,
                                                                          std::int64_t bis);

// ---- One follow-up of the handle's conversation

// The titled follow-up as its JSON record (id, titel, art, faelligMs, status, quelle,
// nutzerauftrag, version, zeit, gespraech); none without such a row.
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> wiedervorlagezeile_laden(MitarbeiterDb& db,
                                                                               std::int64_t id);
// The titled follow-ups after `nach_id` by id, only open ones unless `auch_erledigte`; at most
// 101, one more than a page shows.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> wiedervorlagen_der_seite(MitarbeiterDb& db,
                                                                           bool auch_erledigte,
                                                                           std::int64_t nach_id);
// An open follow-up with the same title (trimmed, any case), kind, due time and source.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> gleiche_wiedervorlage_suchen(
    MitarbeiterDb& db, const std::string& titel, const std::optional<std::string>& art,
    std::int64_t faellig, const std::optional<std::string>& quelle);

// What a save writes into the row.
struct Wiedervorlagewerte {
    std::string titel;
    std::optional<std::string> art, status, quelle;
    std::int64_t faellig = 0, nutzerauftrag = 0, version = 0, zeit = 0;
};
// The row takes the values; a follow-up reported at its version stays reported when it was open
// and keeps its due time, else the due report starts again.
[[nodiscard]] Ergebnis<void> wiedervorlage_aendern(MitarbeiterDb& db, std::int64_t id,
                                                   const Wiedervorlagewerte& w);
// A new open follow-up (the status of `w` is not stored); answers its id.
[[nodiscard]] Ergebnis<std::int64_t> wiedervorlage_einfuegen(MitarbeiterDb& db,
                                                             const Wiedervorlagewerte& w);
// The memory references of the follow-up become those of the job that saved it.
[[nodiscard]] Ergebnis<void> wiedervorlage_bezuege_uebernehmen(MitarbeiterDb& db, std::int64_t id,
                                                               std::int64_t arbeit);
[[nodiscard]] Ergebnis<void> wiedervorlagenversion_einfuegen(store::Verbindung& v, std::int64_t id,
                                                             std::int64_t version,
                                                             std::string_view inhalt,
                                                             std::int64_t zeit);
// The reply arrived: the follow-up is done in a new version, reported already, and that version
// is stored with the check's result (`pruefung`, JSON text).
[[nodiscard]] Ergebnis<void> wiedervorlage_durch_antwort_erledigen(store::Verbindung& v,
                                                                   std::int64_t id,
                                                                   std::string_view pruefung,
                                                                   std::int64_t jetzt);

// ---- The due report

// Up to 100 open follow-ups of open conversations due by `jetzt` whose version was not
// reported, the first due first: conversation and record (id, faelligMs, version, titel, art).
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, nlohmann::json>>>
ungemeldete_wiedervorlagen(store::Verbindung& v, std::int64_t jetzt);
// The follow-up's current version counts as reported.
[[nodiscard]] Ergebnis<void> wiedervorlage_gemeldet(store::Verbindung& v, std::int64_t id);

// ---- Work-plan messages

// The due report (JSON text) as a message of the conversation.
[[nodiscard]] Ergebnis<void> wiedervorlagenmeldung_einfuegen(store::Verbindung& v,
                                                             std::string_view text,
                                                             std::int64_t zeit,
                                                             std::int64_t gespraech);
// The daily briefing (JSON text) as a message of the conversation.
[[nodiscard]] Ergebnis<void> briefingnachricht_einfuegen(store::Verbindung& v,
                                                         std::string_view text, std::int64_t zeit,
                                                         std::int64_t gespraech);
// The newest work-plan message of each open conversation, newest first, at most 100: records of
// id, gespraech, rolle, titel (the conversation's) and zeit.
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsplanmeldungen_laden(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
