#include "mitarbeiter/kontext/entscheidung.hpp"

#include <string>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/lesen.hpp"

namespace kelvo::kontext {

namespace {

template <class... T>
Ergebnis<void> ausfuehren(store::Verbindung& v, std::string_view sql, const T&... werte) {
    if (auto r = v.ausfuehren(sql, werte...); !r) return std::unexpected(r.error().text());
    return {};
}

struct Gewaehlt {
    std::string text;
    std::int64_t beleg = 0;
    std::string zitat;
};

Ergebnis<Gewaehlt> version_lesen(store::Verbindung& v, std::int64_t version,
                                 std::int64_t erinnerung) {
    auto a = v.vorbereiten("SELECT text,beleg,zitat FROM gedaechtnis_versionen WHERE id=? AND "
                           "erinnerung=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(version, erinnerung);
    auto r = a->erste([](const store::Zeile& z) -> std::expected<Gewaehlt, store::StoreError> {
        auto t = z.text(0);
        if (!t) return std::unexpected(t.error());
        auto b = z.i64(1);
        if (!b) return std::unexpected(b.error());
        auto q = z.text(2);
        if (!q) return std::unexpected(q.error());
        return Gewaehlt{std::move(*t), *b, std::move(*q)};
    });
    if (!r) return std::unexpected(r.error().text());
    if (!*r) return std::unexpected(std::string(kKeineZeile));
    return std::move(**r);
}

Ergebnis<void> version_uebernehmen(store::Verbindung& v, std::int64_t gespraech,
                                   const Entscheidung& e) {
    auto gewaehlt = version_lesen(v, e.version, e.erinnerung);
    if (!gewaehlt) return std::unexpected(gewaehlt.error());
    // The evidence must still be readable from the topic; a cleaned one refuses.
    if (auto beleg = gedaechtnis_lesen(v, gespraech, {{"nachricht", gewaehlt->beleg}}); !beleg)
        return std::unexpected(beleg.error());
    auto neu = version_anlegen(v, e.erinnerung, gewaehlt->text, gewaehlt->beleg, gewaehlt->zitat,
                               kNutzerwahl);
    if (!neu) return std::unexpected(neu.error());
    if (auto r = ausfuehren(v,
                            "INSERT INTO gedaechtnis_begruendungen SELECT ?,text FROM "
                            "gedaechtnis_begruendungen WHERE version=?",
                            *neu, e.version);
        !r)
        return r;
    if (auto r = ausfuehren(v, "UPDATE gedaechtnis_erinnerungen SET aktuell=?,gesperrt=0 WHERE id=?",
                            *neu, e.erinnerung);
        !r)
        return r;
    return ausfuehren(v,
                      "UPDATE gedaechtnis_konflikte SET status='geklärt' WHERE erinnerung=? AND "
                      "status='offen'",
                      e.erinnerung);
}

}  // namespace

Ergebnis<void> kel_wissen_zurueckziehen(store::Verbindung& v, std::int64_t erinnerung) {
    if (auto r = ausfuehren(v,
                            "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,"
                            "zeit) SELECT server,owner,'knowledge',knowledge,? FROM "
                            "kel_server_knowledge WHERE erinnerung=?",
                            core::jetzt_ms(), erinnerung);
        !r)
        return r;
    if (auto r = ausfuehren(v, "DELETE FROM kel_server_knowledge WHERE erinnerung=?", erinnerung);
        !r)
        return r;
    return ausfuehren(v, "DELETE FROM kel_server_imports WHERE receipt IS NULL");
}

Ergebnis<void> erinnerung_entscheiden(store::Verbindung& v, std::int64_t gespraech,
                                      const Entscheidung& e) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto weg = gedaechtnis_entfernt_pruefen(v, "erinnerung", e.erinnerung);
    if (!weg) return std::unexpected(weg.error());
    if (*weg) return std::unexpected(std::string(kErinnerungBereinigt));

    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto rev = gedaechtnis_revision_lesen(v);
    if (!rev) return std::unexpected(rev.error());
    if (*rev != e.revision) return std::unexpected(std::string(kEntscheidungVeraltet));
    auto a = v.vorbereiten(
        "SELECT e.aktuell FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON "
        "g.gespraech=e.gespraech WHERE e.id=? AND g.thema=(SELECT thema FROM gespraech_themen "
        "WHERE gespraech=?)");
    if (!a) return std::unexpected(a.error().text());
    a->binden(e.erinnerung, gespraech);
    auto aktuell = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!aktuell) return std::unexpected(aktuell.error().text());
    if (!*aktuell || **aktuell != e.erwartet)
        return std::unexpected(std::string(kErinnerungVeraendert));

    if (e.sperren) {
        if (auto r = ausfuehren(v, "UPDATE gedaechtnis_erinnerungen SET gesperrt=1 WHERE id=?",
                                e.erinnerung);
            !r)
            return r;
        if (auto r = kel_wissen_zurueckziehen(v, e.erinnerung); !r) return r;
    } else if (auto r = version_uebernehmen(v, gespraech, e); !r) {
        return r;
    }
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return r;
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

}  // namespace kelvo::kontext
