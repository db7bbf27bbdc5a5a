/*
 * Carries out a clean-up that was stored earlier as a preview, either blanking a topic's memory or
 * reducing its whole archive to tombstones. bereinigung_ausfuehren checks the preview, has open
 * editor work closed for a full deletion, and then calls bereinigung_durchfuehren, which checks
 * again inside a write transaction and does the deleting there. The preview row ties the steps
 * together: its mark finds it, its fingerprint shows whether the data is still what was previewed,
 * and its result column records that the run is done. Locks are taken in a fixed order, working
 * copies first, then file jobs, then the database.
 */
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"

#include <array>
#include <utility>
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/sha256.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/aufbewahrung.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/gedaechtnisrahmen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "platform/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Spaltentyp;
using store::Verbindung;
using store::Zeile;

constexpr std::string_view kErinnerungenDesBereichs =
    "(SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich)";

// What a clean-up removes or blanks, in this order; every statement takes the one parameter.
constexpr std::array<std::string_view, 26> kBereinigung{
    "INSERT OR IGNORE INTO gedaechtnis_entfernt SELECT 'erinnerung',id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich",
    "INSERT OR IGNORE INTO gedaechtnis_entfernt SELECT 'faden',id FROM gedaechtnis_faeden WHERE "
    "gespraech IN $bereich",
    "INSERT OR IGNORE INTO gedaechtnis_entfernt SELECT 'abschnitt',id FROM gedaechtnis_abschnitte "
    "WHERE gespraech IN $bereich",
    "INSERT OR IGNORE INTO gedaechtnis_entfernt SELECT 'objekt',id FROM gedaechtnis_objekte WHERE "
    "gespraech IN $bereich",
    "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,zeit) SELECT "
    "server,owner,'knowledge',knowledge,CAST(strftime('%s','now') AS INTEGER)*1000 FROM "
    "kel_server_knowledge WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM kel_server_knowledge WHERE erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "DELETE FROM kel_server_imports WHERE receipt IS NULL AND ?1 IS NOT NULL",
    "DELETE FROM gedaechtnis_bezuege WHERE gespraech IN $bereich",
    "DELETE FROM gedaechtnis_begruendungen WHERE version IN (SELECT id FROM gedaechtnis_versionen "
    "WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich))",
    "DELETE FROM gedaechtnis_vektoren WHERE version IN (SELECT id FROM gedaechtnis_versionen "
    "WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich))",
    "DELETE FROM gedaechtnis_konflikte WHERE erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "DELETE FROM gedaechtnis_pflege WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen "
    "WHERE gespraech IN $bereich)",
    "DELETE FROM gedaechtnis_ordnung WHERE erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen "
    "WHERE gespraech IN $bereich)",
    "DELETE FROM gedaechtnis_ordnung_verlauf WHERE erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "UPDATE gedaechtnis_versionen SET text='',beleg=0,zitat='',quelle='' WHERE erinnerung IN "
    "(SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "UPDATE gedaechtnis_erinnerungen SET schluessel='__bereinigt__:'||id,aktuell=0,gesperrt=1 "
    "WHERE gespraech IN $bereich",
    "DELETE FROM gedaechtnis_zuordnung WHERE faden IN (SELECT id FROM gedaechtnis_faeden WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM gedaechtnis_faden_alias WHERE quelle IN (SELECT id FROM gedaechtnis_faeden WHERE "
    "gespraech IN $bereich)",
    "UPDATE gedaechtnis_faeden SET titel='__bereinigt__:'||id WHERE gespraech IN $bereich",
    "UPDATE gedaechtnis_abschnitte SET inhalt='{}',quelle_hash='',modell='',gesperrt=1 WHERE "
    "gespraech IN $bereich",
    "UPDATE gedaechtnis_objekte SET inhalt='',hash='bereinigt:'||id WHERE gespraech IN $bereich",
    "UPDATE wissen SET art='bereinigt',text='',quelle='' WHERE gespraech IN $bereich AND "
    "art='erinnerung'",
    "DELETE FROM wissen_versionen WHERE id IN (SELECT id FROM wissen WHERE gespraech IN $bereich "
    "AND art='bereinigt')",
    "DELETE FROM gedaechtnis_pflege_protokoll WHERE gespraech IN $bereich",
    "UPDATE arbeit SET inhalt='{\"bereinigt\":true}' WHERE gespraech IN $bereich",
    "UPDATE nachrichten SET text='[Gedächtnisinhalt bereinigt]' WHERE gespraech IN $bereich AND "
    "rolle NOT IN ('nutzer','assistent','freigabe','briefing','wiedervorlagen')",
};

