#include "mitarbeiter/aufbau/kel_einstellungen.hpp"

#include <algorithm>

#include "mitarbeiter/aufbau/aufbau.hpp"

namespace kelvo::mitarbeiter {

// The ranges, with the smallest window Kel needs as the lower bound of the context.
std::string kontextbereich_text(std::uint32_t mindestens) {
    return "Kontext: " + mit_punkten(mindestens) +
           "–1.048.576 Token; Antwort: 1.024–16.384; Gedächtnis: 1.000–32.000, jeweils "
           "höchstens ein Drittel; Verdichtung: 40–85 %; letzte Runden: 2–20.";
}

bool kontextbereich_gueltig(const KontextEinstellungen& k) {
    if (k.fensterToken < 16'384 || k.fensterToken > 1'048'576) return false;
    const auto drittel = k.fensterToken / 3;
    if (k.antwortToken < 1'024 || k.antwortToken > 16'384 || k.antwortToken > drittel) return false;
    if (k.verdichtenAbProzent < 40 || k.verdichtenAbProzent > 85) return false;
    if (k.letzteRunden < 2 || k.letzteRunden > 20) return false;
    return k.erinnerungToken >= 1'000 && k.erinnerungToken <= 32'000 &&
           k.erinnerungToken <= drittel;
}

Ergebnis<void> kontextgrenzen_pruefen(const KontextEinstellungen& k) {
    if (kontextbereich_gueltig(k)) return {};
    return kontext::ohne_art(
        kontextbereich_text(aufbau().mindestfenster(kStandardPersoenlichkeit, {}, 0)));
}

Ergebnis<Einstellungen> mitarbeiter_einstellungen_laden(MitarbeiterDb& db) {
    auto e = gespeicherte_einstellungen_laden(db);
    if (!e) return e;
    // A window stored before Kel's own needs were checked reads as the smallest that works; a
    // larger one leaves the one-third rules true.
    e->kontext.fensterToken = std::max(
        e->kontext.fensterToken,
        aufbau().mindestfenster(e->persoenlichkeit, db.datenordner, e->kontext.antwortToken));
    return e;
}

std::string mit_punkten(std::uint64_t zahl) {
    std::string ziffern = std::to_string(zahl);
    std::string aus;
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        if (i > 0 && (ziffern.size() - i) % 3 == 0) aus += '.';
        aus += ziffern[i];
    }
    return aus;
}

std::string mindestfenster_text(std::uint32_t token) {
    return "Kel braucht mindestens " + mit_punkten(token) + " Token Kontextfenster.";
}

}  // namespace kelvo::mitarbeiter
