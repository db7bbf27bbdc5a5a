/*
 * Builds the memory page's lists in two steps: the reads are first gathered into one struct, which
 * is then written out as JSON text. The steps are separate so that a caller can take the care
 * state of the entries from the struct before any text exists. The keys written here stand in
 * alphabetical order, the order in which nlohmann's default object dumps its members, so a new key
 * has to go into its sorted place. The value form is made from the written text, so both forms
 * share one writer.
 */
#include "mitarbeiter/kontext/intelligenz.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "mitarbeiter/kontext/tabellen/intelligenz.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

Listeneintrag eintrag_bewerten(Eintragszeile&& z, std::int64_t jetzt,
                               const std::optional<app::Konfiguration>& anbindungen) {
    Listeneintrag e;
    // Both casts narrow to the shared base, so only the head moves and `z.pflege` is still whole
    // for the next line.
    static_cast<Eintragskopf&>(e) = std::move(static_cast<Eintragskopf&>(z));
    // `aktuell` comes from `e` because the head of `z` has already been moved out.
    e.pflege = pflege_bewerten(std::move(z.pflege), e.aktuell, false, jetzt, anbindungen);
    return e;
}

// An entry that needs a new check carries the warning.
void eintrag_schreiben(std::string& aus, const Listeneintrag& e) {
    Textbau b(aus);
    b.mit("aktuell", e.aktuell)
        .objekt("einordnung", [&](Textbau& o) { einordnung_schreiben(o, e.art, e.zustand); })
        .mit("faden", e.faden)
        .mit("gesperrt", e.gesperrt);
    // The key is left out when no check is due, while the `hinweis` of the whole object is written
    // as null when there is none.
    if (e.pflege.erneut_pruefen) b.mit("hinweis", kErneutPruefen);
    b.mit("id", e.id)
        .mit("offeneKonflikte", e.offen)
        .objekt("pflege", [&](Textbau& o) { pflege_schreiben(o, e.pflege); })
        .mit("schluessel", e.schluessel)
        .mit("thema", e.thema);
    b.fertig();
}

}  // namespace

Ergebnis<Gedaechtnislisten> gedaechtnislisten_lesen(store::Verbindung& v, std::int64_t gespraech) {
    // Only the failure counts here: without a circle for the conversation the read ends before any
    // list is loaded.
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    Gedaechtnislisten l;
    auto manuell = wissensversionen_laden(v, gespraech);
    if (!manuell) return std::unexpected(manuell.error());
    l.manuell = als_array(std::move(*manuell));
    // One clock reading for the whole list, so that two entries are never judged against different
    // moments.
    const auto jetzt = core::jetzt_ms();
    auto zeilen = eintragszeilen_laden(v, gespraech);
    if (!zeilen) return std::unexpected(zeilen.error());
    // The connections are read only for a topic with entries: an empty one reads no file.
    std::optional<app::Konfiguration> anbindungen;
    if (!zeilen->empty()) anbindungen = anbindungen_des_speichers(v);
    l.erinnerungen.reserve(zeilen->size());
    for (auto& z : *zeilen)
        l.erinnerungen.push_back(eintrag_bewerten(std::move(z), jetzt, anbindungen));
    auto protokoll = pflegeprotokoll_lesen(v, gespraech);
    if (!protokoll) return std::unexpected(protokoll.error());
    l.pflegeprotokoll = std::move(*protokoll);
    auto hinweis = analysehinweis_lesen(v, gespraech);
    if (!hinweis) return std::unexpected(hinweis.error());
    l.hinweis = std::move(*hinweis);
    return l;
}

std::vector<Pruefvermerk> pruefvermerke(const Gedaechtnislisten& listen) {
    std::vector<Pruefvermerk> vermerke;
    vermerke.reserve(listen.erinnerungen.size());
    for (const auto& e : listen.erinnerungen)
        vermerke.push_back({.erinnerung = e.id, .erneut_pruefen = e.pflege.erneut_pruefen});
    // The list is ordered for display, not by id, so the marks are sorted here: entries 9, 4, 7
    // give marks 4, 7, 9.
    std::ranges::sort(vermerke, {}, &Pruefvermerk::erinnerung);
    return vermerke;
}

void gedaechtnislisten_schreiben(const Gedaechtnislisten& l, const Themenkopf& kopf,
                                 std::string& aus) {
    // An entry takes about 450 bytes of text: one allocation instead of a dozen copies.
    aus.reserve(aus.size() + l.erinnerungen.size() * 480 + 4096);
    Textbau b(aus);
    b.roh("erinnerungen", [&](std::string& t) {
         t += '[';
         // The comma goes before each entry but the first; without entries the array is written as
         // [].
         for (std::size_t i = 0; i < l.erinnerungen.size(); ++i) {
             if (i > 0) t += ',';
             eintrag_schreiben(t, l.erinnerungen[i]);
         }
         t += ']';
     }).mit("faeden", kopf.faeden);
    if (l.hinweis)
        b.mit("hinweis", *l.hinweis);
    else
        b.mit("hinweis", nullptr);
    b.mit("manuell", l.manuell)
        .mit("pflegeProtokoll", l.pflegeprotokoll)
        .mit("revision", kopf.revision);
    b.fertig();
}

Ergebnis<void> intelligenz_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                     std::string& aus) {
    auto listen = gedaechtnislisten_lesen(v, gespraech);
    if (!listen) return std::unexpected(listen.error());
    auto kopf = themenkopf_lesen(v, gespraech);
    if (!kopf) return std::unexpected(kopf.error());
    // Both reads have succeeded by now; writing between them could leave text in `aus` when the
    // second one fails.
    gedaechtnislisten_schreiben(*listen, *kopf, aus);
    return {};
}

Ergebnis<json> intelligenz_stand(store::Verbindung& v, std::int64_t gespraech) {
    std::string text;
    if (auto r = intelligenz_schreiben(v, gespraech, text); !r) return std::unexpected(r.error());
    return geschriebener_wert(text);
}

}  // namespace kelvo::kontext