// One stored preview. `ergebnis` is empty while the preview is open and holds the JSON answer once
// it has been carried out; `ablauf` is compared with the caller's `jetzt`, so both need the same
// clock and unit.
struct Vorschauzeile {
    std::int64_t thema = 0;
    std::string abdruck;
    std::int64_t ablauf = 0;
    std::optional<std::string> ergebnis;
    bool vollstaendig = false;
};

Ergebnis<Vorschauzeile> vorschau_lesen(Verbindung& v, std::int64_t g, std::string_view marke) {
    // Both mark and conversation must match, so a mark belonging to another conversation is
    // answered like an unknown one, with kVorschauFehlt.
    auto a = v.vorbereiten(
        "SELECT thema,abdruck,ablauf,ergebnis,vollstaendig FROM gedaechtnis_loeschvorschau "
        "WHERE marke=? AND gespraech=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(marke, g);
    auto z = a->erste([](const Zeile& z) -> std::expected<Vorschauzeile, store::StoreError> {
        auto thema = z.i64(0);
        if (!thema) return std::unexpected(thema.error());
        auto abdruck = z.text(1);
        if (!abdruck) return std::unexpected(abdruck.error());
        auto ablauf = z.i64(2);
        if (!ablauf) return std::unexpected(ablauf.error());
        auto ergebnis = z.text_opt(3);
        if (!ergebnis) return std::unexpected(ergebnis.error());
        auto voll = z.flag(4);
        if (!voll) return std::unexpected(voll.error());
        return Vorschauzeile{*thema, std::move(*abdruck), *ablauf, std::move(*ergebnis), *voll};
    });
    if (!z) return kontext::aus_speicher(z.error());
    if (!*z) return kontext::ohne_art(std::string(kVorschauFehlt));
    return std::move(**z);
}

// An open preview checked again at `jetzt`: not expired, the same topic and fingerprint, no
// protection reason. Answers the check.
Ergebnis<json> vorschau_nachpruefen(Verbindung& v, std::int64_t g, const Vorschauzeile& zeile,
                                    std::int64_t jetzt) {
    // The expiry moment itself still counts as valid: with `ablauf` 1000, a call at 1000 passes
    // and one at 1001 is refused.
    if (jetzt > zeile.ablauf) return kontext::ohne_art(std::string(kVorschauAbgelaufen));
    // Computed afresh in the mode stored with the preview. The check is part of the fingerprint,
    // so using the other mode could make an unchanged topic look outdated.
    auto pruefung = themenarchiv_loeschvorschau_berechnen(v, g, jetzt, zeile.vollstaendig);
    if (!pruefung) return pruefung;
    const auto thema = kontext::ganzzahl_feld(pruefung->value("thema", json::object()), "id");
    if (!thema || *thema != zeile.thema) return kontext::ohne_art(std::string(kVorschauVeraltet));
    auto abdruck = themenarchiv_abdruck(v, g, *pruefung);
    if (!abdruck) return std::unexpected(abdruck.error());
    if (*abdruck != zeile.abdruck) return kontext::ohne_art(std::string(kVorschauVeraltet));
    // Comes after the fingerprint on purpose: operator[] on a mutable object adds a missing key as
    // null, which would change the hashed check. A missing or non-boolean value differs from true
    // and is refused.
    if ((*pruefung)["moeglich"] != true) return kontext::ohne_art(std::string(kArchivGeschuetzt));
    return pruefung;
}

// Calls an optional lock callback. An empty function counts as success with no lock, and a failing
// one passes its error on. The caller has to keep the returned value in a named variable, because
// the lock object lives inside it.
template <class Sperre>
Ergebnis<std::optional<Sperre>> halten(const std::function<Ergebnis<Sperre>()>& sperre) {
    if (!sperre) return std::optional<Sperre>{};
    auto g = sperre();
    if (!g) return std::unexpected(g.error());
    return std::optional<Sperre>{std::move(*g)};
}

// Binds exactly one value, so a statement passed in needs $bereich or ?1 in it; this is why the
// kel_server_imports statement carries its ?1 IS NOT NULL condition.
Ergebnis<void> im_bereich_ausfuehren(Verbindung& v, std::int64_t g, std::string_view sql) {
    auto a = v.vorbereiten(kontext::bereich_einsetzen(sql));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(g);
    if (auto r = a->ausfuehren(); !r) return kontext::aus_speicher(r.error());
    return {};
}

// The conversations, jobs and everything hanging on them, reduced to tombstones in this order:
// the run's deletion row reads the mirrored conversations before they go, and the messages are
// blanked after the clean-up moved every boundary past them, so the index stays as it is.
constexpr std::array<std::string_view, 27> kVollstaendig{
    "DELETE FROM agent_editor_sessions WHERE conversation IN $bereich",
    "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,zeit) SELECT "
    "server,owner,'conversation',conversation,CAST(strftime('%s','now') AS INTEGER)*1000 FROM "
    "kel_server_conversations WHERE gespraech IN $bereich",
    "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,zeit) SELECT "
    "r.server,r.owner,'run',r.job,CAST(strftime('%s','now') AS INTEGER)*1000 FROM kel_server_runs "
    "r WHERE r.gespraech IN $bereich AND r.job IS NOT NULL AND NOT EXISTS(SELECT 1 FROM "
    "kel_server_conversations c WHERE c.gespraech=r.gespraech AND c.server=r.server AND "
    "c.owner=r.owner)",
    "DELETE FROM kel_server_conversations WHERE gespraech IN $bereich",
    "DELETE FROM kel_server_runs WHERE gespraech IN $bereich",
    "DELETE FROM agent_topics WHERE conversation IN $bereich",
    "DELETE FROM agent_card_closures WHERE conversation IN $bereich",
    "DELETE FROM agent_topic_routing WHERE conversation IN $bereich",
    "DELETE FROM agent_card_conversations WHERE conversation IN $bereich OR origin_conversation "
    "IN $bereich",
    "DELETE FROM dokument_quellen WHERE dokument IN (SELECT id FROM arbeitsdokumente WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM ablauf_aktionen WHERE schritt IN (SELECT id FROM mitarbeiter_schritte WHERE "
    "ablauf IN (SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich))",
    "UPDATE arbeitsdokumente SET name='',sha='geloescht:'||id,original=X'',quelle='{}',text='',"
    "struktur='',status='bereinigt',job=NULL,bindung=NULL,hinweis='',geprueft=0,zeit=0 WHERE "
    "gespraech IN $bereich",
    "UPDATE mitarbeiter_schritte SET titel='',status='abgebrochen',arbeit=NULL,ergebnis='',"
    "belege='[]' WHERE ablauf IN (SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech IN "
    "$bereich)",
    "UPDATE mitarbeiter_ablaeufe SET titel='',ziel='',status='abgebrochen',zeit=0 WHERE gespraech "
    "IN $bereich",
    "UPDATE nachrichten SET text='',rolle='geloescht',zeit=0,arbeit=0 WHERE gespraech IN $bereich",
    "UPDATE aktionen SET werkzeug='',argumente='{}',ergebnis=NULL,status='abgelaufen',zeit=0 "
    "WHERE gespraech IN $bereich",
    "UPDATE arbeit SET inhalt='{}',art='geloescht',status='erledigt',zeit=0 WHERE gespraech IN "
    "$bereich",
    "UPDATE wissen SET art='bereinigt',text='',quelle='',zeit=0 WHERE gespraech IN $bereich",
    "DELETE FROM wissen_versionen WHERE id IN (SELECT id FROM wissen WHERE gespraech IN $bereich)",
    "UPDATE gedaechtnis_versionen SET zeit=0 WHERE erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE gespraech IN $bereich)",
    "UPDATE gedaechtnis_abschnitte SET zeit=0 WHERE gespraech IN $bereich",
    "DELETE FROM gedaechtnis_analysen WHERE nachricht IN (SELECT id FROM nachrichten WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM wiedervorlagen_versionen WHERE id IN (SELECT id FROM wiedervorlagen WHERE "
    "gespraech IN $bereich)",
    "DELETE FROM follow_up_conditions WHERE reminder_id IN (SELECT id FROM wiedervorlagen WHERE "
    "gespraech IN $bereich)",
    "UPDATE wiedervorlagen SET titel='',quelle=NULL,faellig_ms=0,zeit=0,nutzerauftrag=0 WHERE "
    "gespraech IN $bereich",
    "DELETE FROM rueckfragen_fragen WHERE gespraech IN $bereich",
    "UPDATE gespraeche SET titel='Gelöschtes Gespräch '||id,zeit=0,archiviert=1 WHERE id IN "
    "$bereich",
};

Ergebnis<void> dateiarbeit_des_bereichs_loeschen(Verbindung& v, std::int64_t g) {
    if (auto r = datei_tabellen_anlegen(v); !r) return std::unexpected(r.error());
    // Payloads and plan changes are found through agent_file_plans, so they go before the plans.
    // With the plans deleted first, these subqueries would find nothing and the dependent rows
    // would stay.
    for (const auto sql :
         {"DELETE FROM agent_file_payloads WHERE plan_id IN (SELECT id FROM agent_file_plans "
          "WHERE conversation IN $bereich)",
          "DELETE FROM agent_file_plan_changes WHERE plan_id IN (SELECT id FROM agent_file_plans "
          "WHERE conversation IN $bereich)",
          "DELETE FROM agent_file_plans WHERE conversation IN $bereich",
          "DELETE FROM agent_file_versions WHERE conversation IN $bereich",
          "DELETE FROM agent_file_scopes WHERE conversation IN $bereich"})
        if (auto r = im_bereich_ausfuehren(v, g, sql); !r) return r;
    return {};
}

}  // namespace

