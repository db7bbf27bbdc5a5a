#pragma once

// Calendar facts for the co-worker's chat answers: the local bounds of a
// calendar read become instants in the calendar zone, every event in a
// calendar tool's result gets its local date, weekday and times
// (`calendarTime`), and an answer about appointments is checked line by line
// against those facts. A stored answer that fails is shown as the evidence
// note instead.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/speicher/eintragsblick.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kKalenderantwortHinweis =
    "Diese Antwort wurde nicht angezeigt. Überprüfe angefragte Tage und gelesenen Zeitraum, lies "
    "nötigenfalls gezielt kalender.termine mit fromLocal/toLocal. Nutze ausschließlich "
    "calendarEvidence und calendarTime für Datum, Wochentag und Uhrzeit. Ganztägig ist kein "
    "Uhrzeitbereich.";

// `kalender.termine` with `fromLocal`/`toLocal` ("JJJJ-MM-TT" or
// "JJJJ-MM-TTTHH:MM" in the zone) gets `vonMs`/`bisMs`; a local time that a
// clock change skips or repeats is refused.
[[nodiscard]] Ergebnis<void> kalenderabfrage_zeitraum(std::string_view werkzeug,
                                                      nlohmann::json& argumente,
                                                      std::string_view zone);

// The recursive walk: every event object below `wert` gets `calendarTime`,
// its fact is appended to `fakten` unless an equal one is there.
void kalenderzeit_eintragen(nlohmann::json& wert, const std::string& konto,
                            const core::Zeitzone& zone, std::vector<nlohmann::json>& fakten);

// Over the results of the calendar calls of a dialog; each result is written
// back as compact JSON text. Gives the facts in the order found.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> kalenderergebnisse_anreichern(
    nlohmann::json& dialog, std::string_view zone);

// The clock times a text names, in order, each "HH:MM": one or two digits
// not after another digit, ":", two digits; hour 24 reads as 00.
[[nodiscard]] std::vector<std::string> uhrzeiten_im_text(std::string_view text);

// The first correction of an answer against the facts, none when it fits.
[[nodiscard]] std::optional<std::string> kalenderantwort_pruefen(
    std::string_view antwort, const std::vector<nlohmann::json>& fakten);

// The final answer of a chat job that changed no calendar entry, held to
// the facts of its dialog: the answer to show (after the third refusal the
// evidence note), or none when it was refused and the dialog now asks the
// model again (`calendarAnswerCorrections` counted).
[[nodiscard]] Ergebnis<std::optional<std::string>> kalenderantwort_halten(const Werkzeugregister& r,
                                                                          nlohmann::json& inhalt,
                                                                          std::string antwort,
                                                                          std::string_view zone);

// The note listing the facts, shown in place of a failing answer.
[[nodiscard]] std::string kalenderbelege_text(const std::vector<nlohmann::json>& fakten);

// Stored assistant messages of chat jobs that only read the calendar and
// whose text fails the check show the evidence note; nothing is written. With `vorrat` (the
// chat's poll) each answer's outcome is kept with the change markers of its message and its job
// and the zone, and only answers whose markers moved are checked again.
[[nodiscard]] Ergebnis<void> kalenderbelege_anhaengen(const Werkzeugregister& r, MitarbeiterDb& db,
                                                      nlohmann::json& nachrichten,
                                                      bool vorrat = false);
// The same without changing the messages (their fields as read): the place of each whose text is
// replaced, with the text; `zone` is the stored briefing zone. `marken`: the messages' keys as the
// list was read with them (`gespraech_nachrichten_teilen`), else they are read here.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::size_t, std::string>>> kalenderbelege_finden(
    const Werkzeugregister& r, MitarbeiterDb& db, const std::vector<Nachrichtenblick>& nachrichten,
    const std::string& zone, bool vorrat, const Markenliste* marken = nullptr);

}  // namespace kelvo::mitarbeiter
