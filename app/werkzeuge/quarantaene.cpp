/*
 * Supplies the fixed questions asked before a verdict on a held message, and turns a tool name
 * into the relay action on its card before handing the call on.
 */
#include "app/werkzeuge/quarantaene.hpp"

#include "app/werkzeugruf/werkzeugtabelle.hpp"

namespace kelvo::app::werkzeugruf {

std::string frage_spam_melden(const nlohmann::json&) {
    return "Diese Quarantäne-Nachricht als Spam melden und löschen?";
}

std::string frage_quarantaene_freigeben(const nlohmann::json&) {
    return "Diese Nachricht aus der Quarantäne freigeben?";
}

std::string frage_absender_blockieren(const nlohmann::json&) {
    return "Den Absender dieser Quarantäne-Nachricht für deren Organisation blockieren und die "
           "Nachricht löschen?";
}

std::string frage_absender_erlauben(const nlohmann::json&) {
    return "Den Absender für die Organisation erlauben und die Nachricht freigeben?";
}

Relmoraergebnis quarantaene_ausfuehren(Relmorabetrieb& r, std::string_view name,
                                       const nlohmann::json& argumente) {
    // A name without a card becomes Keine, the same action as on another family's card such as
    // mail.senden, so both end in the same refusal.
    const auto* karte = kern_werkzeugdefinition_finden(name);
    return quarantaene_werkzeug_ausfuehren(r, karte ? karte->quarantaene : Quarantaeneaktion::Keine,
                                           argumente);
}

}  // namespace kelvo::app::werkzeugruf