// Does the whole clean-up in one transaction, so a return before commit() leaves it uncommitted.
// `jetzt` serves both as the time for the expiry check and as the time recorded in the boundary
// and the result.
Ergebnis<json> bereinigung_durchfuehren(MitarbeiterDb& db, std::string_view marke,
                                        std::int64_t jetzt, const Archivsperren& sperren) {
    // Taken before the transaction, so waiting for file jobs does not block other database
    // writers. Being declared earlier, it is also destroyed after the transaction object.
    auto dateien = halten(sperren.dateiauftraege);
    if (!dateien) return std::unexpected(dateien.error());
    auto& v = db.verbindung;
    const auto g = db.gespraech;
    // Immediate takes SQLite's write lock at the start, so no other connection can change the data
    // between the check below and the deletes that rely on it.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto zeile = vorschau_lesen(v, g, marke);
    if (!zeile) return std::unexpected(zeile.error());
    // A repeated call gets the stored answer and changes nothing. This has to precede the recheck,
    // which would refuse a finished preview as expired or outdated because the clean-up itself
    // changed the fingerprinted data.
    if (zeile->ergebnis) return json_lesen(*zeile->ergebnis);
    auto pruefung = vorschau_nachpruefen(v, g, *zeile, jetzt);
    if (!pruefung) return pruefung;
    // Points into `pruefung`, which therefore has to stay alive and unchanged until the loop over
    // the conversations and the result are done.
    const auto* gespraeche = core::json::feld(*pruefung, "gespraeche");
    if (!gespraeche || !gespraeche->is_array())
        return kontext::ohne_art(std::string(kGespraechsbezugFehlt));
    // The order in the list matters. Removal marks and server deletion notices are copied from
    // rows before those rows are deleted or blanked, and wissen_versionen is cleared through the
    // art='bereinigt' that the statement before it sets. Blanked keys and titles get the row id
    // appended, such as __bereinigt__:12, so they stay distinct from each other.
    for (const auto sql : kBereinigung)
        if (auto r = im_bereich_ausfuehren(v, g, sql); !r) return std::unexpected(r.error());
    for (const auto& eintrag : *gespraeche) {
        const auto id = json_ganzzahl(eintrag, "id");
        // An entry without an id stops the whole run, since its search index and boundary could
        // not be brought up to date.
        if (!id) return kontext::ohne_art(std::string(kGespraechsbezugFehlt));
        // The FTS5 'delete' command takes the rowid and text to remove from the index. Only
        // messages above the old boundary are sent, as the earlier ones were handled when it was
        // set, so this has to run before the boundary moves. With bis at 40 and messages up to 55,
        // it covers those from 41 to 55.
        if (auto r = v.ausfuehren(
                "INSERT INTO gedaechtnis_suche(gedaechtnis_suche,rowid,text) SELECT "
                "'delete',id,text FROM nachrichten WHERE gespraech=? AND id>coalesce((SELECT bis "
                "FROM gedaechtnis_bereinigt WHERE gespraech=?),0)",
                *id, *id);
            !r)
            return kontext::aus_speicher(r.error());
        // max(id) over no rows still yields one row, holding NULL, so a conversation without
        // messages gets a boundary of 0. In the example above bis becomes 55, and a later clean-up
        // starts at 56.
        if (auto r = v.ausfuehren(
                "INSERT INTO gedaechtnis_bereinigt SELECT ?,coalesce(max(id),0),? FROM nachrichten "
                "WHERE gespraech=? ON CONFLICT(gespraech) DO UPDATE SET "
                "bis=excluded.bis,zeit=excluded.zeit",
                *id, jetzt, *id);
            !r)
            return kontext::aus_speicher(r.error());
        // These meta entries are kept per conversation, with the id appended to the prefix, as in
        // live:12.
        for (std::string_view schluessel :
             {"kontextStand:", "analyseHinweis:", "kompressionHinweis:", "live:"})
            if (auto r = v.ausfuehren("DELETE FROM meta WHERE id=?",
                                      std::string(schluessel) + std::to_string(*id));
                !r)
                return kontext::aus_speicher(r.error());
    }
    // Runs after the loop because the index commands above read the message texts, which the full
    // deletion empties.
    if (zeile->vollstaendig)
        if (auto r = themenarchiv_vollstaendig_loeschen(db, zeile->thema); !r)
            return std::unexpected(r.error());
    // Reported before the revision is read, so that the number in the result is one read after
    // this change.
    if (auto r = kontext::gedaechtnis_geaendert_melden(v, g); !r) return std::unexpected(r.error());
    auto revision = kontext::gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    // Comes from the check made before the deletes, so it describes what was there and not what is
    // left.
    const auto* umfang = core::json::feld(*pruefung, "umfang");
    json ergebnis{{"bereinigt", true},
                  {"revision", *revision},
                  {"thema", zeile->thema},
                  {"umfang", umfang ? *umfang : json(nullptr)},
                  {"vollstaendig", zeile->vollstaendig},
                  {"zeit", jetzt}};
    // Written in the same transaction as the deletes: either both take effect or neither does, and
    // a caller who lost the answer can ask again with the same mark.
    if (auto r = v.ausfuehren("UPDATE gedaechtnis_loeschvorschau SET ergebnis=? WHERE marke=?",
                              core::json::dump(ergebnis), marke);
        !r)
        return kontext::aus_speicher(r.error());
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return ergebnis;
}

