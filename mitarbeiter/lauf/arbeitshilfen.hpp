#pragma once

// Small operations job processing uses while a job is under way: the end
// of a stage, the guard against reading the same record again and again,
// items the co-worker made itself and the tests of tool names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kSchleifenHinweis =
    "Derselbe Datensatz wurde bereits erfolgreich gelesen. Kein neuer Werkzeugaufruf wurde "
    "ausgeführt. Verwende das vorhandene Ergebnis in arbeitsschritte beziehungsweise lade das "
    "dort genannte Archivobjekt. Fahre mit dem nächsten fachlichen Schritt fort; bei einem "
    "Antwortauftrag den Antwortentwurf vorbereiten statt erneut die Quellmail zu lesen. Bei "
    "fehlenden Angaben konkret im Chat nachfragen.";
inline constexpr std::string_view kSchleifenStopp =
    "Kel wollte denselben bereits gelesenen Eintrag wiederholt erneut lesen und kam nicht zum "
    "nächsten Schritt. Die Wiederholung wurde unterbrochen. Es wurde keine weitere Aktion "
    "ausgeführt; vorhandene Ergebnisse bleiben erhalten. Bitte den nächsten Schritt im Chat "
    "konkretisieren.";

// 32 tool calls in the stage, or at least 8 and a plan step just completed
// with steps still open.
[[nodiscard]] bool etappe_wechseln(const nlohmann::json& inhalt);

// A research source reduced to what the conversation keeps: `abgerufen`,
// `aktualisiert`, `kennung`, `stelle`, `titel`, `url`, null when missing.
[[nodiscard]] nlohmann::json quelle_kurzfassung(const nlohmann::json& quelle);
// The `text` of every part {type "text", text string} of a content array, in order.
[[nodiscard]] std::vector<std::string_view> textteile_sammeln(const nlohmann::json& inhalt);

// Whether the call repeats the job's last completed read with a success.
[[nodiscard]] bool ist_wiederholtes_lesen(const nlohmann::json& dialog, std::string_view name,
                                          const nlohmann::json& argumente);
// Counts the repetition in `loopRecovery`; the stop text from the third.
[[nodiscard]] std::optional<std::string> schleifenschutz_vermerken(nlohmann::json& inhalt,
                                                                   std::string_view name);

// The job's progress for the interface: appends {at, job, phase, seq, text}
// to meta "doing:" and the handle's conversation (not when the last entry
// says the same for the same job; entries of earlier jobs are dropped, the
// state shows only the running one) and sets meta "status" to "Kel " and
// the phrase.
[[nodiscard]] Ergebnis<void> fortschritt_melden(MitarbeiterDb& db, std::int64_t arbeit,
                                                std::string_view phase, std::string_view text,
                                                std::int64_t jetzt);
struct Fortschritt {
    std::string_view phase;  // selects the icon
    std::string_view text;   // ends with " …": still running
};
// The progress a tool call shows while it runs, by the name's first segment.
[[nodiscard]] Fortschritt werkzeug_fortschritt(std::string_view name);

// The step entries of the dialog: each call with its result.
[[nodiscard]] nlohmann::json arbeitsschritte_bauen(const nlohmann::json& dialog);

}  // namespace kelvo::mitarbeiter
