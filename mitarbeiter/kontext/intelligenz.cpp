#include "mitarbeiter/kontext/intelligenz.hpp"

#include <string>
#include <utility>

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

constexpr std::string_view kEintraege =
    "SELECT e.id,e.schluessel,e.aktuell,e.gesperrt,f.titel,(SELECT count(*) FROM "
    "gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND k.status='offen') AS offen,f.id FROM "
    "gedaechtnis_erinnerungen e JOIN gespraech_themen g ON g.gespraech=e.gespraech JOIN "
    "gedaechtnis_faeden f ON f.id=e.faden WHERE g.thema=(SELECT thema FROM gespraech_themen "
    "WHERE gespraech=?) AND e.aktuell>0 ORDER BY offen DESC,e.id DESC";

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

std::expected<json, StoreError> eintrag(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto schluessel = z.text(1);
    if (!schluessel) return std::unexpected(schluessel.error());
    auto aktuell = z.i64(2);
    if (!aktuell) return std::unexpected(aktuell.error());
    auto gesperrt = z.flag(3);
    if (!gesperrt) return std::unexpected(gesperrt.error());
    auto titel = z.text(4);
    if (!titel) return std::unexpected(titel.error());
    auto offen = z.i64(5);
    if (!offen) return std::unexpected(offen.error());
    auto faden = z.i64(6);
    if (!faden) return std::unexpected(faden.error());
    return json{{"aktuell", *aktuell},
                {"faden", *faden},
                {"gesperrt", *gesperrt},
                {"id", *id},
                {"offeneKonflikte", *offen},
                {"schluessel", std::move(*schluessel)},
                {"thema", std::move(*titel)}};
}

}  // namespace

Ergebnis<json> intelligenz_stand(store::Verbindung& v, std::int64_t gespraech) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto manuell = liste(v, kWissensversionen, gespraech, wissensversion);
    if (!manuell) return manuell;
    auto erinnerungen = liste(v, kEintraege, gespraech, eintrag);
    if (!erinnerungen) return erinnerungen;
    if (auto r = erinnerung_pflegestand(v, *erinnerungen); !r) return std::unexpected(r.error());
    if (auto r = einordnung_anfuegen(v, gespraech, *erinnerungen); !r)
        return std::unexpected(r.error());
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    auto faeden = faeden_des_themas(v, gespraech);
    if (!faeden) return faeden;
    auto protokoll = pflegeprotokoll_lesen(v, gespraech);
    if (!protokoll) return protokoll;
    auto a = v.vorbereiten("SELECT wert FROM meta WHERE id=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden("analyseHinweis:" + std::to_string(gespraech));
    auto hinweis = a->erste([](const Zeile& z) { return z.text(0); });
    if (!hinweis) return std::unexpected(hinweis.error().text());
    return json{{"erinnerungen", std::move(*erinnerungen)},
                {"faeden", std::move(*faeden)},
                {"hinweis", *hinweis ? json(std::move(**hinweis)) : json(nullptr)},
                {"manuell", std::move(*manuell)},
                {"pflegeProtokoll", std::move(*protokoll)},
                {"revision", *revision}};
}

}  // namespace kelvo::kontext