Ergebnis<json> bereinigung_ausfuehren(const std::filesystem::path& datenordner,
                                      std::int64_t gespraech, std::string_view marke,
                                      const Archivsperren& sperren) {
    // Held for the whole command: no working copy of a topic document opens meanwhile.
    auto arbeitskopien = halten(sperren.arbeitskopien);
    if (!arbeitskopien) return std::unexpected(arbeitskopien.error());
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) -> Ergebnis<json> {
        // Read once for both checks. A preview that passes the first one cannot expire during the
        // time it takes to close the editors.
        const auto jetzt = core::jetzt_ms();
        // This first check runs before the write transaction and only decides whether editor work
        // may be closed. The deletion does not rely on it and checks again.
        auto bereich = loeschvorschau_vorpruefen(db.verbindung, db.gespraech, marke, jetzt);
        if (!bereich) return std::unexpected(bereich.error());
        // Closed before the transaction and not reopened when it fails: the preview says so.
        if (!bereich->empty()) {
            // The keys have to be read now, because the full deletion removes the
            // agent_editor_sessions rows.
            auto schluessel = editorsitzungen_des_bereichs(db.verbindung, db.gespraech);
            if (!schluessel) return std::unexpected(schluessel.error());
            // Without a callback nothing is closed and the deletion goes on; a callback that fails
            // stops the command before any row is deleted.
            if (sperren.editorarbeit_schliessen)
                if (auto r = sperren.editorarbeit_schliessen(*schluessel, *bereich); !r)
                    return std::unexpected(r.error());
        }
        return bereinigung_durchfuehren(db, marke, jetzt, sperren);
    });
}

