#include "mitarbeiter/arbeit/neustart.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/aktionen.hpp"

namespace kelvo::mitarbeiter {

namespace {

using store::Zeile;

template <class... T>
Ergebnis<std::int64_t> schreiben(MitarbeiterDb& db, std::string_view sql, const T&... werte) {
    auto r = db.verbindung.ausfuehren(sql, werte...);
    if (!r) return std::unexpected(r.error().text());
    return *r;
}

}  // namespace

Ergebnis<void> neustart_aufraeumen(MitarbeiterDb& db, std::int64_t jetzt) {
    if (auto r = schreiben(db, "UPDATE arbeit SET status='abgebrochen' WHERE status='rueckfrage'");
        !r)
        return std::unexpected(r.error());
    if (auto r = schreiben(db,
                           "UPDATE arbeit SET inhalt=json_remove(inhalt,'$.internetZusage','$."
                           "internetFrage') WHERE json_valid(inhalt) AND "
                           "(json_type(inhalt,'$.internetZusage') IS NOT NULL OR "
                           "json_type(inhalt,'$.internetFrage') IS NOT NULL)");
        !r)
        return std::unexpected(r.error());
    if (auto r = schreiben(db, "DELETE FROM meta WHERE id LIKE 'live:%'"); !r)
        return std::unexpected(r.error());
    auto unterbrochen =
        schreiben(db, "UPDATE arbeit SET status='unterbrochen' WHERE status='laeuft'");
    if (!unterbrochen) return std::unexpected(unterbrochen.error());
    if (auto r =
            schreiben(db, "UPDATE aktionen SET status='ausgang_unbekannt' WHERE status='laeuft'");
        !r)
        return std::unexpected(r.error());
    if (auto r = schreiben(db, "UPDATE aktionen SET status='abgelaufen' WHERE status='freigabe'");
        !r)
        return std::unexpected(r.error());
    {
        // The yes was given and answered with a promise; without this notice
        // the conversation would end on that promise. Lapse and notice commit
        // together, or a second crash would lose the notice.
        auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
        if (!t) return std::unexpected(t.error().text());
        auto verfallen = bestaetigte_aktionen_verfallen_lassen(db);
        if (!verfallen) return std::unexpected(verfallen.error());
        const std::int64_t vorher = db.gespraech;
        for (const auto& v : *verfallen) {
            auto argumente = json_lesen(v.argumente);
            db.gespraech = v.gespraech;
            auto r = nachricht_einfuegen(
                db, "assistent",
                verfallene_freigabe_text(v.werkzeug, argumente ? *argumente : nlohmann::json()),
                jetzt);
            db.gespraech = vorher;
            if (!r) return std::unexpected(r.error());
        }
        if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    }
    if (auto r = schreiben(db,
                           "UPDATE arbeit SET status='abgelaufen' WHERE art='freigabe' AND "
                           "status='wartet'");
        !r)
        return std::unexpected(r.error());

    struct Erledigt {
        std::int64_t id;
        std::string status;
        std::optional<std::string> ergebnis;
    };
    auto a = db.verbindung.vorbereiten(
        "SELECT a.id,a.status,a.ergebnis FROM aktionen a JOIN arbeit b ON b.id=a.arbeit WHERE "
        "b.status='freigabe' AND a.status IN ('erledigt','abgelehnt')");
    if (!a) return std::unexpected(a.error().text());
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<Erledigt, store::StoreError> {
        auto id = z.i64(0);
        auto status = z.text(1);
        auto ergebnis = z.text_opt(2);
        if (!id) return std::unexpected(id.error());
        if (!status) return std::unexpected(status.error());
        if (!ergebnis) return std::unexpected(ergebnis.error());
        return Erledigt{*id, std::move(*status), std::move(*ergebnis)};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    for (const auto& z : *zeilen) {
        nlohmann::json ergebnis = nullptr;
        if (z.ergebnis)
            if (auto wert = json_lesen(*z.ergebnis)) ergebnis = std::move(*wert);
        const nlohmann::json rueckgabe{{"status", z.status},
                                       {"ergebnis", ergebnis},
                                       {"hinweis", "Bereits bearbeitet. Nicht wiederholen."}};
        if (auto r = freigabe_ergebnis_zurueckgeben(db, z.id, rueckgabe); !r) return r;
    }
    if (auto r =
            schreiben(db,
                      "UPDATE arbeit SET status='wartet' WHERE status='unterbrochen' AND "
                      "art!='freigabe' AND NOT EXISTS(SELECT 1 FROM aktionen WHERE "
                      "arbeit=arbeit.id AND status IN ('ausgang_unbekannt','ausgang_pruefen'))");
        !r)
        return std::unexpected(r.error());
    if (*unterbrochen > 0)
        if (auto r = nachricht_einfuegen(db, "assistent", kUnterbrochenHinweis, jetzt); !r)
            return std::unexpected(r.error());
    return {};
}

Ergebnis<void> arbeitsgrenze_abbrueche_pausieren(MitarbeiterDb& db, std::int64_t jetzt,
                                                 const Etappenpause& pause) {
    if (!pause) return {};
    const std::int64_t vorher = db.gespraech;
    struct Treffer {
        std::int64_t id, gespraech;
        std::string inhalt;
    };
    auto a = db.verbindung.vorbereiten(
        "SELECT b.id,b.gespraech,b.inhalt FROM arbeit b JOIN gespraeche g ON g.id=b.gespraech "
        "WHERE "
        "b.status='fehler' AND g.archiviert=0 AND b.art='chat' AND "
        "(json_extract(b.inhalt,'$.failure.message') LIKE 'Arbeitsgrenze erreicht.%' OR "
        "EXISTS(SELECT 1 FROM nachrichten n WHERE n.gespraech=b.gespraech AND n.text LIKE 'Auftrag "
        "'||b.id||': Arbeitsgrenze erreicht.%'))");
    if (!a) return std::unexpected(a.error().text());
    auto treffer = a->alle([](const Zeile& z) -> std::expected<Treffer, store::StoreError> {
        auto id = z.i64(0);
        auto g = z.i64(1);
        auto inhalt = z.text(2);
        if (!id) return std::unexpected(id.error());
        if (!g) return std::unexpected(g.error());
        if (!inhalt) return std::unexpected(inhalt.error());
        return Treffer{*id, *g, std::move(*inhalt)};
    });
    if (!treffer) return std::unexpected(treffer.error().text());
    const auto ergebnis = [&]() -> Ergebnis<void> {
        for (const auto& t : *treffer) {
            if (auto r = gespraech_vorhanden_pruefen(db, t.gespraech); !r) return r;
            auto inhalt = json_lesen(t.inhalt);
            if (!inhalt) return std::unexpected(inhalt.error());
            if (auto r = pause(db, t.id, *inhalt, jetzt); !r) return r;
        }
        return {};
    }();
    db.gespraech = vorher;
    return ergebnis;
}

std::string verfallene_freigabe_text(std::string_view werkzeug, const nlohmann::json& argumente) {
    const auto bezug = mailbezug_kurz(argumente);
    return fmt::format(
        "Die freigegebene Aktion „{}“{} habe ich nicht ausgeführt: Kelvo wurde vorher beendet. "
        "Bitte lass sie mich neu vorbereiten; ich wiederhole Schreibaktionen nicht automatisch.",
        werkzeug_bezeichnung(werkzeug), bezug.empty() ? bezug : " (" + bezug + ")");
}

}  // namespace kelvo::mitarbeiter
