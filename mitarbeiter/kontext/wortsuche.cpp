#include "mitarbeiter/kontext/wortsuche.hpp"

#include <algorithm>
#include <utility>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

constexpr std::size_t kHoechstBegriffe = 16;

std::expected<json, StoreError> abschnitt_lesen(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto gespraech = z.i64(1);
    if (!gespraech) return std::unexpected(gespraech.error());
    auto inhalt = z.text(2);
    if (!inhalt) return std::unexpected(inhalt.error());
    auto zeit = z.i64(3);
    if (!zeit) return std::unexpected(zeit.error());
    auto von = z.i64(4);
    if (!von) return std::unexpected(von.error());
    auto bis = z.i64(5);
    if (!bis) return std::unexpected(bis.error());
    // A stored compaction that is no JSON is shown as null, not as its text.
    auto wert = json::parse(*inhalt, nullptr, false);
    if (wert.is_discarded()) wert = nullptr;
    Objektbau b;
    b.mit("bis", *bis)
        .mit("gespraech", *gespraech)
        .mit("herkunft", std::string(kVerdichtungsherkunft))
        .mit("id", *id)
        .mit("inhalt", std::move(wert))
        .mit("von", *von)
        .mit("zeit", *zeit);
    return b.fertig();
}

std::expected<json, StoreError> auszug_lesen(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto gespraech = z.i64(1);
    if (!gespraech) return std::unexpected(gespraech.error());
    auto rolle = z.text(2);
    if (!rolle) return std::unexpected(rolle.error());
    auto text = z.text(3);
    if (!text) return std::unexpected(text.error());
    auto zeit = z.i64(4);
    if (!zeit) return std::unexpected(zeit.error());
    Objektbau b;
    b.mit("auszug", core::utf8::reparieren(*text))
        .mit("gespraech", *gespraech)
        .mit("nachricht", *id)
        .mit("rolle", std::move(*rolle))
        .mit("zeit", *zeit);
    return b.fertig();
}

constexpr std::string_view kAuszugSql =
    "SELECT n.id,n.gespraech,n.rolle,substr(n.text,1,1800),n.zeit FROM gedaechtnis_suche f JOIN "
    "nachrichten n ON n.id=f.rowid JOIN gespraech_themen g ON g.gespraech=n.gespraech WHERE "
    "gedaechtnis_suche MATCH ? AND g.thema=(SELECT thema FROM gespraech_themen WHERE "
    "gespraech=?) AND n.rolle IN ('nutzer','assistent','briefing','wiedervorlagen','thema') AND "
    "n.id>coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=n.gespraech),0) AND "
    "NOT EXISTS(SELECT 1 FROM gedaechtnis_abschnitte a WHERE a.gespraech=n.gespraech AND "
    "a.gesperrt=1 AND n.id BETWEEN a.von AND a.bis) ORDER BY rank LIMIT 12";

}  // namespace

std::vector<std::string> suchbegriffe(std::string_view frage) {
    std::vector<std::string> begriffe;
    std::string wort;
    std::size_t zeichen = 0;
    // Duplicates count toward the limit: they are removed only at the end.
    const auto abschliessen = [&] {
        if (zeichen >= 3) begriffe.push_back(core::klein(wort));
        wort.clear();
        zeichen = 0;
    };
    for (std::size_t pos = 0; pos < frage.size() && begriffe.size() < kHoechstBegriffe;) {
        const auto anfang = pos;
        if (core::ist_wortzeichen(core::utf8::naechstes(frage, pos))) {
            wort.append(frage.substr(anfang, pos - anfang));
            ++zeichen;
        } else {
            abschliessen();
        }
    }
    if (begriffe.size() < kHoechstBegriffe) abschliessen();
    std::sort(begriffe.begin(), begriffe.end());
    begriffe.erase(std::unique(begriffe.begin(), begriffe.end()), begriffe.end());
    return begriffe;
}

std::string volltextausdruck(const std::vector<std::string>& begriffe) {
    std::string ausdruck;
    for (const auto& b : begriffe) {
        if (!ausdruck.empty()) ausdruck += " OR ";
        ausdruck += '"' + b + "\"*";
    }
    return ausdruck;
}

Ergebnis<json> abschnitte_suchen(store::Verbindung& v, std::int64_t gespraech,
                                 std::string_view frage) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto liste = erinnerungen_des_themas(v, gespraech);
    if (!liste) return std::unexpected(liste.error());
    return abschnitte_suchen(v, gespraech, frage, Themenzeilen(*liste));
}

Ergebnis<json> abschnitte_suchen(store::Verbindung& v, std::int64_t gespraech,
                                 std::string_view frage, const Themenzeilen& zeilen) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto a = v.vorbereiten(
        "SELECT a.id,a.gespraech,a.inhalt,a.zeit,a.von,a.bis FROM gedaechtnis_abschnitte a JOIN "
        "gespraech_themen g ON g.gespraech=a.gespraech WHERE g.thema=(SELECT thema FROM "
        "gespraech_themen WHERE gespraech=?) AND a.gesperrt=0 ORDER BY a.id DESC LIMIT 500");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(gespraech);
    auto abschnitte = a->alle(abschnitt_lesen);
    if (!abschnitte) return std::unexpected(Mitarbeiterfehler(abschnitte.error()));
    const auto begriffe = suchbegriffe(frage);
    std::vector<std::pair<std::size_t, json>> bewertet;
    bewertet.reserve(abschnitte->size());
    for (auto& s : *abschnitte) {
        auto bedarf =
            pruefbedarf_ermitteln(v, gespraech, "abschnitt", s["id"].get<std::int64_t>(), zeilen);
        if (!bedarf) return std::unexpected(bedarf.error());
        s["pruefbedarf"] = std::move(*bedarf);
        const auto text = core::klein(s["inhalt"].dump());
        const auto treffer = std::ranges::count_if(
            begriffe, [&](const std::string& b) { return text.find(b) != std::string::npos; });
        bewertet.emplace_back(static_cast<std::size_t>(treffer), std::move(s));
    }
    // The rows come newest first: a stable sort keeps that order among equal scores.
    std::ranges::stable_sort(bewertet, [](const auto& x, const auto& y) { return x.first > y.first; });
    json ergebnis = json::array();
    for (auto& [_, s] : bewertet) ergebnis.push_back(std::move(s));
    return ergebnis;
}

Ergebnis<json> gedaechtnis_wortsuche(store::Verbindung& v, std::int64_t gespraech,
                                     std::string_view frage) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    const auto begriffe = suchbegriffe(frage);
    if (begriffe.empty()) return std::unexpected(std::string(kKeinSuchbegriff));
    auto a = v.vorbereiten(kAuszugSql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(volltextausdruck(begriffe), gespraech);
    auto originale = a->alle(auszug_lesen);
    if (!originale) return std::unexpected(Mitarbeiterfehler(originale.error()));
    auto thema = gespraech_thema_json(v, gespraech);
    if (!thema) return std::unexpected(thema.error());
    auto abschnitte = abschnitte_suchen(v, gespraech, frage);
    if (!abschnitte) return abschnitte;
    if (abschnitte->size() > 4) abschnitte->erase(abschnitte->begin() + 4, abschnitte->end());
    Objektbau b;
    b.mit("hinweis", std::string(kAuszugHinweis))
        .mit("originale", als_array(std::move(*originale)))
        .mit("thema", std::move(*thema))
        .mit("verdichtungen", std::move(*abschnitte));
    return b.fertig();
}

}  // namespace kelvo::kontext
