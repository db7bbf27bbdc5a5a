#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mitarbeiter/dateien/dateihilfen.hpp"
#include "mitarbeiter/dateien/dateiplanteile.hpp"
#include "platform/deskriptor.hpp"

namespace kelvo::mitarbeiter {

namespace dateiplan {

// ---- A step cut off with the process
//
// "started" (and "undo_started") is on disk before a file is touched and the outcome after it,
// so an entry still "started" while no batch runs was cut off there. The folder tells what
// happened: a target that is absent was never made (a copy's stage file goes); one holding the
// planned content was made (a move whose old name is still the same file loses that name, as the
// step would have done). Only what the folder cannot tell stays unclear.

namespace {

constexpr std::string_view kNachAbbruch = "Unklarer Ausgang nach einem Abbruch: ";

// Whether the file at `pfad` holds the planned content; none when it cannot be read.
std::optional<bool> haelt_inhalt(const Arbeitsordner& a, const std::string& pfad,
                                 const Fingerprint& geplant) {
    auto datei = datei_im_ordner_oeffnen(a, pfad);
    if (!datei) return std::nullopt;
    auto f = deskriptor_abdruck(datei->fd());
    if (!f) return std::nullopt;
    return inhalt_gleich(*f, geplant);
}

// An undo is "undo_started" once it has found the destination holding the planned content;
// then a move links its old name and drops the new one, anything else drops the file it made.
// The folder tells how far it came: the destination gone is undone (for a move only while the
// old name holds the content); a move under both names drops the new one, as the undo would
// have; a destination still there alone was not touched, and the entry stays completed for the
// next undo, which checks it again. False when the folder could not be read.
bool ruecknahme_entscheiden(const Arbeitsordner& a, Change& c) {
    auto p = pfad_im_arbeitsordner(c.destination, false);
    if (!p) return false;
    auto fertig = [&](std::string_view status, std::optional<std::string> fehler) {
        c.status = std::string(status);
        c.error = std::move(fehler);
        return true;
    };
    std::optional<std::string> quelle;
    if (c.action == "move") {
        if (!c.source)
            return fertig("uncertain",
                          std::string(kNachAbbruch) + "Ursprünglicher Dateiname fehlt.");
        auto s = pfad_im_arbeitsordner(*c.source, false);
        if (!s) return false;
        quelle = std::move(*s);
    }
    auto zo = platform::darunter_oeffnen(a.ordner.fd(), *p, platform::Zugriff::ort);
    if (!zo) {
        if (zo.error() != ENOENT && zo.error() != ENOTDIR) return false;
        if (!quelle) return fertig("undone", std::nullopt);
        if (!ziel_vorhanden(a, *quelle))
            return fertig("uncertain", std::string(kNachAbbruch) +
                                           "Weder die Quelle noch das Ziel ist vorhanden.");
        const auto gleich = haelt_inhalt(a, *quelle, c.fingerprint);
        if (!gleich) return false;
        if (!*gleich)
            return fertig("uncertain", std::string(kNachAbbruch) +
                                           "Die Quelldatei hat einen abweichenden Inhalt.");
        return fertig("undone", std::nullopt);
    }
    if (quelle) {
        auto ziel = datei_im_ordner_oeffnen(a, *p);
        if (!ziel) return false;
        const auto [s_eltern, s_name] = teilen(*quelle);
        const auto [p_eltern, p_name] = teilen(*p);
        auto s_ordner = ordner_oeffnen(a, s_eltern);
        auto p_ordner = ordner_oeffnen(a, p_eltern);
        const auto z = platform::stand_lesen(ziel->fd());
        if (!s_ordner || !p_ordner || !z) return false;
        if (const auto alt = eintrag_lesen(s_ordner->get(), s_name);
            alt && gleiche_datei(*alt, *z)) {
            if (!platform::name_entfernen(p_ordner->get(), p_name) ||
                !platform::sichern(p_ordner->get()))
                return false;
            return fertig("undone", std::nullopt);
        }
    }
    return fertig("completed", std::nullopt);
}

// The outcome of the entry; false when the folder could not be read, and it stays "started".
bool abgebrochen_entscheiden(const Arbeitsordner& a, std::string_view plan_id,
                             Dateiplaneintrag& e) {
    Change& c = e.change;
    if (c.status == "undo_started") return ruecknahme_entscheiden(a, c);
    auto p = pfad_im_arbeitsordner(c.destination, false);
    if (!p) return false;
    const auto [eltern, name] = teilen(*p);
    if (auto o = ordner_oeffnen(a, eltern)) {
        const auto stufe = stufenname(plan_id, e.index);
        if (const auto s = eintrag_lesen(o->get(), stufe); s && S_ISREG(s->st_mode))
            if (!platform::name_entfernen(o->get(), stufe) || !platform::sichern(o->get()))
                return false;
    }
    auto fertig = [&](std::string_view status, std::optional<std::string> fehler) {
        c.status = std::string(status);
        c.error = std::move(fehler);
        if (status == "completed") c.completedAt = jetzt();
        return true;
    };
    std::optional<std::string> quelle;
    if (c.source) {
        auto s = pfad_im_arbeitsordner(*c.source, false);
        if (!s) return false;
        quelle = std::move(*s);
    }
    auto zo = platform::darunter_oeffnen(a.ordner.fd(), *p, platform::Zugriff::ort);
    if (!zo) {
        if (zo.error() != ENOENT && zo.error() != ENOTDIR) return false;
        if (c.action != "move") return fertig("pending", std::nullopt);
        if (quelle && ziel_vorhanden(a, *quelle)) return fertig("pending", std::nullopt);
        return fertig("uncertain",
                      std::string(kNachAbbruch) + "Weder die Quelle noch das Ziel ist vorhanden.");
    }
    auto ziel = datei_im_ordner_oeffnen(a, *p);
    if (!ziel) return false;
    auto f = deskriptor_abdruck(ziel->fd());
    if (!f) return false;
    if (!inhalt_gleich(*f, c.fingerprint))
        return fertig("uncertain",
                      std::string(kNachAbbruch) + "Die Zieldatei hat einen abweichenden Inhalt.");
    if (c.action == "move" && quelle) {
        const auto [s_eltern, s_name] = teilen(*quelle);
        auto s_ordner = ordner_oeffnen(a, s_eltern);
        const auto z = platform::stand_lesen(ziel->fd());
        if (!s_ordner || !z) return false;
        if (const auto alt = eintrag_lesen(s_ordner->get(), s_name); alt && gleiche_datei(*alt, *z))
            if (!platform::name_entfernen(s_ordner->get(), s_name) ||
                !platform::sichern(s_ordner->get()))
                return false;
    }
    return fertig("completed", std::nullopt);
}

}  // namespace

// Decides every cut-off entry of the plan and saves what changed; the caller holds
// `dateiauftrag_sperre`, so no batch of this process is running.
Ergebnis<void> abgebrochene_entscheiden(MitarbeiterDb& db, const Geladen& g) {
    auto eintraege =
        dateiplaneintraege_gewaehlt(db.verbindung, g.plan.id, Eintragswahl::begonnen, -1);
    if (!eintraege) return std::unexpected(eintraege.error());
    if (eintraege->empty()) return {};
    std::vector<std::size_t> entschieden;
    for (std::size_t k = 0; k < eintraege->size(); ++k)
        if (abgebrochen_entscheiden(g.ordner, g.plan.id, (*eintraege)[k])) entschieden.push_back(k);
    if (entschieden.empty()) return {};
    return eintraege_speichern(db, g.plan.id, *eintraege, entschieden);
}

// A plan loaded for reading or an approval: its cut-off entries decided when no batch runs
// just now (a running one holds the lock and its "started" entry is its own).
Ergebnis<Geladen> kopf_laden_und_entscheiden(MitarbeiterDb& db, const fs::path& datenordner,
                                             std::string_view id) {
    auto geladen = kopf_mit_ordner_laden(db, datenordner, id);
    if (!geladen) return geladen;
    auto sperre = dateiauftrag_sperre().versuchen();
    if (!sperre || !*sperre) return geladen;
    if (auto r = abgebrochene_entscheiden(db, *geladen); !r) return std::unexpected(r.error());
    return geladen;
}

}  // namespace dateiplan

using namespace dateiplan;

Ergebnis<void> dateiplaene_nach_neustart_entscheiden(MitarbeiterDb& db,
                                                     const fs::path& datenordner) {
    auto& v = db.verbindung;
    if (auto t = datei_tabellen_anlegen(v); !t) return std::unexpected(t.error());
    auto plaene = abgebrochene_dateiplaene(v);
    if (!plaene) return std::unexpected(plaene.error());
    auto sperre = dateiauftraege_sperren();
    if (!sperre) return std::unexpected(sperre.error());
    const auto gespraech = db.gespraech;
    for (const auto& [id, g] : *plaene) {
        db.gespraech = g;
        // A folder no longer granted or gone leaves its plan as it is.
        if (auto geladen = kopf_mit_ordner_laden(db, datenordner, id))
            (void)abgebrochene_entscheiden(db, *geladen);
    }
    db.gespraech = gespraech;
    return {};
}

}  // namespace kelvo::mitarbeiter
