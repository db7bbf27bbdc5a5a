#pragma once

// The save of the co-worker's settings: the ranges and Kel's minimum window checked, and what
// switching on starts (the event intake) started.

#include <filesystem>

#include "mitarbeiter/aufbau/kel_einstellungen.hpp"

namespace kelvo::mitarbeiter {

// Checks the ranges and Kel's minimum window, releases what the old record held back, takes new
// items in when the co-worker is being switched on, and stores the record.
// Over an unreadable stored record the defaults stand for the old one, so
// a save can always repair it.
[[nodiscard]] Ergebnis<void> mitarbeiter_einstellungen_speichern(
    MitarbeiterDb& db, const std::filesystem::path& datenordner, const Einstellungen& neu);

}  // namespace kelvo::mitarbeiter