Ergebnis<std::vector<std::string>> editorsitzungen_des_bereichs(Verbindung& v, std::int64_t g) {
    auto a = v.vorbereiten(kontext::bereich_einsetzen(
        "SELECT session FROM agent_editor_sessions WHERE conversation IN $bereich ORDER BY "
        "session"));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(g);
    auto schluessel = a->alle([](const Zeile& z) { return z.text(0); });
    if (!schluessel) return kontext::aus_speicher(schluessel.error());
    // The store's result carries a different error type than Ergebnis, so the list is moved out
    // instead of returning the result itself.
    return std::move(*schluessel);
}

Ergebnis<std::vector<std::int64_t>> loeschvorschau_vorpruefen(Verbindung& v, std::int64_t g,
                                                              std::string_view marke,
                                                              std::int64_t jetzt) {
    auto zeile = vorschau_lesen(v, g, marke);
    if (!zeile) return std::unexpected(zeile.error());
    // An empty list tells the caller that no editors need closing. That holds for a finished
    // preview, whose stored answer follows later, and for a memory-only clean-up, which is left to
    // the check inside the transaction.
    if (zeile->ergebnis || !zeile->vollstaendig) return std::vector<std::int64_t>{};
    auto pruefung = vorschau_nachpruefen(v, g, *zeile, jetzt);
    if (!pruefung) return std::unexpected(pruefung.error());
    const auto* gespraeche = core::json::feld(*pruefung, "gespraeche");
    if (!gespraeche || !gespraeche->is_array())
        return kontext::ohne_art(std::string(kGespraechsbezugFehlt));
    std::vector<std::int64_t> ids;
    // Entries without an id are skipped here; bereinigung_durchfuehren refuses the whole run when
    // it meets one.
    for (const auto& eintrag : *gespraeche)
        if (const auto id = json_ganzzahl(eintrag, "id")) ids.push_back(*id);
    return ids;
}

