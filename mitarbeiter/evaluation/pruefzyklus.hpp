#pragma once

// One step of the self-evaluation on the co-worker thread: the incident
// scan, then at most one case of the running run, booked against the
// evaluation's own daily budget, asked of the model outside any transaction
// and graded without executing anything.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent/ki_verbindung.hpp"
#include "mitarbeiter/arbeit/schleife.hpp"
#include "mitarbeiter/evaluation/faelle.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kPruefabstandMs = 60'000;
inline constexpr std::chrono::milliseconds kPruefzeitlimit{45'000};
inline constexpr std::uint32_t kPruefantwortToken = 700;
inline constexpr std::size_t kPruefspurZeichen = 32'000;

inline constexpr std::string_view kPruefhinweis =
    "\nDies ist ein isolierter Prüffall. Gib genau den nächsten fachlichen Arbeitsantwort-Schritt "
    "im normalen Schema zurück. Die synthetischen Belege sind vollständig. Keine Werkzeuge werden "
    "hier ausgeführt.";
inline constexpr std::string_view kPruefKeinJson =
    "Keine vollständige gültige JSON-Arbeitsantwort.";
inline constexpr std::string_view kPruefZeitlimit =
    "Zeitlimit des Prüfschritts erreicht. Es wurde keine Aktion ausgeführt.";
inline constexpr std::string_view kPruefEndpunkt =
    "Der KI-Endpunkt hat den Prüfschritt nicht abgeschlossen. Er wird später erneut geprüft.";

// The default co-worker settings: the instructions head never carries the
// user's own style.
[[nodiscard]] Einstellungen mitarbeiter_einstellungen_standard();

// SHA-256 of model, setting, head and the suite's version, 64 lowercase hex digits.
[[nodiscard]] std::string evaluation_signatur(std::string_view modell,
                                              std::string_view modelleinstellung,
                                              std::string_view kopf);

// The request of one case: the head and the case notice; the case's context
// with the lessons' guidance and the skill choice; the reply schema without
// follow-ups.
[[nodiscard]] agent::Anfrage evaluationsanfrage_bauen(const EvaluationCase& fall,
                                                      std::string_view kopf,
                                                      std::span<const std::string> lektionen);

// One step; none when no model was asked, else the tokens it reported.
// `frist` is the limit of the model call (a stop the timer requests).
[[nodiscard]] Ergebnis<std::optional<Pruefverbrauch>> evaluation_lauf(
    MitarbeiterDb& db, const agent::KiVerbindung& ki, std::int64_t jetzt,
    std::string_view modelleinstellung, std::chrono::milliseconds frist = kPruefzeitlimit);

}  // namespace kelvo::mitarbeiter
