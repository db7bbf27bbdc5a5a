// The category and calendar colour tools and the sender profile tools: personal settings in
// the local store that no provider learns of.

#include <utility>

#include "app/komposition/signatur_angaben.hpp"
#include "app/mail/kategorie_farben.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "app/pim/kalenderfarben.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

using nlohmann::json;

Mailwerkzeugantwort kategoriefarben_auflisten_werkzeug(store::Store& s) {
    KELVO_VERSUCH(auto farben, kategorie_farben_laden(s));
    json liste = json::array();
    for (const auto& f : farben) liste.push_back(core::json::to_value(f));
    return json{{"categories", std::move(liste)}};
}

// The colour is checked untrimmed and before the name, so a bad colour without a name
// reports the colour.
Mailwerkzeugantwort kategoriefarbe_setzen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto farbe, pflichtargument_text(a, "color"));
    if (!ist_hex_farbe(farbe)) return meldung("Ungültige Farbe.");
    KELVO_VERSUCH(auto name, pflichtargument_text(a, "name"));
    KELVO_SCHRITT(kategorie_farbe_schreiben(s, name, farbe));
    return json{{"saved", true}};
}

Mailwerkzeugantwort kategoriefarbe_entfernen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto name, pflichtargument_text(a, "name"));
    KELVO_SCHRITT(kategorie_farbe_entfernen(s, name));
    return json{{"saved", true}};
}

Mailwerkzeugantwort kalenderfarben_auflisten_werkzeug(store::Store& s) {
    KELVO_VERSUCH(auto farben, kalender_farben_lesen(s));
    json karte = json::object();
    for (const auto& [kalender, farbe] : farben) karte[kalender] = farbe;
    return json{{"colors", std::move(karte)}};
}

Mailwerkzeugantwort kalenderfarbe_setzen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_SCHRITT(postfach_eingerichtet_pruefen(s, konto));
    const auto farbe = argument_zeichenkette(a, "color");
    KELVO_SCHRITT(kalender_farbe_schreiben(s, konto, farbe));
    return json{{"saved", true}};
}

Mailwerkzeugantwort absenderprofil_lesen_werkzeug(store::Store& s) {
    KELVO_VERSUCH(auto angaben, signatur_angaben_laden(s));
    return json{{"profile", core::json::to_value(angaben)}};
}

// Only the named details change; the working copy is read back by the record's own rules, so
// a value of the wrong type fails with the reader's text and nothing is stored.
Mailwerkzeugantwort absenderprofil_setzen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto angaben, signatur_angaben_laden(s));
    json kopie = core::json::to_value(angaben);
    const json* profil = argumentwert(a, "profile");
    if (profil == nullptr || !profil->is_object()) return meldung("Absenderangaben fehlen.");
    for (auto it = profil->begin(); it != profil->end(); ++it) {
        if (!kopie.contains(it.key())) return meldung("Unbekanntes Absenderfeld.");
        kopie[it.key()] = *it;
    }
    auto neu = core::json::from_value<SignaturAngabenDto>(kopie);
    if (!neu) return meldung(neu.error().text());
    KELVO_SCHRITT(signatur_angaben_speichern(s, *neu));
    return json{{"profile", core::json::to_value(*neu)}, {"saved", true}};
}

}  // namespace kelvo::app::werkzeugruf
