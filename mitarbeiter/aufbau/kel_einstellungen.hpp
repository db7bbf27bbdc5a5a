#pragma once

// The co-worker's settings as Kel works with them: the context window never below the smallest
// that a turn needs (from the table start-up fills, aufbau.hpp), and the ranges a save checks.
// The record itself is read and stored by the settings store below; the save that starts what
// switching on starts stands in mitarbeiter/arbeit/einstellungen_speichern.hpp.

#include <cstdint>
#include <string>

#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

namespace kelvo::mitarbeiter {

// The ranges of the context settings, with the one message for any failure.
[[nodiscard]] Ergebnis<void> kontextgrenzen_pruefen(const KontextEinstellungen& k);

// Whether the context settings lie in their ranges, and the message naming the ranges with
// `mindestens` as the smallest window.
[[nodiscard]] bool kontextbereich_gueltig(const KontextEinstellungen& k);
[[nodiscard]] std::string kontextbereich_text(std::uint32_t mindestens);

// The stored record, the defaults while none is stored; an unreadable one
// is an error. A stored former default persona reads as today's, a window
// below Kel's minimum (`kel_mindestfenster`) as that minimum.
[[nodiscard]] Ergebnis<Einstellungen> mitarbeiter_einstellungen_laden(MitarbeiterDb& db);

// "Kel braucht mindestens 61.234 Token Kontextfenster."
[[nodiscard]] std::string mindestfenster_text(std::uint32_t token);
// A number with thousands points, "61.234".
[[nodiscard]] std::string mit_punkten(std::uint64_t zahl);

}  // namespace kelvo::mitarbeiter
