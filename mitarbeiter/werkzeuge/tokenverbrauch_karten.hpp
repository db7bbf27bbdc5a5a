/*
 * Supplies the single constexpr card through which the model can ask for the recorded token
 * counts. It is marked lesend and names Traeger::Verteiler and Weg::Tokenverbrauch as its carrier
 * and route.
 */
#pragma once

// Tool cards: the co-worker's own language-model consumption (tokenbericht.cpp).

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// The schema has no required list, so an empty object fits it. The defaults, and the rule that
// custom needs fromLocal and toLocal, stand only in the description texts: a call with period
// "custom" and no bounds still fits the schema. The lower bound is inclusive and the upper
// exclusive, so one whole day is asked for with that day and the following one. Both scope values
// must stay in step with the names used in beschreibung.
inline constexpr std::array<Mitarbeiterkarte, 1> TOKENVERBRAUCH_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Tokenverbrauch,
     .name = "agent.token_usage",
     .titel = "Tokenverbrauch lesen",
     .beschreibung =
         R"~(Liest Kels tatsächlich lokal erfasste KI-Token: Eingabe, Ausgabe, Gesamt, Aufrufe und Aufschlüsselung nach Modell, Anlass und Postfach. scope=conversation für das aktuelle Gespräch (Zuordnung erst ab Einführung der Zählung), profile für alle lokalen Kelvo-Aufrufe. Keine Freigabe nötig. Keine anbieterweite Kontorechnung, Guthaben oder Kosten; keine Schätzung aus der Gesprächslänge. Fehlende Zahlen nicht als Nullverbrauch ausgeben.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"account":{"description":"Optionales Postfach. Nicht das KI-Anbieterkonto! Ohne Filter sind auch keinem Postfach zugeordnete Agentenaufrufe enthalten.","maxLength":320,"minLength":1,"type":"string"},"fromLocal":{"description":"Inklusive lokale Grenze, JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM[:SS].","maxLength":32,"type":"string"},"model":{"maxLength":256,"minLength":1,"type":"string"},"period":{"description":"Vorgabe month für profile, all für conversation. custom benötigt fromLocal und toLocal.","enum":["today","month","all","custom"],"type":"string"},"scope":{"description":"Vorgabe profile. conversation liest ausschließlich das aktuelle Gespräch.","enum":["profile","conversation"],"type":"string"},"timeZone":{"description":"IANA-Zeitzone; standardmäßig die in Kelvo eingestellte Zeitzone.","maxLength":64,"type":"string"},"toLocal":{"description":"Exklusive lokale Grenze, für einen ganzen Tag den Folgetag verwenden.","maxLength":32,"type":"string"}},"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Tokenverbrauch,
     .lesend = true},
}};

}  // namespace kelvo::mitarbeiter
