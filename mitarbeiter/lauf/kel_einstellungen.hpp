#pragma once

// The co-worker's settings as Kel works with them: the context window never below the smallest
// that a turn needs, and a save that checks it and starts what switching on starts. The record
// itself is read and stored by the settings store below.

#include <filesystem>

#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

namespace kelvo::mitarbeiter {

// The ranges of the context settings, with the one message for any failure.
[[nodiscard]] Ergebnis<void> kontextgrenzen_pruefen(const KontextEinstellungen& k);

// The stored record, the defaults while none is stored; an unreadable one
// is an error. A stored former default persona reads as today's, a window
// below Kel's minimum (`kel_mindestfenster`) as that minimum.
[[nodiscard]] Ergebnis<Einstellungen> mitarbeiter_einstellungen_laden(MitarbeiterDb& db);

// Checks the ranges and Kel's minimum window, releases what the old record held back, takes new
// items in when the co-worker is being switched on, and stores the record.
// Over an unreadable stored record the defaults stand for the old one, so
// a save can always repair it.
[[nodiscard]] Ergebnis<void> mitarbeiter_einstellungen_speichern(
    MitarbeiterDb& db, const std::filesystem::path& datenordner, const Einstellungen& neu);

}  // namespace kelvo::mitarbeiter
