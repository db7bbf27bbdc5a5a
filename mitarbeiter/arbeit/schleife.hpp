#pragma once

// The co-worker thread: one per data directory through the lock file
// mitarbeiter.lock, one connection to mitarbeiter.db for its whole life, the
// restart clean-up, then one cycle every 2 s plus the cycle's duration until
// the program stops it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "agent/ki_verbindung.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/arbeit/neustart.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/schalendienste.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kTaktMs = 2'000;

// The notice the moment a damaged mitarbeiter.db is met; the thread then sets it aside and
// opens a fresh one (kept: the damaged file in the data directory's `beschaedigt`).
inline constexpr std::string_view kKelAblageBeschaedigt =
    "Kels Ablage mitarbeiter.db ist beschädigt; Kel ist aus, bis sie beiseitegelegt und neu "
    "angelegt ist.";
inline constexpr std::int64_t kEreignisabstandMs = 30'000;
inline constexpr std::int64_t kFehlerpauseMs = 30'000;

// The timers a cycle keeps for the next one.
struct Zyklusuhren {
    std::int64_t letzte_aufnahme = 0;          // last event intake
    std::int64_t naechste_arbeit_ab = 0;       // no job before this (a user's job failed)
    std::int64_t naechste_hintergrund_ab = 0;  // no background job before this
    bool gleich_weiter = false;  // a job of the user's is ready now: the next cycle without a pause
};

inline constexpr std::int64_t kImpulsabstandMs = 86'400'000;
inline constexpr std::string_view kImpulsAnlass =
    "Prüfe kurz offene Aufgaben und anstehende Termine. Wenn sinnvoll, mache einen konkreten "
    "Vorschlag und frage nach einem passenden Arbeitsauftrag. Keine neue Aufgabe ohne "
    "Nutzerregel erstellen. Keine Meldung, wenn nichts Sinnvolles ansteht.";
inline constexpr std::string_view kPruefkreislaufFehler =
    "Der Prüfkreislauf konnte seinen lokalen Stand nicht aktualisieren. Deine normalen Aufträge "
    "bleiben verfügbar.";

// A briefing that is due: its local day and the plan it is due by, which the write checks
// again.
struct FaelligesBriefing {
    std::string tag;
    BriefingPlan plan;
};

// Token counts of the model calls of one self-evaluation step.
struct Pruefverbrauch {
    std::uint32_t eingabe = 0;
    std::uint32_t ausgabe = 0;
};

// The cycle's timed work of later parts of the program; each one absent does
// nothing (no follow-up, no briefing due, no self-evaluation).
struct Zyklusdienste {
    std::function<Ergebnis<void>(MitarbeiterDb&, std::int64_t jetzt)> wiedervorlage_melden;
    std::function<Ergebnis<std::optional<FaelligesBriefing>>(MitarbeiterDb&, std::int64_t jetzt)>
        briefing_faellig;
    std::function<Ergebnis<std::string>(MitarbeiterDb&, const std::filesystem::path& datenordner,
                                        std::int64_t jetzt, const FaelligesBriefing&)>
        tagesbriefing_erstellen;
    std::function<Ergebnis<void>(MitarbeiterDb&, const FaelligesBriefing&, std::string_view text,
                                 std::int64_t jetzt)>
        briefing_speichern;
    // Handle, client, time, the stored model settings as text.
    std::function<Ergebnis<std::optional<Pruefverbrauch>>(
        MitarbeiterDb&, const agent::KiVerbindung&, std::int64_t jetzt, std::string_view modell)>
        evaluation_lauf;
};

// What the cycle does with a picked job, and records of a failed one; both
// come with job processing. Without `verarbeiten` no job is picked.
struct Arbeitsgang {
    std::function<Ergebnis<void>(MitarbeiterDb&, const GewaehlteArbeit&, std::int64_t jetzt)>
        verarbeiten;
    std::function<void(MitarbeiterDb&, std::int64_t arbeit, const Mitarbeiterfehler& fehler,
                       std::int64_t jetzt)>
        fehler_vermerken;
};

struct Mitarbeiterbetrieb {
    Arbeitsgang arbeitsgang;
    Zyklusdienste zyklus;
    // The running program's state (assistant requests, model slot); the
    // thread sets it, a cycle without it counts no request and has no model.
    app::Betrieb* anwendung = nullptr;
    Etappenpause etappenpause;  // for jobs stopped at the work limit
    Belegquellen belegquellen;  // the request lists the receipts are checked against
    Schalendienste schale;
    Werkzeugdelegaten delegaten;  // the tool modules of later subsystems
    // Told the conversation of each job step that ran (the open chats load it then).
    std::function<void(std::int64_t gespraech)> gespraech_geaendert;
    // The pace of timed work; a job the user queues wakes the thread before it.
    std::chrono::milliseconds takt{kTaktMs};
    // The restart point: when the program began, before it took any command, so that a yes
    // given before this thread began is this run's (0: when the thread begins).
    std::int64_t start_ms = 0;
};

// One cycle: receipts, the timed work every 30 s while the co-worker is on
// (follow-ups, briefing, events, budget release, the daily impulse — with a
// connected Kel-Server only the events, and its local proactive jobs
// cancelled), then at most one job, or a self-evaluation step when none waits.
// `jetzt` is the thread's time; the cycle reads no clock of its own.
// `b` gives the data folder and tarvex.db through its reader.
[[nodiscard]] Ergebnis<void> mitarbeiter_zyklus(MitarbeiterDb& db, app::Betrieb& b,
                                                std::int64_t jetzt, Zyklusuhren& uhren,
                                                const Mitarbeiterbetrieb& betrieb);

// The thread's body; returns when `stop` is requested, or at once when the
// lock file or the database cannot be opened (one line on standard error).
void mitarbeiter_schleife(app::Betrieb& state, std::stop_token stop,
                          const Mitarbeiterbetrieb& betrieb);

}  // namespace kelvo::mitarbeiter
