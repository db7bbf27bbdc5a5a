/*
 * Carries out a user's decision about a memory: either the memory is blocked, or one of its
 * versions is taken over as the valid one. Both paths run in one immediate transaction, after
 * checking that the state the user decided on still holds, and both end with the change being
 * reported before the commit.
 */
#include "mitarbeiter/kontext/entscheidung.hpp"

#include <string>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/lesen.hpp"

namespace kelvo::kontext {

namespace {

Ergebnis<void> version_uebernehmen(store::Verbindung& v, std::int64_t gespraech,
                                   const Entscheidung& e) {
    auto gewaehlt = version_lesen(v, e.version, e.erinnerung);
    if (!gewaehlt) return std::unexpected(gewaehlt.error());
    // The evidence must still be readable from the topic; a cleaned one refuses.
    if (auto beleg = gedaechtnis_lesen(v, gespraech, {{"nachricht", gewaehlt->beleg}}); !beleg)
        return std::unexpected(beleg.error());
    // Choosing between two statements keeps where their words came from.
    auto neu = version_anlegen(v, e.erinnerung, gewaehlt->text, gewaehlt->beleg, gewaehlt->zitat,
                               kNutzerwahl, gewaehlt->herkunft);
    if (!neu) return std::unexpected(neu.error());
    if (auto r = begruendung_uebernehmen(v, *neu, e.version); !r) return r;
    if (auto r = als_gueltig_setzen(v, e.erinnerung, *neu); !r) return r;
    return konflikte_klaeren(v, e.erinnerung);
}

}  // namespace

Ergebnis<void> erinnerung_entscheiden(store::Verbindung& v, std::int64_t gespraech,
                                      const Entscheidung& e) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto weg = gedaechtnis_entfernt_pruefen(v, "erinnerung", e.erinnerung);
    if (!weg) return std::unexpected(weg.error());
    if (*weg) return kontext::ohne_art(std::string(kErinnerungBereinigt));

    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto rev = gedaechtnis_revision_lesen(v);
    if (!rev) return std::unexpected(rev.error());
    // Compared inside the immediate transaction, so no other connection can write between check
    // and change. A decision made at revision 41 is refused at 42.
    if (*rev != e.revision) return kontext::ohne_art(std::string(kEntscheidungVeraltet));
    auto aktuell = aktuelle_version_im_thema(v, gespraech, e.erinnerung);
    if (!aktuell) return std::unexpected(aktuell.error());
    // The inner optional is tested first, as the topic may show no current version to compare.
    if (!*aktuell || **aktuell != e.erwartet)
        return kontext::ohne_art(std::string(kErinnerungVeraendert));

    // Blocking does not look at `e.version`; the choice of a version matters in the other branch.
    if (e.sperren) {
        if (auto r = erinnerung_sperren(v, e.erinnerung); !r) return r;
        if (auto r = kel_wissen_zurueckziehen(v, e.erinnerung); !r) return r;
    } else if (auto r = version_uebernehmen(v, gespraech, e); !r) {
        return r;
    }
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

}  // namespace kelvo::kontext
