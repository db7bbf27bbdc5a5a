#pragma once

// New items of the mail store become the co-worker's events: the intake
// compares tarvex.db with what the co-worker has seen, marks every new item
// as seen and, when asked to, queues the new ones as `ereignis` jobs of at
// most five items of one kind and one account. Only mailboxes with full AI
// access take part.

#include <cstdint>
#include <filesystem>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Items per `ereignis` job.
inline constexpr std::size_t kEreignisseJeArbeit = 5;

[[nodiscard]] Ergebnis<void> ereignisse_aufnehmen(MitarbeiterDb& db,
                                                  const std::filesystem::path& datenordner,
                                                  std::int64_t jetzt, bool einreihen);

}  // namespace kelvo::mitarbeiter
