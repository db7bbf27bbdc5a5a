#include "mitarbeiter/kontext/intelligenz.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/kontext/pflege.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

template <class F>
Ergebnis<json> liste(store::Verbindung& v, std::string_view sql, std::int64_t gespraech,
                     F zeile) {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech);
    auto werte = a->alle(zeile);
    if (!werte) return std::unexpected(werte.error().text());
    return als_array(std::move(*werte));
}

// The circle's rules, its memories without a conversation and those of the topic.
constexpr std::string_view kWissensversionen =
    "SELECT v.id,v.version,v.art,v.text,v.quelle,v.zeit,v.vorgang FROM wissen_versionen v JOIN "
    "wissen w ON w.id=v.id WHERE w.kreis=(SELECT t.kreis FROM gedaechtnis_themen t JOIN "
    "gespraech_themen g ON g.thema=t.id WHERE g.gespraech=?1) AND (w.art='regel' OR "
    "w.gespraech=0 OR w.gespraech IN (SELECT gespraech FROM gespraech_themen WHERE "
    "thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1))) ORDER BY v.version DESC "
    "LIMIT 200";

// The entries with their care row and order joined: columns 7 to 16 are the care row, 17 and
// 18 the order, so the whole list is one statement.
constexpr int kPflegeAb = 7;
constexpr int kEinordnungAb = 17;
constexpr auto kEintraege = sql_verketten(
    "SELECT e.id,e.schluessel,e.aktuell,e.gesperrt,f.titel,(SELECT count(*) FROM "
    "gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND k.status='offen') AS offen,f.id,",
    kPflegeSpalten, ",", kEinordnungSpalten,
    " FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON g.gespraech=e.gespraech JOIN "
    "gedaechtnis_faeden f ON f.id=e.faden LEFT JOIN gedaechtnis_pflege p ON p.erinnerung=e.id "
    "LEFT JOIN gedaechtnis_ordnung o ON o.erinnerung=e.id WHERE g.thema=(SELECT thema FROM "
    "gespraech_themen WHERE gespraech=?) AND e.aktuell>0 ORDER BY offen DESC,e.id DESC");

std::expected<json, StoreError> wissensversion(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto version = z.i64(1);
    if (!version) return std::unexpected(version.error());
    auto art = z.text(2);
    if (!art) return std::unexpected(art.error());
    auto text = z.text(3);
    if (!text) return std::unexpected(text.error());
    auto quelle = z.text(4);
    if (!quelle) return std::unexpected(quelle.error());
    auto zeit = z.i64(5);
    if (!zeit) return std::unexpected(zeit.error());
    auto vorgang = z.text(6);
    if (!vorgang) return std::unexpected(vorgang.error());
    return json{{"art", std::move(*art)},       {"id", *id},
                {"quelle", std::move(*quelle)}, {"text", std::move(*text)},
                {"version", *version},          {"vorgang", std::move(*vorgang)},
                {"zeit", *zeit}};
}

// One entry with its care state at `jetzt` and its order.
struct Eintrag {
    std::int64_t id = 0;
    std::string schluessel;
    std::int64_t aktuell = 0;
    bool gesperrt = false;
    std::string thema;
    std::int64_t offen = 0;
    std::int64_t faden = 0;
    Pflegebewertung pflege;
    std::optional<std::string> art;
    std::optional<std::string> zustand;
};

std::expected<Eintrag, StoreError> eintrag(const Zeile& z, std::int64_t jetzt,
                                           const std::optional<app::Konfiguration>& anbindungen) {
    Eintrag e;
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    e.id = *id;
    auto schluessel = z.text(1);
    if (!schluessel) return std::unexpected(schluessel.error());
    e.schluessel = std::move(*schluessel);
    auto aktuell = z.i64(2);
    if (!aktuell) return std::unexpected(aktuell.error());
    e.aktuell = *aktuell;
    auto gesperrt = z.flag(3);
    if (!gesperrt) return std::unexpected(gesperrt.error());
    e.gesperrt = *gesperrt;
    auto titel = z.text(4);
    if (!titel) return std::unexpected(titel.error());
    e.thema = std::move(*titel);
    auto offen = z.i64(5);
    if (!offen) return std::unexpected(offen.error());
    e.offen = *offen;
    auto faden = z.i64(6);
    if (!faden) return std::unexpected(faden.error());
    e.faden = *faden;
    auto pflege = pflegezeile_lesen(z, kPflegeAb);
    if (!pflege) return std::unexpected(pflege.error());
    e.pflege = pflege_bewerten(std::move(*pflege), e.aktuell, false, jetzt, anbindungen);
    auto art = z.text_opt(kEinordnungAb);
    if (!art) return std::unexpected(art.error());
    e.art = std::move(*art);
    auto zustand = z.text_opt(kEinordnungAb + 1);
    if (!zustand) return std::unexpected(zustand.error());
    e.zustand = std::move(*zustand);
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

}  // namespace

Ergebnis<void> intelligenz_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                     std::string& aus) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto manuell = liste(v, kWissensversionen, gespraech, wissensversion);
    if (!manuell) return std::unexpected(manuell.error());
    const auto jetzt = core::jetzt_ms();
    // The connections are read with the first entry: an empty topic reads no file.
    std::optional<std::optional<app::Konfiguration>> anbindungen;
    auto a = v.vorbereiten(sql_text(kEintraege));
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech);
    auto erinnerungen = a->alle([&](const Zeile& z) {
        if (!anbindungen) anbindungen.emplace(anbindungen_des_speichers(v));
        return eintrag(z, jetzt, *anbindungen);
    });
    if (!erinnerungen) return std::unexpected(erinnerungen.error().text());
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    auto faeden = faeden_des_themas(v, gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    auto protokoll = pflegeprotokoll_lesen(v, gespraech);
    if (!protokoll) return std::unexpected(protokoll.error());
    auto h = v.vorbereiten("SELECT wert FROM meta WHERE id=?");
    if (!h) return std::unexpected(h.error().text());
    h->binden("analyseHinweis:" + std::to_string(gespraech));
    auto hinweis = h->erste([](const Zeile& z) { return z.text(0); });
    if (!hinweis) return std::unexpected(hinweis.error().text());
    // An entry takes about 1 KB of text: one allocation instead of a dozen copies.
    aus.reserve(aus.size() + erinnerungen->size() * 1024 + 4096);
    Textbau b(aus);
    b.roh("erinnerungen",
          [&](std::string& t) {
              t += '[';
              for (std::size_t i = 0; i < erinnerungen->size(); ++i) {
                  if (i > 0) t += ',';
                  eintrag_schreiben(t, (*erinnerungen)[i]);
              }
              t += ']';
          })
        .mit("faeden", *faeden);
    if (*hinweis)
        b.mit("hinweis", **hinweis);
    else
        b.mit("hinweis", nullptr);
    b.mit("manuell", *manuell).mit("pflegeProtokoll", *protokoll).mit("revision", *revision);
    b.fertig();
    return {};
}

Ergebnis<json> intelligenz_stand(store::Verbindung& v, std::int64_t gespraech) {
    std::string text;
    if (auto r = intelligenz_schreiben(v, gespraech, text); !r) return std::unexpected(r.error());
    return geschriebener_wert(text);
}

}  // namespace kelvo::kontext
