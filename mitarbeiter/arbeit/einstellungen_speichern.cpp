/*
 * Validates new settings, compares them with the stored ones and starts what the change releases
 * before storing them. Raising the daily limit resumes jobs held back by the budget; switching on
 * sets the start time, runs the event intake and resumes paused jobs.
 */
#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/arbeit/ereignisse.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

constexpr std::string_view kBereichAllgemein =
    "Tageslimit: 10–2000; Persönlichkeit: höchstens 8000 Zeichen.";

}  // namespace

Ergebnis<void> mitarbeiter_einstellungen_speichern(MitarbeiterDb& db,
                                                   const std::filesystem::path& datenordner,
                                                   const Einstellungen& neu) {
    // Counts characters, not bytes: 8000 times "ü" is 16,000 bytes and still passes.
    if (neu.tageslimit < 10 || neu.tageslimit > 2000 ||
        core::utf8::zeichen_zahl(neu.persoenlichkeit) > 8000)
        return kontext::ohne_art(std::string(kBereichAllgemein));
    // Needed by both errors below, since the range text names this minimum too.
    const auto mindestens =
        aufbau().mindestfenster(neu.persoenlichkeit, datenordner, neu.kontext.antwortToken);
    if (!kontextbereich_gueltig(neu.kontext))
        return kontext::ohne_art(kontextbereich_text(mindestens));
    if (neu.kontext.fensterToken < mindestens)
        return kontext::ohne_art(mindestfenster_text(mindestens));
    if (auto r = uhrzeit_zeitzone_pruefen(neu.briefing); !r) return r;

    // An unreadable stored record must not lock the user out: this save is
    // the only way to repair it, so it is compared with the defaults.
    auto text = meta_lesen(db, "einstellungen");
    // A failed read ends the save; only a record that was read but cannot be parsed falls back to
    // defaults.
    if (!text) return std::unexpected(text.error());
    Einstellungen alt;
    if (*text) {
        if (auto gelesen = mitarbeiter_einstellungen_laden(db)) alt = std::move(*gelesen);
    }

    if (neu.tageslimit > alt.tageslimit)
        if (auto r = budgetarbeiten_fortsetzen(db); !r) return r;
    if (neu.aktiv && !alt.aktiv) {
        // Must precede the intake, which reads `seit` back as its starting point.
        if (auto r = meta_schreiben(db, "seit", std::to_string(core::jetzt_ms())); !r) return r;
        if (auto r = ereignisse_aufnehmen(db, datenordner, core::jetzt_ms(), true); !r) return r;
        if (auto r = pausierte_arbeiten_fortsetzen(db); !r) return r;
    }
    // Stored last: after a failed step above, the next save still sees the switch as new.
    return meta_schreiben(db, "einstellungen", core::json::to_json(neu));
}

}  // namespace kelvo::mitarbeiter
