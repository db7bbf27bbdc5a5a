#pragma once

// The co-worker thread: one per data directory through the lock file
// mitarbeiter.lock, one connection to mitarbeiter.db for its whole life, the
// restart clean-up, then one cycle every 2 s plus the cycle's duration until
// the program stops it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/belege.hpp"
#include "mitarbeiter/neustart.hpp"
#include "mitarbeiter/schalendienste.hpp"
#include "mitarbeiter/speicher.hpp"
#include "mitarbeiter/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kTaktMs = 2'000;
inline constexpr std::int64_t kEreignisabstandMs = 30'000;
inline constexpr std::int64_t kFehlerpauseMs = 30'000;

// The timers a cycle keeps for the next one.
struct Zyklusuhren {
    std::int64_t letzte_aufnahme = 0;     // last event intake
    std::int64_t naechste_arbeit_ab = 0;  // no job before this
};

// What the cycle does with a picked job, and records of a failed one; both
// come with job processing. Without `verarbeiten` no job is picked.
struct Arbeitsgang {
    std::function<Ergebnis<void>(MitarbeiterDb&, const GewaehlteArbeit&, std::int64_t jetzt)>
        verarbeiten;
    std::function<void(MitarbeiterDb&, std::int64_t arbeit, const std::string& fehler,
                       std::int64_t jetzt)>
        fehler_vermerken;
};

struct Mitarbeiterbetrieb {
    Arbeitsgang arbeitsgang;
    Etappenpause etappenpause;  // for jobs stopped at the work limit
    Belegquellen belegquellen;  // the request lists the receipts are checked against
    Schalendienste schale;
    Werkzeugdelegaten delegaten;  // the tool modules of later subsystems
};

// One cycle: receipts, the event intake every 30 s while the co-worker is
// on, then at most one job.
[[nodiscard]] Ergebnis<void> mitarbeiter_zyklus(MitarbeiterDb& db,
                                                const std::filesystem::path& datenordner,
                                                std::int64_t jetzt, Zyklusuhren& uhren,
                                                const Mitarbeiterbetrieb& betrieb);

// The thread's body; returns when `stop` is requested, or at once when the
// lock file or the database cannot be opened (one line on standard error).
void mitarbeiter_schleife(app::Betrieb& state, std::stop_token stop,
                          const Mitarbeiterbetrieb& betrieb);

}  // namespace kelvo::mitarbeiter
