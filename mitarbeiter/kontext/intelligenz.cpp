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

// One entry with its care state at `jetzt` and its order; one that needs a new check carries
// the warning.
std::expected<json, StoreError> eintrag(const Zeile& z, std::int64_t jetzt,
                                        const std::optional<app::Konfiguration>& anbindungen) {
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
    auto stand = pflegestand_aus_zeile(z, kPflegeAb, *aktuell, false, jetzt, anbindungen);
    if (!stand) return std::unexpected(stand.error());
    auto art = z.text_opt(kEinordnungAb);
    if (!art) return std::unexpected(art.error());
    auto zustand = z.text_opt(kEinordnungAb + 1);
    if (!zustand) return std::unexpected(zustand.error());
    json e{{"aktuell", *aktuell},
           {"einordnung", einordnung_als_json(std::move(*art), std::move(*zustand))},
           {"faden", *faden},
           {"gesperrt", *gesperrt},
           {"id", *id},
           {"offeneKonflikte", *offen},
           {"pflege", std::move(stand->json)},
           {"schluessel", std::move(*schluessel)},
           {"thema", std::move(*titel)}};
    if (stand->erneut_pruefen) e["hinweis"] = kErneutPruefen;
    return e;
}

}  // namespace

Ergebnis<json> intelligenz_stand(store::Verbindung& v, std::int64_t gespraech) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto manuell = liste(v, kWissensversionen, gespraech, wissensversion);
    if (!manuell) return manuell;
    const auto jetzt = core::jetzt_ms();
    // The connections are read with the first entry: an empty topic reads no file.
    std::optional<std::optional<app::Konfiguration>> anbindungen;
    auto erinnerungen = liste(v, sql_text(kEintraege), gespraech, [&](const Zeile& z) {
        if (!anbindungen) anbindungen.emplace(anbindungen_des_speichers(v));
        return eintrag(z, jetzt, *anbindungen);
    });
    if (!erinnerungen) return erinnerungen;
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
