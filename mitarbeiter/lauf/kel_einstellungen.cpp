/*
 * Loads, checks and saves the co-worker's settings, tying the context window to the smallest one a
 * turn needs. Loading raises a window that is too small, while saving refuses it. A save compares
 * the new record with the old one, because a higher daily limit or switching on releases held
 * jobs. The new record is written last, so an error on the way leaves the stored settings
 * unchanged.
 */
#include "mitarbeiter/lauf/kel_einstellungen.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/arbeit/ereignisse.hpp"
#include "mitarbeiter/lauf/mindestfenster.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

namespace {

constexpr std::string_view kBereichAllgemein =
    "Tageslimit: 10–2000; Persönlichkeit: höchstens 8000 Zeichen.";
// The ranges, with the smallest window Kel needs as the lower bound of the context.
std::string bereich_kontext(std::uint32_t mindestens) {
    // These figures repeat the limits in `kontext_gueltig` as text, so both must change together.
    return "Kontext: " + mit_punkten(mindestens) +
           "–1.048.576 Token; Antwort: 1.024–16.384; Gedächtnis: 1.000–32.000, jeweils "
           "höchstens ein Drittel; Verdichtung: 40–85 %; letzte Runden: 2–20.";
}

bool kontext_gueltig(const KontextEinstellungen& k) {
    if (k.fensterToken < 16'384 || k.fensterToken > 1'048'576) return false;
    // Whole-number division: a window of 16,384 gives 5,461, so an answer reserve of 5,462 is
    // refused.
    const auto drittel = k.fensterToken / 3;
    if (k.antwortToken < 1'024 || k.antwortToken > 16'384 || k.antwortToken > drittel) return false;
    if (k.verdichtenAbProzent < 40 || k.verdichtenAbProzent > 85) return false;
    if (k.letzteRunden < 2 || k.letzteRunden > 20) return false;
    return k.erinnerungToken >= 1'000 && k.erinnerungToken <= 32'000 &&
           k.erinnerungToken <= drittel;
}

}  // namespace

Ergebnis<void> kontextgrenzen_pruefen(const KontextEinstellungen& k) {
    if (kontext_gueltig(k)) return {};
    // No persona is passed in, so the lower bound shown is the one for the default persona.
    return std::unexpected(bereich_kontext(kel_mindestfenster(kStandardPersoenlichkeit)));
}

Ergebnis<Einstellungen> mitarbeiter_einstellungen_laden(MitarbeiterDb& db) {
    auto e = gespeicherte_einstellungen_laden(db);
    if (!e) return e;
    // A window stored before Kel's own needs were checked reads as the smallest that works; a
    // larger one leaves the one-third rules true.
    e->kontext.fensterToken =
        std::max(e->kontext.fensterToken, kel_mindestfenster(e->persoenlichkeit, db.datenordner));
    return e;
}

Ergebnis<void> mitarbeiter_einstellungen_speichern(MitarbeiterDb& db,
                                                   const std::filesystem::path& datenordner,
                                                   const Einstellungen& neu) {
    if (neu.tageslimit < 10 || neu.tageslimit > 2000 ||
        core::utf8::zeichen_zahl(neu.persoenlichkeit) > 8000)
        return std::unexpected(std::string(kBereichAllgemein));
    const auto mindestens = kel_mindestfenster(neu.persoenlichkeit, datenordner);
    // The fixed ranges come first. If the minimum were 20,000, a window of 10,000 would fail here
    // and one of 18,000 only at the next check, with its own message.
    if (!kontext_gueltig(neu.kontext)) return std::unexpected(bereich_kontext(mindestens));
    if (neu.kontext.fensterToken < mindestens)
        return std::unexpected(mindestfenster_text(mindestens));
    if (auto r = uhrzeit_zeitzone_pruefen(neu.briefing); !r) return r;

    // An unreadable stored record must not lock the user out: this save is
    // the only way to repair it, so it is compared with the defaults.
    auto text = meta_lesen(db, "einstellungen");
    // A failed read ends the save; only a record that was read but cannot be understood falls back
    // to the defaults.
    if (!text) return std::unexpected(text.error());
    Einstellungen alt;
    if (*text) {
        if (auto gelesen = mitarbeiter_einstellungen_laden(db)) alt = std::move(*gelesen);
    }

    if (neu.tageslimit > alt.tageslimit)
        if (auto r =
                db.verbindung.ausfuehren("UPDATE arbeit SET status='wartet' WHERE status='budget'");
            !r)
            return std::unexpected(r.error().text());
    // Runs only on the change from off to on, so saving while active keeps the time in `seit`. If
    // a step fails, the stored record still says off, and the next save repeats the block.
    if (neu.aktiv && !alt.aktiv) {
        if (auto r = meta_schreiben(db, "seit", std::to_string(core::jetzt_ms())); !r) return r;
        if (auto r = ereignisse_aufnehmen(db, datenordner, core::jetzt_ms(), true); !r) return r;
        if (auto r = db.verbindung.ausfuehren(
                "UPDATE arbeit SET status='wartet' WHERE status='pausiert'");
            !r)
            return std::unexpected(r.error().text());
    }
    return meta_schreiben(db, "einstellungen", core::json::to_json(neu));
}

}  // namespace kelvo::mitarbeiter
