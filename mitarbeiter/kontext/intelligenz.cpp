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

// One entry with its care state at `jetzt` and its order.
struct Eintrag : Eintragskopf {
    Pflegebewertung pflege;
};

Eintrag eintrag_bewerten(Eintragszeile&& z, std::int64_t jetzt,
                         const std::optional<app::Konfiguration>& anbindungen) {
    Eintrag e;
    static_cast<Eintragskopf&>(e) = std::move(static_cast<Eintragskopf&>(z));
    e.pflege = pflege_bewerten(std::move(z.pflege), e.aktuell, false, jetzt, anbindungen);
    return e;
}

// An entry that needs a new check carries the warning.
void eintrag_schreiben(std::string& aus, const Eintrag& e) {
    Textbau b(aus);
    b.mit("aktuell", e.aktuell)
        .objekt("einordnung", [&](Textbau& o) { einordnung_schreiben(o, e.art, e.zustand); })
        .mit("faden", e.faden)
        .mit("gesperrt", e.gesperrt);
    if (e.pflege.erneut_pruefen) b.mit("hinweis", kErneutPruefen);
    b.mit("id", e.id)
        .mit("offeneKonflikte", e.offen)
        .objekt("pflege", [&](Textbau& o) { pflege_schreiben(o, e.pflege); })
        .mit("schluessel", e.schluessel)
        .mit("thema", e.thema);
    b.fertig();
}

Ergebnis<void> intelligenz_text(store::Verbindung& v, std::int64_t gespraech,
                                const Themenkopf* gelesen, std::string& aus) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto manuell = wissensversionen_laden(v, gespraech);
    if (!manuell) return std::unexpected(manuell.error());
    const auto jetzt = core::jetzt_ms();
    auto zeilen = eintragszeilen_laden(v, gespraech);
    if (!zeilen) return std::unexpected(zeilen.error());
    // The connections are read only for a topic with entries: an empty one reads no file.
    std::optional<app::Konfiguration> anbindungen;
    if (!zeilen->empty()) anbindungen = anbindungen_des_speichers(v);
    std::vector<Eintrag> erinnerungen;
    erinnerungen.reserve(zeilen->size());
    for (auto& z : *zeilen)
        erinnerungen.push_back(eintrag_bewerten(std::move(z), jetzt, anbindungen));
    std::optional<Themenkopf> eigen;
    if (!gelesen) {
        auto k = themenkopf_lesen(v, gespraech);
        if (!k) return std::unexpected(k.error());
        gelesen = &eigen.emplace(std::move(*k));
    }
    auto protokoll = pflegeprotokoll_lesen(v, gespraech);
    if (!protokoll) return std::unexpected(protokoll.error());
    auto hinweis = analysehinweis_lesen(v, gespraech);
    if (!hinweis) return std::unexpected(hinweis.error());
    // An entry takes about 450 bytes of text: one allocation instead of a dozen copies.
    aus.reserve(aus.size() + erinnerungen.size() * 480 + 4096);
    Textbau b(aus);
    b.roh("erinnerungen",
          [&](std::string& t) {
              t += '[';
              for (std::size_t i = 0; i < erinnerungen.size(); ++i) {
                  if (i > 0) t += ',';
                  eintrag_schreiben(t, erinnerungen[i]);
              }
              t += ']';
          })
        .mit("faeden", gelesen->faeden);
    if (*hinweis)
        b.mit("hinweis", **hinweis);
    else
        b.mit("hinweis", nullptr);
    b.mit("manuell", als_array(std::move(*manuell)))
        .mit("pflegeProtokoll", *protokoll)
        .mit("revision", gelesen->revision);
    b.fertig();
    return {};
}

}  // namespace

Ergebnis<void> intelligenz_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                     std::string& aus) {
    return intelligenz_text(v, gespraech, nullptr, aus);
}

Ergebnis<void> intelligenz_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                     const Themenkopf& kopf, std::string& aus) {
    return intelligenz_text(v, gespraech, &kopf, aus);
}

Ergebnis<json> intelligenz_stand(store::Verbindung& v, std::int64_t gespraech) {
    std::string text;
    if (auto r = intelligenz_schreiben(v, gespraech, text); !r) return std::unexpected(r.error());
    return geschriebener_wert(text);
}

}  // namespace kelvo::kontext
