/*
 * Runs the file-plan tools: apply carries out an approved batch of stored changes, undo takes
 * completed ones back, and the others prepare, show or cancel plans. dateiplanwerkzeug_ausfuehren
 * picks the handler by tool name. Apply and undo both enter through plan_beginnen, which hands
 * over the lock, the plan with its open folder, the approved rows and the cancel generation. Both
 * store a begun status before they touch a file and the outcome afterwards, so a run that is cut
 * off leaves its trace in the store. Apply writes its states for the batch as a group, undo entry
 * by entry, and both stop between entries once the conversation's cancel generation differs from
 * the approved one.
 */
#include "mitarbeiter/dateien/dateiplaene.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mitarbeiter/dateien/dateihilfen.hpp"
#include "mitarbeiter/dateien/dateiplanteile.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "platform/deskriptor.hpp"

namespace kelvo::mitarbeiter {

namespace dateiplan {

namespace {

// What applying and undoing begin with: the lock, the plan's header with its folder and its
// cut-off entries decided, the approved batch with its rows and the cancel reference.
struct Planbeginn {
    // Declared first and so destroyed last: the lock outlives the folder and the rows, and is held
    // for as long as the caller keeps this object.
    Dateiauftragssperre sperre;
    Geladen geladen;
    std::vector<Dateiplaneintrag> abschnitt;
    std::uint64_t generation = 0;
};

// The order matters: the lock comes before the plan is read, and cut-off entries are decided
// before the batch is loaded, so the approval is compared with rows that no longer change under
// it.
Ergebnis<Planbeginn> plan_beginnen(MitarbeiterDb& db, const fs::path& datenordner, const json& a,
                                   std::string_view werkzeug) {
    auto sperre = dateiauftraege_sperren();
    if (!sperre) return std::unexpected(sperre.error());
    // Two argument forms are accepted. If the full step form does not parse, its error is dropped
    // and only the plan id is required; the form found here also selects the approval check below.
    const auto angaben = argumente_lesen<Schrittangaben>(a);
    std::string plan_id;
    if (angaben) {
        plan_id = angaben->planId;
    } else {
        auto wahl = argumente_lesen<Planwahl>(a);
        if (!wahl) return std::unexpected(std::move(wahl.error()));
        plan_id = std::move(wahl->planId);
    }
    auto geladen = kopf_mit_ordner_laden(db, datenordner, plan_id);
    if (!geladen) return std::unexpected(geladen.error());
    if (auto r = abgebrochene_entscheiden(db, *geladen); !r) return std::unexpected(r.error());
    // With step arguments the batch is loaded by its size and compared with the stamp they carry;
    // without them the approval is taken from the raw arguments. Either way the result is the rows
    // plus the cancel generation they were approved under.
    auto freigegeben = [&]() -> Ergebnis<Freigegeben> {
        if (!angaben) return dateiplan_freigabe_pruefen(db, werkzeug, *geladen, a);
        auto abschnitt = abschnitt_laden(db, *geladen, werkzeug, angaben->batchSize);
        if (!abschnitt) return std::unexpected(abschnitt.error());
        return stempel_pruefen(geladen->plan, werkzeug, std::move(*abschnitt), angaben->stempel);
    }();
    if (!freigegeben) return std::unexpected(freigegeben.error());
    return Planbeginn{std::move(*sperre), std::move(*geladen), std::move(freigegeben->abschnitt),
                      freigegeben->generation};
}

// A change that went wrong after the check: unclear once something stands at its destination.
void ausgang_nach_fehler(const Arbeitsordner& a, Change& c, std::string text) {
    // A destination the path rules refuse cannot be looked up and counts as "failed", as does one
    // where nothing stands. Only a name that is present makes the outcome "uncertain".
    const auto p = pfad_im_arbeitsordner(c.destination, false);
    c.status = p && ziel_vorhanden(a, *p) ? "uncertain" : "failed";
    c.error = std::move(text);
}

// The batch as a group with two writes of its state: every entry checked and the ready ones
// "started" together, durable before any file is touched; their new names made (a move renamed,
// its old name gone with it); the changed folders synced; only for a move linked on a file
// system without that rename its old name removed and that folder synced again; then the
// outcomes, durable at once unless all are "completed". A process cut off in between, or a power
// loss before completed outcomes reached the device, leaves "started" entries that their folders
// decide.
Ergebnis<json> apply_file_changes(MitarbeiterDb& db, const fs::path& datenordner, const json& a) {
    auto beginn = plan_beginnen(db, datenordner, a, kAnwenden);
    if (!beginn) return std::unexpected(beginn.error());
    // These are references into `beginn`, which therefore has to live until the function returns;
    // the lock lives there too.
    auto& [plan, ordner] = beginn->geladen;
    auto& abschnitt = beginn->abschnitt;
    const auto generation = beginn->generation;
    // Compared with the generation that came with the approval, not with one read here, so a
    // cancel between the approval and this call stops the batch before its first entry.
    const auto gestoppt = [&] { return abbruchgeneration_lesen(db.gespraech) != generation; };
    bool unterbrochen = false;
    // Indexed by place in the batch, so the answer keeps the batch's order although failed checks
    // and executed steps fill it in different loops. Entries never begun stay empty and are left
    // out of the answer.
    std::vector<std::optional<Bearbeitet>> gemeldet(abschnitt.size());
    struct Bereit {
        std::size_t k;  // its place in the batch
        std::optional<Quelle> quelle;
        std::optional<std::string> inhalt;
    };
    std::vector<Bereit> bereit;
    std::vector<std::size_t> zustand;  // places whose state is to be written
    Zielordner zielordner;
    // The folders the checks find are opened once; the steps act through the same descriptors.
    Batchordner geaendert;
    geaendert.nebenher_starten();
    for (std::size_t k = 0; k < abschnitt.size(); ++k) {
        if (gestoppt()) {
            unterbrochen = true;
            break;
        }
        auto& e = abschnitt[k];
        Change& c = e.change;
        // The source checked once; the step goes on with the file this opened.
        std::optional<Quelle> quelle;
        // Checks the destination first, then the source if there is one. An error here concerns
        // this entry alone and is turned into its status below.
        auto vorab = [&]() -> Ergebnis<void> {
            if (auto z = ziel_im_batch_pruefen(ordner, c.destination, zielordner, geaendert); !z)
                return std::unexpected(z.error());
            if (!c.source) return {};
            auto s = pfad_im_arbeitsordner(*c.source, false);
            if (!s) return std::unexpected(s.error());
            // Shortcut for a move with a stored source identity: a match at the path is enough and
            // the fingerprint is not consulted. Without a match the full check follows, which gets
            // the fingerprint as well.
            if (c.action == "move" && e.quelle)
                if (auto q = quelle_am_ort(ordner, *s, *e.quelle, geaendert)) {
                    quelle.emplace(std::move(*q));
                    return {};
                }
            auto q = quelle_unveraendert_pruefen(ordner, std::move(*s), c.fingerprint, e.quelle,
                                                 c.action == "move");
            if (!q) return std::unexpected(q.error());
            quelle.emplace(std::move(*q));
            return {};
        }();
        // Noted before the result is looked at, so failed and ready entries go into the same first
        // write.
        zustand.push_back(k);
        if (!vorab) {
            c.status = "failed";
            c.error = vorab.error().text;
            gemeldet[k] = bearbeitet_als(e);
            continue;
        }
        // Only a change without a source writes stored content.
        std::optional<std::string> inhalt;
        if (!c.source) {
            auto r = dateiplaninhalt_laden(db.verbindung, plan.id, e.index);
            // Leaving here is still harmless to the plan: the statuses set so far exist only in
            // memory and no file has been touched.
            if (!r) return std::unexpected(r.error());
            inhalt = std::move(*r);
        }
        c.status = "started";
        bereit.push_back({k, std::move(quelle), std::move(inhalt)});
    }
    // No file may be touched unless this write succeeded; otherwise a cut-off run would leave
    // changed files with no "started" row pointing to them.
    if (!zustand.empty())
        if (auto r = eintraege_speichern(db, plan.id, abschnitt, zustand, {.ohne_planzeit = true});
            !r)
            return std::unexpected(r.error());
    // The second write starts its own list: entries that failed their check are already stored and
    // do not change again.
    zustand.clear();

    std::vector<Gemacht> gemacht;
    std::size_t begonnen = 0;
    while (begonnen < bereit.size()) {
        // A stop seen during the checks is seen here again. If it came at place 2 of 5 and places
        // 0 and 1 had passed, both are stored as "started", nothing is executed, and the loop
        // after this one returns them to "pending".
        if (gestoppt()) {
            unterbrochen = true;
            break;
        }
        // Counted as begun before the attempt, so an entry that goes wrong is not put back to
        // "pending" afterwards.
        const auto& b = bereit[begonnen++];
        Change& c = abschnitt[b.k].change;
        // Reported whatever the outcome, so this is recorded before the step can fail.
        gemeldet[b.k] = bearbeitet_als(abschnitt[b.k]);
        zustand.push_back(b.k);
        auto g = neuen_namen_anlegen(ordner, plan.id, b.k, abschnitt[b.k], b.quelle, b.inhalt,
                                     geaendert);
        if (g) {
            gemacht.push_back(std::move(*g));
            continue;
        }
        ausgang_nach_fehler(ordner, c, std::move(g.error().text));
        // A "failed" entry left nothing at its destination and the batch goes on; an unclear one
        // ends it. With five ready entries and the third unclear, `begonnen` is 3 and the last two
        // wait again. Names already made are still synced and confirmed below.
        if (c.status == "uncertain") break;
    }
    // What was never begun waits again: nothing of it was touched.
    for (auto n = begonnen; n < bereit.size(); ++n) {
        abschnitt[bereit[n].k].change.status = "pending";
        zustand.push_back(bereit[n].k);
    }
    // The new names are durable before an old one goes.
    geaendert.sichern();
    // Runs parallel to `gemacht`, not to the batch; `g.k` leads back to the entry. The first error
    // found for an item stays.
    std::vector<std::optional<std::string>> fehler(gemacht.size());
    for (std::size_t n = 0; n < gemacht.size(); ++n) {
        auto& g = gemacht[n];
        if (!g.quell_ordner || g.umbenannt) continue;
        // Cleared for the time being and set again only after the old name is really removed, so
        // the final check asks about the source folder's sync only where that folder was changed.
        const auto weg = std::exchange(g.quell_ordner, std::nullopt);
        // If the new name's folder could not be synced, the old name stays: removing it could
        // leave the file under no durable name.
        if (const auto& f = geaendert.fehler(g.ziel_ordner)) {
            fehler[n] = *f;
            continue;
        }
        const int so = geaendert.fd(*weg);
        const auto alt = eintrag_lesen(so, g.quell_name);
        // The old name is read again just before removal. If it is gone or now belongs to another
        // file than the one linked, it is left alone and the entry becomes unclear.
        if (!alt || !gleiche_datei(*alt, g.traeger)) {
            fehler[n] = std::string(kBeideNamen) + std::string(kQuelleGeaendert);
            continue;
        }
        if (auto weg = platform::name_entfernen(so, g.quell_name); !weg) {
            fehler[n] = "Unklarer Ausgang: Ziel wurde angelegt, Quelle blieb erhalten: " +
                        systemtext(weg.error());
            continue;
        }
        // Marks the folder for the second sync, which makes the removal durable.
        geaendert.geaendert(*weg);
        g.quell_ordner = weg;
    }
    geaendert.sichern();
    geaendert.nebenher_beenden();
    for (std::size_t n = 0; n < gemacht.size(); ++n) {
        const auto& g = gemacht[n];
        Change& c = abschnitt[g.k].change;
        // An error from the removal step takes precedence, then the destination folder's sync,
        // then the source folder's. The destination itself is confirmed only when all of these
        // passed.
        if (!fehler[n]) fehler[n] = geaendert.fehler(g.ziel_ordner);
        if (!fehler[n] && g.quell_ordner) fehler[n] = geaendert.fehler(*g.quell_ordner);
        if (!fehler[n])
            if (auto r = ziel_bestaetigen(ordner, c, g, geaendert); !r)
                fehler[n] = std::move(r.error().text);
        if (fehler[n]) {
            // Its new name was made, wherever the path leads now: never "failed", which says
            // that nothing was done.
            c.status = "uncertain";
            c.error = std::move(*fehler[n]);
        } else {
            c.status = "completed";
            c.completedAt = jetzt();
        }
    }
    // The folders are synced: after a power loss a "completed" entry left "started" is decided
    // from them to "completed" again, so only another outcome needs its write on the device now.
    const bool nachholbar = std::all_of(zustand.begin(), zustand.end(), [&](std::size_t k) {
        // One entry that is unclear, failed or back to "pending" is enough to make the whole write
        // durable at once: two "completed" and one "pending" give false.
        return abschnitt[k].change.status == "completed";
    });
    // If this write fails, the files are already changed while their rows still say "started"; the
    // next plan_beginnen for this plan has such entries decided before it loads a batch.
    if (!zustand.empty())
        if (auto r =
                eintraege_speichern(db, plan.id, abschnitt, zustand, {.nachholbar = nachholbar});
            !r)
            return std::unexpected(r.error());
    // A stop that arrives after the last step is reported too, even if the whole batch was carried
    // out.
    unterbrochen = unterbrochen || gestoppt();
    std::vector<Bearbeitet> bearbeitet;
    for (auto& e : gemeldet)
        if (e) bearbeitet.push_back(std::move(*e));
    return dateiplan_schrittergebnis(db, plan, bearbeitet, unterbrochen);
}

// Needs a change with a source, since `c.source` is dereferenced unchecked; the undo calls it only
// for copies, which have one.
std::string letzte_kopie_text(const Change& c) {
    return "Die Kopie " + c.destination + " bleibt erhalten: Die Quelle " + *c.source +
           " fehlt oder hat einen anderen Inhalt, die Kopie wäre sonst verloren.";
}

// Works through one entry at a time, with a write before and after the file is touched. A failed
// check returns an error and ends the call, but entries handled earlier are already stored with
// their outcome.
Ergebnis<json> dateiaenderungen_zuruecknehmen(MitarbeiterDb& db, const fs::path& datenordner,
                                              const json& a) {
    auto beginn = plan_beginnen(db, datenordner, a, kZuruecknehmen);
    if (!beginn) return std::unexpected(beginn.error());
    auto& [plan, ordner] = beginn->geladen;
    auto& abschnitt = beginn->abschnitt;
    const auto generation = beginn->generation;
    std::vector<Bearbeitet> bearbeitet;
    bool unterbrochen = false;
    for (std::size_t k = 0; k < abschnitt.size(); ++k) {
        if (abbruchgeneration_lesen(db.gespraech) != generation) {
            unterbrochen = true;
            break;
        }
        Change& c = abschnitt[k].change;
        auto p = pfad_im_arbeitsordner(c.destination, false);
        if (!p) return std::unexpected(p.error());
        auto datei = datei_im_ordner_oeffnen(ordner, *p);
        if (!datei) return std::unexpected(datei.error());
        auto f = deskriptor_abdruck(datei->fd());
        if (!f) return std::unexpected(f.error());
        // The destination must still hold exactly the planned content, or undoing would throw away
        // later edits.
        if (!inhalt_gleich(*f, c.fingerprint))
            return kontext::ohne_art("Die Datei " + c.destination +
                                     " wurde nachträglich verändert. Rücknahme würde neuere Arbeit "
                                     "entfernen und wurde gestoppt.");
        if (c.action == "move") {
            if (!c.source) return kontext::ohne_art("Ursprünglicher Dateiname fehlt.");
            // The file goes back to its old name, so that name has to pass the checks for a
            // destination now.
            if (auto s = ziel_pruefen(ordner, *c.source); !s) return std::unexpected(s.error());
        }
        // A copy goes only while its source holds the same content: else it is the last one.
        const bool kopie = c.action != "move" && c.source;
        // A change that wrote stored content has no source and skips this; for it the fingerprint
        // comparison above is what guards the content.
        const auto quelle = kopie ? kopierquelle_pruefen(ordner, c) : std::nullopt;
        auto letzte_kopie = [&] {
            // The copy stays and so does its entry; the rest of the batch goes on.
            c.status = "completed";
            c.error = letzte_kopie_text(c);
            bearbeitet.push_back(bearbeitet_als(abschnitt[k]));
            return eintraege_speichern(db, plan.id, abschnitt, {k});
        };
        if (kopie && !quelle) {
            if (auto r = letzte_kopie(); !r) return std::unexpected(r.error());
            continue;
        }
        // Read through the descriptor that was just fingerprinted, so the undo step can compare
        // what it finds at the path with the very file that was checked.
        const auto gesehen = platform::stand_lesen(datei->fd());
        if (!gesehen) return kontext::ohne_art(systemtext(gesehen.error()));
        c.status = "undo_started";
        if (auto r = eintraege_speichern(db, plan.id, abschnitt, {k}); !r)
            return std::unexpected(r.error());
        // The source is checked a second time because the write in between takes time, and this
        // copy may have become the last one meanwhile.
        if (quelle && !kopierquelle_steht(ordner, *quelle)) {
            if (auto r = letzte_kopie(); !r) return std::unexpected(r.error());
            continue;
        }
        if (auto r = aenderung_zuruecknehmen(ordner, c, *p, *gesehen)) {
            c.status = "undone";
            c.error.reset();
        } else {
            // Past "undo_started" an error never counts as "nothing happened": the entry becomes
            // unclear, is stored and reported, and ends the batch.
            c.status = "uncertain";
            c.error = r.error().text;
        }
        if (auto r = eintraege_speichern(db, plan.id, abschnitt, {k}); !r)
            return std::unexpected(r.error());
        bearbeitet.push_back(bearbeitet_als(abschnitt[k]));
        if (c.status == "uncertain") break;
    }
    unterbrochen = unterbrochen || abbruchgeneration_lesen(db.gespraech) != generation;
    return dateiplan_schrittergebnis(db, plan, bearbeitet, unterbrochen);
}

// Takes the same lock as apply and undo, then marks the entries that are still open as "cancelled"
// in one write. Files are not touched and completed changes are not taken back.
Ergebnis<json> abbrechen(MitarbeiterDb& db, const fs::path& datenordner, const json& a) {
    auto sperre = dateiauftraege_sperren();
    if (!sperre) return std::unexpected(sperre.error());
    auto wahl = argumente_lesen<Planwahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    auto geladen = kopf_mit_ordner_laden(db, datenordner, wahl->planId);
    if (!geladen) return std::unexpected(geladen.error());
    const auto& plan = geladen->plan;
    auto offen = dateiplaneintraege_gewaehlt(db.verbindung, plan.id, Eintragswahl::offen, -1);
    if (!offen) return std::unexpected(offen.error());
    std::vector<std::size_t> abgebrochen;
    for (std::size_t k = 0; k < offen->size(); ++k) {
        (*offen)[k].change.status = "cancelled";
        // These are places within `offen`, the list passed to the write, not the entries'
        // positions in the plan.
        abgebrochen.push_back(k);
    }
    if (auto r = eintraege_speichern(db, plan.id, *offen, abgebrochen); !r)
        return std::unexpected(r.error());
    // Read back from the store after the write, so the answer shows what was recorded, starting at
    // the first entry with a limit of 100.
    return stand_aus_ablage(db, plan, 0, 100);
}

// Reads the same arguments twice, once for the plan and once for the page. The page is read only
// after the plan was loaded, so an unknown plan is reported before a bad offset or limit.
Ergebnis<json> stand_lesen(MitarbeiterDb& db, const fs::path& datenordner, const json& a) {
    auto wahl = argumente_lesen<Planwahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    auto geladen = kopf_laden_und_entscheiden(db, datenordner, wahl->planId);
    if (!geladen) return std::unexpected(geladen.error());
    auto seite = argumente_lesen<Standseite>(a);
    if (!seite) return std::unexpected(std::move(seite.error()));
    return stand_aus_ablage(db, geladen->plan, seite->offset, seite->limit);
}

Ergebnis<json> verlauf(MitarbeiterDb& db, const json& a) {
    auto& v = db.verbindung;
    // Creates the tables before the query, so that a conversation without any file plan yields an
    // empty list rather than a database error.
    if (auto t = datei_tabellen_anlegen(v); !t) return std::unexpected(t.error());
    auto wahl = argumente_lesen<Verlaufswahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    auto zeilen = dateiplantexte_laden(v, db.gespraech, wahl->scopeId,
                                       static_cast<std::int64_t>(wahl->limit));
    if (!zeilen) return std::unexpected(zeilen.error());
    json plaene = json::array();
    for (const auto& text : *zeilen) {
        auto plan = plan_aus_ablage(db, text);
        // One stored plan that cannot be read fails the whole history instead of being skipped
        // silently.
        if (!plan) return std::unexpected(plan.error());
        json kurz = dateiplan_stand(*plan, 0, 100);
        // The history keeps only the summary: the status object is built with its entries and
        // these are dropped again.
        kurz.erase("changes");
        plaene.push_back(std::move(kurz));
    }
    return json{{"hint",
                 "Protokoll der durch Kel vorgenommenen Dateiaktionen; kein vollständiger Verlauf "
                 "fremder Programme. Einzeldateien über files.status lesen."},
                {"plans", std::move(plaene)}};
}

// Has to list the same names as the dispatch in dateiplanwerkzeug_ausfuehren. A name added only
// here is accepted as a plan tool and then answered with the unknown-tool error; one added only
// there is not recognised by dateiplanwerkzeug.
constexpr std::array<std::string_view, 9> kPlanwerkzeuge = {
    "files.preview_changes", "files.preview_archive", "files.preview_export",
    "files.preview_restore", "files.apply_changes",   "files.undo",
    "files.status",          "files.cancel",          "files.history"};

}  // namespace

}  // namespace dateiplan

using namespace dateiplan;

bool dateiplanwerkzeug(std::string_view name) {
    return std::find(kPlanwerkzeuge.begin(), kPlanwerkzeuge.end(), name) != kPlanwerkzeuge.end();
}

bool dateiplan_sichert_vor_dem_ersten_schritt(std::string_view name) {
    // Apply stores "started" before it makes a name, and undo stores "undo_started" before it
    // takes a change back. A new tool belongs here only if it also writes durably before its first
    // file step.
    return name == kAnwenden || name == kZuruecknehmen;
}

// Names are compared exactly, and an unknown one yields an error without touching the database.
// The history alone gets no data folder, since it reads stored plans and opens no working folder.
Ergebnis<json> dateiplanwerkzeug_ausfuehren(MitarbeiterDb& db, const fs::path& datenordner,
                                            std::string_view name, const json& a) {
    if (name == "files.preview_changes") return aenderungen_vorbereiten(db, datenordner, a);
    if (name == "files.preview_archive") return archivierung_vorbereiten(db, datenordner, a);
    if (name == "files.preview_export") return export_vorbereiten(db, datenordner, a);
    if (name == "files.preview_restore") return wiederherstellung_vorbereiten(db, datenordner, a);
    if (name == "files.apply_changes") return apply_file_changes(db, datenordner, a);
    if (name == "files.undo") return dateiaenderungen_zuruecknehmen(db, datenordner, a);
    if (name == "files.status") return stand_lesen(db, datenordner, a);
    if (name == "files.cancel") return abbrechen(db, datenordner, a);
    if (name == "files.history") return verlauf(db, a);
    return kontext::ohne_art("Unbekanntes Dateiwerkzeug.");
}

}  // namespace kelvo::mitarbeiter
