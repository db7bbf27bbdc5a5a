#pragma once

// Job processing: one run carries one job one step further. It asks the
// configured model for the next step with the job's context, the working
// rules and the tool catalogue, books the call against the daily limit,
// checks the answer with counted corrections, runs reading tools at once,
// records writes, holds actions that need approval for the user, executes
// approved ones, and stores the final answer with the job's final status.
// Nothing is kept in memory between runs: the payload and mitarbeiter.db
// hold everything the next run needs.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/arbeit/schleife.hpp"
#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kFormatGrund =
    "Die Antwort enthält fehlende Felder, einen unbekannten Werkzeugnamen oder ungültige "
    "Werkzeugargumente.";
inline constexpr std::string_view kFormatGrundStandard =
    "Die Antwort enthält keinen gültigen nächsten Arbeitsschritt.";
inline constexpr std::string_view kWachenHinweis =
    "Die Prüfung hat den Aufruf vor jeder Ausführung abgewiesen. Angaben anhand der vorhandenen "
    "Daten korrigieren, keine Kennungen erfinden.";
inline constexpr std::string_view kFreigabeVerfallen =
    "Die Freigabe ist abgelaufen; nichts ausgeführt.";
inline constexpr std::string_view kFreigabeVeraendert =
    "Die Aktion wurde nach ihrer Vorschau verändert; nichts ausgeführt. Bitte im Chat neu "
    "vorbereiten lassen.";
inline constexpr std::string_view kKontoabgleichWartet =
    "Aktion wartet auf den laufenden Kontoabgleich …";
inline constexpr std::string_view kBereit = "Bereit";

// Nothing when the outcome is recorded (status set or back in `wartet`),
// else the error the cycle records as the job's failure.
[[nodiscard]] Ergebnis<void> arbeit_verarbeiten(const Arbeitsumgebung& umgebung, MitarbeiterDb& db,
                                                std::int64_t arbeit, std::string_view art,
                                                nlohmann::json& inhalt);

// Writes the dialog, `bereitMs` 0, drops `ausstehend`, back to `wartet`.
[[nodiscard]] Ergebnis<void> naechsten_schritt_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                                         nlohmann::json& inhalt,
                                                         nlohmann::json dialog);
[[nodiscard]] std::string argumentfehler_text(std::string_view fehler);

// The answer limit of a step: doubled per format retry, within a third of
// the window and 16,384.
[[nodiscard]] std::uint32_t antworttoken(std::uint32_t antwort, std::uint32_t fenster,
                                         std::uint64_t formatversuche);

// The cycle's work with a picked job.
[[nodiscard]] Arbeitsgang arbeitsgang(std::shared_ptr<const Arbeitsumgebung> umgebung);

}  // namespace kelvo::mitarbeiter