// Opens no transaction of its own and expects to run inside the caller's, after kBereinigung and
// the new boundaries. On an error, the statements already run are left for the caller to roll
// back.
Ergebnis<void> themenarchiv_vollstaendig_loeschen(MitarbeiterDb& db, std::int64_t thema) {
    auto& v = db.verbindung;
    const auto g = db.gespraech;
    if (auto r = dateiarbeit_des_bereichs_loeschen(v, g); !r) return r;
    // Some rows are deleted, while messages, jobs, documents and conversations keep their ids with
    // emptied fields. Later statements still select through those rows: gedaechtnis_analysen, for
    // instance, is cleared through the blanked messages, which would no longer work if they were
    // deleted.
    for (const auto sql : kVollstaendig)
        if (auto r = im_bereich_ausfuehren(v, g, sql); !r) return r;
    auto einstellungen = gespeicherte_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    // ?1 is the conversation that defines the range and ?2 the one the briefing belongs to.
    // Neither statement list touches gespraech_themen, so the lookup still works after the
    // deletion.
    auto a = v.vorbereiten(kontext::bereich_einsetzen(
        "SELECT EXISTS(SELECT 1 FROM gespraech_themen WHERE gespraech=?2 AND gespraech IN "
        "$bereich)"));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(g, einstellungen->briefing.gespraech);
    auto im_bereich = a->erste([](const Zeile& z) { return z.flag(0); });
    if (!im_bereich) return kontext::aus_speicher(im_bereich.error());
    // Only a briefing of a deleted conversation stops; any other stored text stays as it is.
    if (im_bereich->value_or(false)) {
        // Only this flag changes, but the settings are stored as one value, so the whole loaded
        // object is written back.
        einstellungen->briefing.aktiv = false;
        if (auto r = meta_schreiben(db, "einstellungen", core::json::to_json(*einstellungen)); !r)
            return r;
    }
    // The topic row stays under a neutral title. `thema` comes from the preview row, and the
    // recheck has already compared it with the current topic.
    if (auto r = v.ausfuehren("UPDATE gedaechtnis_themen SET titel='Gelöschtes Themenarchiv' "
                              "WHERE id=?",
                              thema);
        !r)
        return kontext::aus_speicher(r.error());
    // Replaces whatever status text was stored before; if this write fails, the whole deletion is
    // reported as failed.
    return meta_schreiben(db, "status", "Bereit");
}

}  // namespace kelvo::mitarbeiter
