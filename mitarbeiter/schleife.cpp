/*
 * Runs the background worker: one loop per data directory, guarded by a lock file, that performs a
 * cycle, sleeps and repeats until it is stopped. A cycle first reconciles receipts, then takes in
 * new events if their interval has passed, then processes at most one job. The clocks in
 * `Zyklusuhren` carry the intake interval and the pause after a failed job from one cycle to the
 * next.
 */
#include "mitarbeiter/schleife.hpp"

#include <chrono>
#include <cstdio>

#include "core/schlafen.hpp"
#include "core/zeit.hpp"
#include "mitarbeiter/auftraege.hpp"
#include "mitarbeiter/einstellungen.hpp"
#include "mitarbeiter/ereignisse.hpp"
#include "platform/sperrdatei.hpp"

namespace kelvo::mitarbeiter {

namespace {

// A stored Kel-Server connection marked connected takes the new items: they
// are only marked as seen here.
bool kel_server_verbunden(MitarbeiterDb& db) {
    // A read error, a missing entry, broken JSON or a `connected` that is not the boolean true all
    // count as not connected.
    auto text = meta_lesen(db, "kelServer");
    if (!text || !*text) return false;
    auto wert = json_lesen(**text);
    return wert && wert->is_object() && wert->value("connected", nlohmann::json(false)) == true;
}

}  // namespace

Ergebnis<void> mitarbeiter_zyklus(MitarbeiterDb& db, const std::filesystem::path& datenordner,
                                  std::int64_t jetzt, Zyklusuhren& uhren,
                                  const Mitarbeiterbetrieb& betrieb) {
    db.gespraech = 1;
    if (auto r = reconcile_action_receipts(db, datenordner, jetzt, betrieb.belegquellen); !r)
        return r;
    // The conversation is shared state on the handle, so it is set again after the receipts step
    // has worked with the same handle.
    db.gespraech = 1;
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    // `aktiv` holds back only the intake; waiting jobs are still fetched below.
    if (einstellungen->aktiv && jetzt - uhren.letzte_aufnahme >= kEreignisabstandMs) {
        // Set before the call, so that a failing intake also waits a full interval.
        uhren.letzte_aufnahme = jetzt;
        if (auto r = ereignisse_aufnehmen(db, datenordner, jetzt, !kel_server_verbunden(db)); !r)
            return r;
    }
    const auto& gang = betrieb.arbeitsgang;
    if (!gang.verarbeiten || jetzt < uhren.naechste_arbeit_ab) return {};
    auto arbeit = naechste_arbeit_holen(db, jetzt);
    if (!arbeit) return std::unexpected(arbeit.error());
    if (!*arbeit) return {};
    // A missing or non-integer conversation falls back to 1.
    const auto& g = (*arbeit)->inhalt.value("gespraech", nlohmann::json(1));
    const std::int64_t gespraech = g.is_number_integer() ? g.get<std::int64_t>() : 1;
    auto r = gespraech_vorhanden_pruefen(db, gespraech);
    if (!r) {
        // A job whose conversation is gone would stay first in the order and
        // hold back every job after it: it fails by its id alone.
        if (auto f = verwaiste_arbeit_vermerken(db, (*arbeit)->id, r.error(), jetzt); !f)
            std::fprintf(stderr, "Mitarbeiter: %s\n", f.error().c_str());
    } else {
        r = gang.verarbeiten(db, **arbeit, jetzt);
        if (!r && gang.fehler_vermerken) gang.fehler_vermerken(db, (*arbeit)->id, r.error(), jetzt);
    }
    // Reached from both branches. The pause delays only jobs; receipts and intake go on.
    if (!r) {
        (void)meta_schreiben(db, "status", r.error());
        uhren.naechste_arbeit_ab = jetzt + kFehlerpauseMs;
    }
    // A failed job is no failed cycle: the loop would otherwise overwrite the status and push back
    // the intake.
    return {};
}

void mitarbeiter_schleife(app::Betrieb& state, std::stop_token stop,
                          const Mitarbeiterbetrieb& betrieb) {
    const auto datenordner = state.datenordner;
    // Taken before the database is opened and cleaned up, so the restart cleanup cannot touch jobs
    // another program is still running.
    auto sperre = platform::Sperrdatei::oeffnen(datenordner / "mitarbeiter.lock");
    if (!sperre) {
        std::fprintf(stderr, "Mitarbeiter-Sperre: %s\n", sperre.error().c_str());
        return;
    }
    // A second program on the same data directory waits here until the
    // first one ends and the system drops its lock.
    while (!sperre->versuchen())
        if (!core::schlafen(stop, std::chrono::milliseconds(kTaktMs))) return;

    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) {
        std::fprintf(stderr, "Mitarbeiter: %s\n", db.error().c_str());
        return;
    }
    (void)neustart_aufraeumen(*db, core::jetzt_ms());
    (void)arbeitsgrenze_abbrueche_pausieren(*db, core::jetzt_ms(), betrieb.etappenpause);
    Zyklusuhren uhren;
    do {
        const auto jetzt = core::jetzt_ms();
        if (auto r = mitarbeiter_zyklus(*db, datenordner, jetzt, uhren, betrieb); !r) {
            (void)meta_schreiben(*db, "status", "Mitarbeiter: " + r.error());
            // Puts off the next intake even when an earlier step failed; the receipts are tried
            // again on the next tick.
            uhren.letzte_aufnahme = jetzt;
        }
    } while (core::schlafen(stop, std::chrono::milliseconds(kTaktMs)));
}

}  // namespace kelvo::mitarbeiter
