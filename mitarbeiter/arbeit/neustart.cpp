/*
 * Recovery after a restart, plus a pass over chat jobs stopped at the work limit.
 * neustart_aufraeumen settles what an earlier run left half done: it first marks broken-off work,
 * then lapses old cards and approvals with a notice, then hands finished results back to their
 * jobs, and only then lets interrupted jobs go on. Both passes change db.gespraech, the selected
 * conversation that messages are written to, and put it back afterwards. The two text functions at
 * the end word the notices.
 */
#include "mitarbeiter/arbeit/neustart.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

// jetzt only stamps the notices, while start is the cutoff for what lapses. A failing step returns
// at once, so the steps after it do not run.
Ergebnis<void> neustart_aufraeumen(MitarbeiterDb& db, std::int64_t jetzt, std::int64_t start) {
    if (auto r = rueckfragen_abbrechen(db); !r) return r;
    if (auto r = internetzusagen_vergessen(db); !r) return r;
    if (auto r = live_zustaende_loeschen(db); !r) return r;
    // The count is kept for the closing notice, because unterbrochene_arbeiten_fortsetzen may put
    // some of these jobs back in the queue before then.
    auto unterbrochen = laufende_arbeiten_unterbrechen(db);
    if (!unterbrochen) return std::unexpected(unterbrochen.error());
    if (auto r = laufende_aktionen_unklar_setzen(db); !r) return r;
    {
        // A yes given before the start was answered with a promise, a card shown before it may
        // still be looked at: without a notice the conversation would end on either. Lapse and
        // notice commit together, or a second crash would lose the notice.
        auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
        if (!t) return kontext::aus_speicher(t.error());
        auto karten = wartende_aktionen_verfallen_lassen(db, start);
        if (!karten) return std::unexpected(karten.error());
        auto verfallen = bestaetigte_aktionen_verfallen_lassen(db, start);
        if (!verfallen) return std::unexpected(verfallen.error());
        const std::int64_t vorher = db.gespraech;
        // Pointers spare a copy of the lists, and the address tells below which text a row needs.
        // Cards go first, so within a conversation their notices stand before those of approvals.
        for (const auto* liste : {&*karten, &*verfallen})
            for (const auto& v : *liste) {
                // Unreadable arguments become JSON null, so the notice still goes out with just
                // the tool's label.
                auto argumente = json_lesen(v.argumente);
                const auto a = argumente ? *argumente : nlohmann::json();
                db.gespraech = v.gespraech;
                auto r =
                    nachricht_einfuegen(db, "assistent",
                                        liste == &*karten ? verfallene_karte_text(v.werkzeug, a)
                                                          : verfallene_freigabe_text(v.werkzeug, a),
                                        jetzt);
                // Put back before the result is looked at, so that a failed insert does not leave
                // another conversation selected.
                db.gespraech = vorher;
                if (!r) return std::unexpected(r.error());
            }
        if (auto r = verfallene_chatarbeiten_beenden(db); !r) return r;
        if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    }
    // With start 100, an approval job queued at 103 keeps waiting and one from 99 lapses.
    if (auto r = wartende_freigabeauftraege_verfallen(db, start); !r) return r;

    auto zeilen = beantwortete_freigabeaktionen(db);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    for (const auto& z : *zeilen) {
        // Stays null when no result was stored or it cannot be read; the status and the warning
        // against repeating still reach the job.
        nlohmann::json ergebnis = nullptr;
        if (z.ergebnis)
            if (auto wert = json_lesen(*z.ergebnis)) ergebnis = std::move(*wert);
        const nlohmann::json rueckgabe{{"status", z.status},
                                       {"ergebnis", ergebnis},
                                       {"hinweis", "Bereits bearbeitet. Nicht wiederholen."}};
        if (auto r = freigabe_ergebnis_zurueckgeben(db, z.id, rueckgabe); !r) return r;
    }
    if (auto r = unterbrochene_arbeiten_fortsetzen(db); !r) return r;
    // One notice however many jobs were interrupted, in the conversation selected on entry.
    if (*unterbrochen > 0)
        if (auto r = nachricht_einfuegen(db, "assistent", kUnterbrochenHinweis, jetzt); !r)
            return std::unexpected(r.error());
    return {};
}

Ergebnis<void> arbeitsgrenze_abbrueche_pausieren(MitarbeiterDb& db, std::int64_t jetzt,
                                                 const Etappenpause& pause) {
    if (!pause) return {};
    const std::int64_t vorher = db.gespraech;
    auto treffer = arbeitsgrenze_abbrueche_laden(db);
    if (!treffer) return std::unexpected(std::move(treffer.error()));
    // Run on the spot, so each early return inside still passes the line that restores the
    // selection.
    const auto ergebnis = [&]() -> Ergebnis<void> {
        for (const auto& t : *treffer) {
            if (auto r = gespraech_vorhanden_pruefen(db, t.gespraech); !r) return r;
            auto inhalt = json_lesen(t.inhalt);
            // An unreadable payload ends the pass; the jobs after it are not handed over.
            if (!inhalt) return std::unexpected(inhalt.error());
            if (auto r = pause(db, t.id, *inhalt, jetzt); !r) return r;
        }
        return {};
    }();
    db.gespraech = vorher;
    return ergebnis;
}

namespace {

std::string bezug_text(const nlohmann::json& argumente) {
    const auto bezug = mailbezug_kurz(argumente);
    return bezug.empty() ? bezug : " (" + bezug + ")";
}

}  // namespace

std::string verfallene_karte_text(std::string_view werkzeug, const nlohmann::json& argumente) {
    return fmt::format(
        "Die Vorschau „{}“{} ist mit dem Neustart verfallen; bitte lass sie mich neu vorbereiten.",
        werkzeug_bezeichnung(werkzeug), bezug_text(argumente));
}

std::string verfallene_freigabe_text(std::string_view werkzeug, const nlohmann::json& argumente) {
    return fmt::format(
        "Die freigegebene Aktion „{}“{} habe ich nicht ausgeführt: Kelvo wurde vorher beendet. "
        "Bitte lass sie mich neu vorbereiten; ich wiederhole Schreibaktionen nicht automatisch.",
        werkzeug_bezeichnung(werkzeug), bezug_text(argumente));
}

}  // namespace kelvo::mitarbeiter
