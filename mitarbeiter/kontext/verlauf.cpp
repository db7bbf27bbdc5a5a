/*
 * Builds the history of one memory as a single JSON object, and only after three gates have passed
 * in order: the conversation resolves, the memory has not been removed, and it belongs to the
 * conversation's topic. The three lists are then read one after another, and the first error ends
 * the call, so the caller gets a complete object or an error.
 */
#include "mitarbeiter/kontext/verlauf.hpp"

#include <string>

#include "mitarbeiter/kontext/entscheidung.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/verlauf.hpp"

namespace kelvo::kontext {

using nlohmann::json;

Ergebnis<json> erinnerung_verlauf(store::Verbindung& v, std::int64_t gespraech,
                                  std::int64_t erinnerung) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto weg = gedaechtnis_entfernt_pruefen(v, "erinnerung", erinnerung);
    if (!weg) return std::unexpected(weg.error());
    // Asked before the topic check, so a removed memory gets this message and not kNichtImThema.
    if (*weg) return kontext::ohne_art(std::string(kErinnerungBereinigt));
    auto da = erinnerung_im_thema(v, gespraech, erinnerung);
    if (!da) return std::unexpected(da.error());
    if (!*da) return kontext::ohne_art(std::string(kNichtImThema));

    auto versionen = versionsverlauf_laden(v, gespraech, erinnerung);
    if (!versionen) return versionen;
    // Conflicts and orderings are loaded by memory alone, without the conversation. The topic
    // check above is what ties them to it.
    auto konflikte = konfliktverlauf_laden(v, erinnerung);
    if (!konflikte) return konflikte;
    auto einordnungen = ordnungsverlauf_laden(v, erinnerung);
    if (!einordnungen) return einordnungen;
    Objektbau b;
    b.mit("einordnungen", std::move(*einordnungen))
        .mit("konflikte", std::move(*konflikte))
        .mit("versionen", std::move(*versionen));
    return b.fertig();
}

}  // namespace kelvo::kontext
