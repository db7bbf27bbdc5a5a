#pragma once

// The settings questions: now and then, after a finished chat answer, Kel asks whether its
// settings of one of four areas still suit the user, with four ready replies. The reply (or a
// plain wish in the chat, through the two tools) decides whether and when that area is asked
// again. Per area `rueckfragen` holds the wish and the due time, `rueckfragen_fragen` one row per
// question asked, meta "rueckfragen:ruheBis" the pause that keeps any two questions apart.
// Everything acts in the caller's transaction on the handle's conversation.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kRueckfragenbereichUnbekannt = "Unbekannter Rückfragenbereich.";
inline constexpr std::string_view kRueckfragenWerkzeugUnbekannt =
    "Unbekanntes Rückfragen-Werkzeug.";
inline constexpr std::string_view kNieOhneZeitraum = "Bei 'nie' keinen Zeitraum angeben.";
inline constexpr std::string_view kNurImDirektenChat =
    "Nachfragewünsche können nur im aktuellen direkten Nutzerchat geändert werden.";
inline constexpr std::string_view kRueckfragenHinweis =
    "Gelegentliche Fragen nach abgeschlossenen Chatantworten. Mindestens 7–9 Tage Abstand "
    "zwischen Einstellungsfragen. Nach drei unbeantworteten Angeboten ruht der Bereich bis zur "
    "bewussten Nutzung oder erneuten Aktivierung. Nutzung außerhalb dieser Chatwerkzeuge ist nicht "
    "vollständig erfasst. Wichtige fachliche Unsicherheiten bleiben sichtbar.";

// `tage` days plus a spread of up to half of them taken from the area, the time and the days
// (no random source: the same inputs give the same interval), in milliseconds.
[[nodiscard]] std::int64_t rueckfrage_abstand_ms(std::string_view bereich, std::int64_t jetzt,
                                                 std::int64_t tage);

// The four replies offered with a question of the area with this label.
[[nodiscard]] std::array<std::string, 4> rueckfrage_antworten(std::string_view titel);

// Records each area once and counts a changed settings snapshot as use.
[[nodiscard]] Ergebnis<void> rueckfragen_nutzung_erfassen(MitarbeiterDb& db, std::int64_t jetzt);

// The question due now, as (area, text), and marks it asked; none while the pause lasts,
// `proaktiv` is off or no area is due. The caller stores the text and the question's row.
[[nodiscard]] Ergebnis<std::optional<std::pair<std::string, std::string>>> rueckfrage_waehlen(
    MitarbeiterDb& db, std::int64_t jetzt);

// Whether the message would be taken as a reply (a full reply setting a wish, or a short
// reply to the open question on the message `davor`); reads only.
[[nodiscard]] Ergebnis<bool> rueckfrage_antwort_vorliegend(MitarbeiterDb& db, std::string_view text,
                                                           std::optional<std::int64_t> davor,
                                                           std::int64_t jetzt);
// Takes the message as a reply: sets the wish and stores Kel's answer; true then. The reply
// "gemeinsam prüfen" marks the area used and answers false, so that it reaches the model.
[[nodiscard]] Ergebnis<bool> rueckfrage_antwort_erkennen(MitarbeiterDb& db, std::string_view text,
                                                         std::optional<std::int64_t> davor,
                                                         std::int64_t jetzt);

// "gelegentlich", "spaeter" or "nie"; an area without a row changes nothing.
[[nodiscard]] Ergebnis<void> rueckfragen_modus_setzen(MitarbeiterDb& db, std::string_view bereich,
                                                      std::string_view modus,
                                                      std::optional<std::int64_t> tage,
                                                      std::int64_t jetzt);

// A successful call of an area's chat tool in a running chat job counts as use of the area.
[[nodiscard]] Ergebnis<void> rueckfragen_werkzeugnutzung(MitarbeiterDb& db, std::int64_t arbeit,
                                                         std::string_view werkzeug,
                                                         std::int64_t jetzt);

// Whether Kel may propose memory upkeep: the memory area is not silenced, postponed or resting.
[[nodiscard]] Ergebnis<bool> gedaechtnis_rueckfragen_erlaubt(MitarbeiterDb& db, std::int64_t jetzt);

// ---- The two tools

[[nodiscard]] std::vector<Werkzeugdefinition> rueckfragen_werkzeugdefinitionen();
[[nodiscard]] Ergebnis<void> rueckfragen_argumente_pruefen(std::string_view name,
                                                           const nlohmann::json& argumente);
// The list object of both tools.
[[nodiscard]] Ergebnis<nlohmann::json> rueckfragen_liste(MitarbeiterDb& db);
// `rueckfragen.einstellen` in one immediate transaction: only in the running chat job `arbeit`.
[[nodiscard]] Ergebnis<nlohmann::json> rueckfragen_einstellen(MitarbeiterDb& db,
                                                              std::int64_t arbeit,
                                                              const nlohmann::json& argumente,
                                                              std::int64_t jetzt);
// One of the two tools by its card's name, in the job `arbeit` at `jetzt`; the family whose
// body job processing carries stands with the others in verteiler/eigene_werkzeuge.
[[nodiscard]] Ergebnis<nlohmann::json> rueckfragen_werkzeug_ausfuehren(
    MitarbeiterDb& db, std::int64_t arbeit, std::int64_t jetzt, std::string_view name,
    const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
