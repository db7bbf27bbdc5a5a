#include "mitarbeiter/kontext/verlauf.hpp"

#include <initializer_list>
#include <string>

#include "mitarbeiter/kontext/entscheidung.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

enum class Spalte { zahl, text };
struct Feld {
    std::string_view name;
    Spalte art;
};

// Every row as an object of the named columns, in the order selected.
template <class... T>
Ergebnis<json> zeilen(store::Verbindung& v, std::string_view sql,
                      std::initializer_list<Feld> felder, const T&... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(werte...);
    auto r = a->alle([&](const store::Zeile& z) -> std::expected<json, store::StoreError> {
        json o = json::object();
        int i = 0;
        for (const auto& f : felder) {
            if (f.art == Spalte::zahl) {
                auto w = z.i64(i);
                if (!w) return std::unexpected(w.error());
                o[f.name] = *w;
            } else {
                auto w = z.text(i);
                if (!w) return std::unexpected(w.error());
                o[f.name] = std::move(*w);
            }
            ++i;
        }
        return o;
    });
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return als_array(std::move(*r));
}

}  // namespace

Ergebnis<json> erinnerung_verlauf(store::Verbindung& v, std::int64_t gespraech,
                                  std::int64_t erinnerung) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto weg = gedaechtnis_entfernt_pruefen(v, "erinnerung", erinnerung);
    if (!weg) return std::unexpected(weg.error());
    if (*weg) return std::unexpected(std::string(kErinnerungBereinigt));
    auto a = v.vorbereiten(
        "SELECT EXISTS(SELECT 1 FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON "
        "g.gespraech=e.gespraech WHERE e.id=? AND g.thema=(SELECT thema FROM gespraech_themen "
        "WHERE gespraech=?))");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(erinnerung, gespraech);
    auto da = a->erste([](const store::Zeile& z) { return z.flag(0); });
    if (!da) return std::unexpected(Mitarbeiterfehler(da.error()));
    if (!*da || !**da) return std::unexpected(std::string(kNichtImThema));

    using enum Spalte;
    auto versionen = zeilen(
        v,
        "SELECT v.id,v.nummer,v.text,v.beleg,v.zitat,v.quelle,v.zeit FROM gedaechtnis_versionen "
        "v JOIN nachrichten n ON n.id=v.beleg JOIN gespraech_themen g ON g.gespraech=n.gespraech "
        "WHERE v.erinnerung=? AND g.thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?) "
        "ORDER BY v.nummer DESC",
        {{"version", zahl},
         {"nummer", zahl},
         {"text", text},
         {"beleg", zahl},
         {"zitat", text},
         {"quelle", text},
         {"zeit", zahl}},
        erinnerung, gespraech);
    if (!versionen) return versionen;
    auto konflikte = zeilen(
        v, "SELECT id,alt,neu,grund,status FROM gedaechtnis_konflikte WHERE erinnerung=? ORDER BY id DESC",
        {{"id", zahl}, {"alt", zahl}, {"neu", zahl}, {"grund", text}, {"status", text}},
        erinnerung);
    if (!konflikte) return konflikte;
    auto einordnungen = zeilen(
        v,
        "SELECT art,zustand,quelle,zeit FROM gedaechtnis_ordnung_verlauf WHERE erinnerung=? ORDER "
        "BY id DESC LIMIT 100",
        {{"art", text}, {"zustand", text}, {"quelle", text}, {"zeit", zahl}}, erinnerung);
    if (!einordnungen) return einordnungen;
    Objektbau b;
    b.mit("einordnungen", std::move(*einordnungen))
        .mit("konflikte", std::move(*konflikte))
        .mit("versionen", std::move(*versionen));
    return b.fertig();
}

}  // namespace kelvo::kontext
