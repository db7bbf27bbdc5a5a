/*
 * Runs the SQL for the job table `arbeit` and its actions: status changes, loading, export and the
 * job list. The short functions issue one statement each through the helpers at the top, which
 * turn store errors into results. Functions that bind `db.gespraech` touch the current
 * conversation; statements without it reach jobs of any conversation. The job list is built
 * incrementally: auftragssaetze_lesen takes its own last result, compares row markers and
 * counters, rereads the parts of jobs that may have changed, and clears `eintrag` where a record
 * must be built again. The window `auftragsfenster` lives at namespace level and is shared by
 * these calls.
 */
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

namespace {

using store::Zeile;

// Returns the row count the store reports. Callers read 0 as "no row matched", which is how
// arbeitsfehler_schreiben notices a cancelled job.
template <class... T>
Ergebnis<std::int64_t> schreiben(MitarbeiterDb& db, std::string_view sql, const T&... werte) {
    auto r = db.verbindung.ausfuehren(sql, werte...);
    if (!r) return kontext::aus_speicher(r.error());
    return *r;
}

// For callers that don't need the count: an UPDATE that matches no row is still a success here.
template <class... T>
Ergebnis<void> ausfuehren(MitarbeiterDb& db, std::string_view sql, const T&... werte) {
    if (auto r = schreiben(db, sql, werte...); !r) return std::unexpected(std::move(r.error()));
    return {};
}

// The first column's text of the first row, if any.
template <class... T>
Ergebnis<std::optional<std::string>> erster_text(MitarbeiterDb& db, std::string_view sql,
                                                 const T&... werte) {
    auto a = db.verbindung.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werte...);
    auto text = a->erste([](const Zeile& z) { return z.text(0); });
    if (!text) return kontext::aus_speicher(text.error());
    return std::move(*text);
}

// Gives 0 when the query yields no row, so a caller can't tell a missing row from a stored 0.
template <class... T>
Ergebnis<std::int64_t> zahl(store::Verbindung& v, std::string_view sql, const T&... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werte...);
    auto w = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!w) return kontext::aus_speicher(w.error());
    return w->value_or(0);
}

// One row of id, art, status, inhalt, zeit.
std::expected<nlohmann::json, store::StoreError> arbeit_als_json(const store::Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto art = z.text(1);
    if (!art) return std::unexpected(art.error());
    auto status = z.text(2);
    if (!status) return std::unexpected(status.error());
    // The payload is read as optional, so a row with a NULL `inhalt` can still be exported.
    // Columns are taken by position; the SELECT in exportierte_arbeiten_laden must keep this
    // order.
    auto inhalt = z.text_opt(3);
    if (!inhalt) return std::unexpected(inhalt.error());
    auto zeit = z.i64(4);
    if (!zeit) return std::unexpected(zeit.error());
    return nlohmann::json{{"id", *id},
                          {"kind", std::move(*art)},
                          {"status", std::move(*status)},
                          {"content", json_oder_null(std::move(*inhalt))},
                          {"time", *zeit}};
}

// A job row of id, art, status, inhalt, zeit; without `voll` of id, status, inhalt only, art
// left empty and zeit 0.
std::expected<Auftragszeile, store::StoreError> auftragszeile_lesen(const Zeile& z, bool voll) {
    // Shifts the later columns past `art`: with `voll`, status is column 2 and inhalt column 3;
    // without it they are columns 1 and 2. A SELECT feeding this function must match the flag
    // passed.
    const int versatz = voll ? 1 : 0;
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    std::string art;
    if (voll) {
        auto a = z.text(1);
        if (!a) return std::unexpected(a.error());
        art = std::move(*a);
    }
    auto status = z.text(1 + versatz);
    if (!status) return std::unexpected(status.error());
    auto inhalt = z.text(2 + versatz);
    if (!inhalt) return std::unexpected(inhalt.error());
    std::int64_t zeit = 0;
    if (voll) {
        auto t = z.i64(4);
        if (!t) return std::unexpected(t.error());
        zeit = *t;
    }
    return Auftragszeile{*id, std::move(art), std::move(*status), std::move(*inhalt), zeit};
}

}  // namespace

// Applies to open questions in all conversations, not just the current one.
Ergebnis<void> rueckfragen_abbrechen(MitarbeiterDb& db) {
    return ausfuehren(db, "UPDATE arbeit SET status='abgebrochen' WHERE status='rueckfrage'");
}

// json_valid guards the JSON functions, since malformed text would make SQLite fail the whole
// UPDATE. The json_type tests leave rows without either key unwritten; a key holding JSON null
// yields the text 'null', not SQL NULL, so it is removed too.
Ergebnis<void> internetzusagen_vergessen(MitarbeiterDb& db) {
    return ausfuehren(db,
                      "UPDATE arbeit SET inhalt=json_remove(inhalt,'$.internetZusage','$."
                      "internetFrage') WHERE json_valid(inhalt) AND "
                      "(json_type(inhalt,'$.internetZusage') IS NOT NULL OR "
                      "json_type(inhalt,'$.internetFrage') IS NOT NULL)");
}

Ergebnis<void> live_zustaende_loeschen(MitarbeiterDb& db) {
    return ausfuehren(db, "DELETE FROM meta WHERE id LIKE 'live:%'");
}

// The count tells the caller how many jobs were cut off. They stay in 'unterbrochen' until
// unterbrochene_arbeiten_fortsetzen puts the eligible ones back in the queue.
Ergebnis<std::int64_t> laufende_arbeiten_unterbrechen(MitarbeiterDb& db) {
    return schreiben(db, "UPDATE arbeit SET status='unterbrochen' WHERE status='laeuft'");
}

// Must run before unterbrochene_arbeiten_fortsetzen: that function holds a job back for
// 'ausgang_unbekannt', not for 'laeuft', so in the other order a job with an action cut off midway
// would be queued again.
Ergebnis<void> laufende_aktionen_unklar_setzen(MitarbeiterDb& db) {
    return ausfuehren(db, "UPDATE aktionen SET status='ausgang_unbekannt' WHERE status='laeuft'");
}

// The bound is strict: with start 5000, a waiting approval job from 4999 expires and one from 5000
// stays.
Ergebnis<void> wartende_freigabeauftraege_verfallen(MitarbeiterDb& db, std::int64_t start) {
    return ausfuehren(db,
                      "UPDATE arbeit SET status='abgelaufen' WHERE art='freigabe' AND "
                      "status='wartet' AND zeit<?",
                      start);
}

// Finds actions that already have an answer while their job still stands in 'freigabe'. The result
// has one entry per action, so a job with two answered actions appears through both.
Ergebnis<std::vector<BeantworteteAktion>> beantwortete_freigabeaktionen(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT a.id,a.status,a.ergebnis FROM aktionen a JOIN arbeit b ON b.id=a.arbeit WHERE "
        "b.status='freigabe' AND a.status IN ('erledigt','abgelehnt')");
    if (!a) return kontext::aus_speicher(a.error());
    auto zeilen =
        a->alle([](const Zeile& z) -> std::expected<BeantworteteAktion, store::StoreError> {
            auto id = z.i64(0);
            auto status = z.text(1);
            auto ergebnis = z.text_opt(2);
            if (!id) return std::unexpected(id.error());
            if (!status) return std::unexpected(status.error());
            if (!ergebnis) return std::unexpected(ergebnis.error());
            return BeantworteteAktion{*id, std::move(*status), std::move(*ergebnis)};
        });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// Jobs of kind 'freigabe' stay interrupted, as do jobs with an action whose outcome is unknown or
// being checked, because going on could repeat what that action already did. Inside the subquery
// the bare `arbeit` is the column of `aktionen`, while `arbeit.id` is the outer job's id.
Ergebnis<void> unterbrochene_arbeiten_fortsetzen(MitarbeiterDb& db) {
    return ausfuehren(db,
                      "UPDATE arbeit SET status='wartet' WHERE status='unterbrochen' AND "
                      "art!='freigabe' AND NOT EXISTS(SELECT 1 FROM aktionen WHERE "
                      "arbeit=arbeit.id AND status IN ('ausgang_unbekannt','ausgang_pruefen'))");
}

// Releases every budget job whatever day it was stopped on; budgetarbeit_freigeben is the variant
// that looks at the day.
Ergebnis<void> budgetarbeiten_fortsetzen(MitarbeiterDb& db) {
    return ausfuehren(db, "UPDATE arbeit SET status='wartet' WHERE status='budget'");
}

Ergebnis<void> pausierte_arbeiten_fortsetzen(MitarbeiterDb& db) {
    return ausfuehren(db, "UPDATE arbeit SET status='wartet' WHERE status='pausiert'");
}

// A job counts when its payload carries the limit message or when its conversation holds a message
// with that text. For job 12 the pattern becomes 'Auftrag 12: Arbeitsgrenze erreicht.%'. Archived
// conversations are left out. The patterns depend on the stored German wording, so changing that
// text means changing them too.
Ergebnis<std::vector<Grenzabbruch>> arbeitsgrenze_abbrueche_laden(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT b.id,b.gespraech,b.inhalt FROM arbeit b JOIN gespraeche g ON g.id=b.gespraech "
        "WHERE "
        "b.status='fehler' AND g.archiviert=0 AND b.art='chat' AND "
        "(json_extract(b.inhalt,'$.failure.message') LIKE 'Arbeitsgrenze erreicht.%' OR "
        "EXISTS(SELECT 1 FROM nachrichten n WHERE n.gespraech=b.gespraech AND n.text LIKE 'Auftrag "
        "'||b.id||': Arbeitsgrenze erreicht.%'))");
    if (!a) return kontext::aus_speicher(a.error());
    auto treffer = a->alle([](const Zeile& z) -> std::expected<Grenzabbruch, store::StoreError> {
        auto id = z.i64(0);
        auto g = z.i64(1);
        auto inhalt = z.text(2);
        if (!id) return std::unexpected(id.error());
        if (!g) return std::unexpected(g.error());
        if (!inhalt) return std::unexpected(inhalt.error());
        return Grenzabbruch{*id, *g, std::move(*inhalt)};
    });
    if (!treffer) return kontext::aus_speicher(treffer.error());
    return std::move(*treffer);
}

// A running job wins over waiting ones, and within a status the lowest id wins: with job 3 waiting
// and job 7 running, job 7 is returned. The short column list goes with `voll` false, so `art` is
// empty and `zeit` is 0 in the result.
Ergebnis<std::optional<Auftragszeile>> aktuelle_arbeit_laden(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,status,inhalt FROM arbeit WHERE gespraech=? AND status IN ('laeuft','wartet') "
        "ORDER BY CASE status WHEN 'laeuft' THEN 0 ELSE 1 END,id LIMIT 1");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(db.gespraech);
    auto z = a->erste([](const Zeile& z) { return auftragszeile_lesen(z, false); });
    if (!z) return kontext::aus_speicher(z.error());
    return std::move(*z);
}

// Filter, order and limit are the same as in the window of auftragsfenster_lesen, so both describe
// the same 100 newest jobs. A change to one needs the same change in the other.
Ergebnis<std::vector<Auftragszeile>> auftragszeilen_laden(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,art,status,inhalt,zeit FROM arbeit WHERE gespraech=? AND " +
        std::string(kAuftragBereinigt) + "=0 ORDER BY id DESC LIMIT 100");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(db.gespraech);
    auto zeilen = a->alle([](const Zeile& z) { return auftragszeile_lesen(z, true); });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// The prefix ends in ": " so that job 1 does not match a message about job 12. substr counts
// characters while size() counts bytes; the two agree because the prefix is pure ASCII, 12 of each
// for "Auftrag 12: ".
Ergebnis<std::optional<std::string>> auftragsmeldung_lesen(MitarbeiterDb& db, std::int64_t arbeit) {
    const std::string praefix = "Auftrag " + std::to_string(arbeit) + ": ";
    return erster_text(db,
                       "SELECT text FROM nachrichten WHERE gespraech=? AND " +
                           std::string(kAuftragszeile) +
                           " AND substr(text,1,?)=? ORDER BY id DESC LIMIT 1",
                       db.gespraech, static_cast<std::int64_t>(praefix.size()), praefix);
}

Ergebnis<std::int64_t> erledigte_aktionen_zaehlen(MitarbeiterDb& db, std::int64_t arbeit) {
    return zahl(db.verbindung,
                "SELECT count(*) FROM aktionen WHERE arbeit=? AND gespraech=? AND "
                "status='erledigt'",
                arbeit, db.gespraech);
}

// A job without actions gives false. Actions in a status that isn't listed do not count as
// unsettled.
Ergebnis<bool> arbeit_hat_unsichere_aktionen(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND "
                        "gespraech=? AND status IN ('laeuft','queued','waiting_user',"
                        "'ausgang_pruefen','freigabe','bestaetigt'))",
                        arbeit, db.gespraech);
}

// Looks for one action that is not a validation failure without execution.
// {"ausgefuehrt":false,"failureKind":"validation"} passes, since JSON false extracts as 0; a
// missing key gives NULL, which coalesce turns into 0, and the answer becomes false. CASE keeps
// json_extract away from invalid JSON. A job without any action yields true, so
// arbeit_ohne_aktionen is needed to tell that case apart.
Ergebnis<bool> arbeit_nur_abgewiesene_aktionen(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(
        db.verbindung,
        "SELECT NOT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND gespraech=? AND NOT(CASE "
        "WHEN status='failed' AND json_valid(ergebnis) THEN "
        "coalesce(json_extract(ergebnis,'$.ausgefuehrt')=0 AND "
        "json_extract(ergebnis,'$.failureKind')='validation',0) ELSE 0 END))",
        arbeit, db.gespraech);
}

Ergebnis<bool> arbeit_ohne_aktionen(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(db.verbindung,
                        "SELECT NOT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND gespraech=?)",
                        arbeit, db.gespraech);
}

// Drops the recorded failure and sets the retry counters to 0, adding any that are missing; the
// rest of the payload is kept. A job that is not in 'fehler' is left alone, and the caller gets
// success all the same.
Ergebnis<void> fehlgeschlagene_arbeit_zuruecksetzen(MitarbeiterDb& db, std::int64_t arbeit) {
    return ausfuehren(
        db,
        "UPDATE arbeit SET status='wartet',inhalt=json_set(json_remove(inhalt,'$.failure','$."
        "formatErrorReason'),'$.formatversuche',0,'$.netzversuche',0,'$.mailPreparationErrors',"
        "0,'$.validationCorrections',0,'$.bereitMs',0) WHERE id=? AND gespraech=? AND "
        "status='fehler'",
        arbeit, db.gespraech);
}

// Cancellation wins over a late error: a cancelled job keeps its status and payload. False means
// nothing was written, because the job was cancelled, is gone or belongs to another conversation.
Ergebnis<bool> arbeitsfehler_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                       std::string_view inhalt) {
    auto r = schreiben(db,
                       "UPDATE arbeit SET inhalt=?,status='fehler' WHERE id=? AND gespraech=? AND "
                       "status!='abgebrochen'",
                       inhalt, arbeit, db.gespraech);
    if (!r) return std::unexpected(std::move(r.error()));
    return *r != 0;
}

// Works without the current conversation, so it reaches a job wherever it belongs. Unlike
// arbeitsfehler_schreiben it does not report whether a row was written.
Ergebnis<void> verwaisten_fehler_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                           std::string_view inhalt) {
    return ausfuehren(
        db, "UPDATE arbeit SET inhalt=?,status='fehler' WHERE id=? AND status!='abgebrochen'",
        inhalt, arbeit);
}

Ergebnis<std::optional<std::string>> arbeitsinhalt_lesen(MitarbeiterDb& db, std::int64_t arbeit) {
    return erster_text(db, "SELECT inhalt FROM arbeit WHERE id=?", arbeit);
}

// Selects chat jobs that failed because the memory changed and whose actions, at least one, are
// all 'erledigt'. The two messages are compared in full, so they must match the stored failure
// text exactly. `memoryFailureRecovered` excludes jobs that were already given their second run.
Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> gedaechtnisfehler_laden(
    MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,inhalt FROM arbeit a WHERE art='chat' AND status='fehler' AND "
        // A job whose payload is no JSON must not stop the pass (and the export).
        "json_valid(inhalt) AND coalesce(json_extract(inhalt,'$.memoryFailureRecovered'),0)=0 AND "
        "json_extract(inhalt,'$.failure.message') IN ('Das Gedächtnis wurde seit Beginn dieses "
        "Auftrags geändert. Bitte den Auftrag neu stellen.','Das Gedächtnis wurde während der "
        "Antwort geändert. Bitte den Auftrag neu stellen; die alte Antwort wurde verworfen.') AND "
        "EXISTS(SELECT 1 FROM aktionen x WHERE x.arbeit=a.id AND x.status='erledigt') AND NOT "
        "EXISTS(SELECT 1 FROM aktionen x WHERE x.arbeit=a.id AND x.status!='erledigt')");
    if (!a) return kontext::aus_speicher(a.error());
    auto zeilen = a->alle(id_und_text);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// Status is tested again at the write, so a job that left 'fehler' after it was loaded keeps its
// newer state.
Ergebnis<void> fehlerarbeit_erneut_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                             std::string_view inhalt) {
    return ausfuehren(db,
                      "UPDATE arbeit SET status='wartet',inhalt=? WHERE id=? AND status='fehler'",
                      inhalt, arbeit);
}

// Takes the conversation as a parameter instead of `db.gespraech`, and has no row limit, so older
// jobs beyond the list's 100 are included.
Ergebnis<std::vector<nlohmann::json>> exportierte_arbeiten_laden(MitarbeiterDb& db,
                                                                 std::int64_t gespraech) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,art,status,inhalt,zeit FROM arbeit WHERE gespraech=? AND art!='geloescht' "
        "ORDER BY id");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    auto jobs = a->alle(&arbeit_als_json);
    if (!jobs) return kontext::aus_speicher(jobs.error());
    return std::move(*jobs);
}

// Names neither status nor conversation, so the new row gets the table's defaults for both.
Ergebnis<void> ereignisarbeit_einreihen(MitarbeiterDb& db, std::string_view inhalt,
                                        std::int64_t jetzt) {
    return ausfuehren(db, "INSERT INTO arbeit(art,inhalt,zeit) VALUES ('ereignis',?,?)", inhalt,
                      jetzt);
}

// Running jobs are included. Whoever is still working on one notices at the next
// laufenden_inhalt_setzen, which then matches no row. Finished, failed and interrupted jobs keep
// their status.
Ergebnis<void> gespraech_arbeit_stoppen(MitarbeiterDb& db) {
    return ausfuehren(db,
                      "UPDATE arbeit SET status='abgebrochen' WHERE gespraech=? AND status IN "
                      "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget',"
                      "'pausiert','pending_actions')",
                      db.gespraech);
}

// Spares chat jobs and background jobs that are already running.
Ergebnis<void> hintergrundarbeit_abbrechen(MitarbeiterDb& db) {
    return ausfuehren(db,
                      "UPDATE arbeit SET status='abgebrochen' WHERE status IN "
                      "('wartet','budget','pausiert') AND art IN ('ereignis','impuls','briefing')");
}

// Releases jobs stopped on an earlier budget day: with budgettag 20000, a job marked 19999 waits
// again and one marked 20000 stays. A missing `budgetTag` counts as 0 and so as an earlier day.
Ergebnis<void> budgetarbeit_freigeben(MitarbeiterDb& db, std::int64_t budgettag) {
    return ausfuehren(db,
                      "UPDATE arbeit SET status='wartet' WHERE status='budget' AND "
                      "json_valid(inhalt) AND coalesce(json_extract(inhalt,'$.budgetTag'),0)<?",
                      budgettag);
}

// The status test makes this a check as well as a write: 0 means the job no longer runs in this
// conversation and its payload was left untouched.
Ergebnis<std::int64_t> laufenden_inhalt_setzen(MitarbeiterDb& db, std::int64_t arbeit,
                                               std::string_view inhalt) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET inhalt=? WHERE id=? AND gespraech=? AND status='laeuft'", inhalt, arbeit,
        db.gespraech);
    if (!r) return kontext::aus_speicher(r.error());
    return *r;
}

// With several open questions the newest job is returned. Rows whose payload is no JSON are passed
// over, so an older readable one can be chosen instead.
Ergebnis<std::optional<std::pair<std::int64_t, std::string>>> fragende_chatarbeit(
    MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,inhalt FROM arbeit WHERE gespraech=? AND art='chat' AND status='rueckfrage' "
        "AND json_valid(inhalt) ORDER BY id DESC LIMIT 1");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(db.gespraech);
    auto zeile = a->erste(id_und_text);
    if (!zeile) return kontext::aus_speicher(zeile.error());
    return std::move(*zeile);
}

// Gives each job one automatic second run: the flag set here makes gedaechtnisfehler_laden skip
// the job if it fails the same way again. The first error ends the loop.
Ergebnis<void> gedaechtnisfehler_aufheben(MitarbeiterDb& db) {
    auto zeilen = gedaechtnisfehler_laden(db);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    for (const auto& [id, text] : *zeilen) {
        // The query matched `$.failure.message`, so the payload is an object and can be written by
        // key.
        auto inhalt = core::json::parse(text);
        if (!inhalt) return kontext::ohne_art(inhalt.error().text());
        (*inhalt)["memoryFailureRecovered"] = true;
        (*inhalt)["bereitMs"] = 0;
        // Erasing a key that is absent does nothing, so payloads holding just some of these are
        // fine.
        for (auto k : {"failure", "gedaechtnisRevision", "ausstehend", "erinnerungsTreffer",
                       "impulsErinnerungen"})
            inhalt->erase(k);
        if (auto r = fehlerarbeit_erneut_einreihen(db, id, json_kompakt(*inhalt)); !r) return r;
    }
    return {};
}

namespace {

// The listed jobs with their own rows' markers.
Markenfenster auftragsfenster;

// Reads id and row marker of the newest 100 jobs. The LEFT JOIN keeps jobs that have no marker;
// their key stays null, which means a change to them can't be detected. `dabei` points at column 2
// of `nachlesen`, the test whether a reread job still belongs in the list; it has to repeat the
// filter of `ganz`. The literal table number 1 in both queries goes with `art`.
Ergebnis<Markenfenster::Zeilen> auftragsfenster_lesen(MitarbeiterDb& db) {
    const auto zeile = [](const Zeile& z) {
        Markenfenster::Zeile m{*z.i64(0), nullptr, 0};
        if (z.typ(1) == store::Spaltentyp::Ganzzahl) {
            std::string s = "j";
            schluessel_spalte(s, z, 1);
            m.schluessel = std::make_shared<const std::string>(std::move(s));
        }
        return m;
    };
    const Markenfenster::Leser leser{
        .limit = 100,
        .art = Zeilenstandtabelle::arbeit,
        .bezugsart = std::nullopt,
        .ganz = "SELECT a.id,z.stand FROM (SELECT id FROM arbeit WHERE gespraech=?1 AND " +
                std::string(kAuftragBereinigt) +
                "=0 ORDER BY id DESC LIMIT ?2) a LEFT JOIN zeilenstaende z ON z.tabelle=1 AND "
                "z.id=a.id ORDER BY a.id DESC",
        .nachlesen = "SELECT a.id,z.stand,a.gespraech=?2 AND " + std::string(kAuftragBereinigt) +
                     "=0 FROM arbeit a LEFT JOIN zeilenstaende z ON z.tabelle=1 AND z.id=a.id "
                     "WHERE a.id IN (SELECT value FROM json_each(?1))",
        .zeile = zeile,
        .dabei = 2};
    return auftragsfenster.lesen(db, leser);
}

// The parts of `jobs` (sorted), in their order.
Ergebnis<std::vector<Aktionsteil>> aktionsteile_lesen(MitarbeiterDb& db,
                                                      const std::vector<std::int64_t>& jobs) {
    // Parts stand at the same index as their job, so `jobs` must be sorted for the search below. A
    // job without actions keeps an empty part.
    std::vector<Aktionsteil> teile(jobs.size());
    if (jobs.empty()) return teile;
    auto a = db.verbindung.vorbereiten(
        "SELECT a.arbeit,a.id,z.stand FROM aktionen a LEFT JOIN zeilenstaende z ON z.tabelle=2 "
        "AND z.id=a.id WHERE a.gespraech=?2 AND a.arbeit IN (SELECT value FROM json_each(?1)) "
        "ORDER BY a.arbeit,a.id");
    if (!a) return kontext::aus_speicher(a.error());
    // The ids travel as one JSON array, such as [3,7], so the statement text is the same for any
    // number of jobs.
    a->binden(nlohmann::json(jobs).dump(), db.gespraech);
    for (;;) {
        auto s = a->schritt();
        if (!s) return kontext::aus_speicher(s.error());
        if (!*s) break;
        const Zeile z = a->zeile();
        if (z.typ(0) != store::Spaltentyp::Ganzzahl) continue;
        const auto stelle = std::ranges::lower_bound(jobs, *z.i64(0));
        if (stelle == jobs.end() || *stelle != *z.i64(0)) continue;
        auto& teil = teile[static_cast<std::size_t>(stelle - jobs.begin())];
        // Ids are collected even after the part lost its marker, because auftragssaetze_lesen
        // needs every action for its action-to-job pairs.
        teil.aktionen.push_back(*z.i64(1));
        if (!teil.markiert) continue;
        teil.bytes += 'a';
        schluessel_spalte(teil.bytes, z, 1);
        // One action without a marker makes the whole part unmarked, or a change to that action
        // would go unnoticed. With actions 5, 6 and 7 where 6 has none, `aktionen` holds all three
        // but `bytes` ends up empty.
        if (z.typ(2) != store::Spaltentyp::Ganzzahl) {
            teil.markiert = false;
            teil.bytes.clear();
            continue;
        }
        schluessel_spalte(teil.bytes, z, 2);
    }
    return teile;
}

// The newest message of each listed job that starts with "Auftrag n: " (the list's own failure
// text), by the job's place in `saetze`.
Ergebnis<void> meldungen_lesen(MitarbeiterDb& db, std::vector<Auftragssatz>& saetze) {
    auto n = db.verbindung.vorbereiten("SELECT text FROM nachrichten WHERE gespraech=? AND " +
                                       std::string(kAuftragszeile) + " ORDER BY id DESC");
    if (!n) return kontext::aus_speicher(n.error());
    n->binden(db.gespraech);
    std::unordered_set<std::string> gesehen;
    // Most conversations have no such message: the jobs' places by number only when one comes.
    std::unordered_map<std::string, std::size_t> stelle;
    for (;;) {
        auto s = n->schritt();
        if (!s) return kontext::aus_speicher(s.error());
        if (!*s) break;
        if (stelle.empty())
            for (std::size_t i = 0; i < saetze.size(); ++i)
                stelle.emplace(std::to_string(saetze[i].id), i);
        const auto text = n->zeile().roh(0);
        // 8 is the length of "Auftrag ". In "Auftrag 12: Fehler" the search finds ": " at 10, and
        // the two characters from 8 give "12".
        const auto ende = text.find(": ", 8);
        if (ende == std::string_view::npos) continue;
        std::string nummer(text.substr(8, ende - 8));
        // Rows come newest first, so the first text seen for a number is the one that counts and
        // older ones are skipped.
        if (!gesehen.insert(nummer).second) continue;
        if (const auto q = stelle.find(nummer); q != stelle.end())
            saetze[q->second].meldung.emplace(text);
    }
    return {};
}

// The jobs (sorted) whose parts may have changed since `alt` was read: those the actions written
// since belong to now and belonged to then. None when that cannot be told.
Ergebnis<std::optional<std::vector<std::int64_t>>> betroffene_auftraege(
    MitarbeiterDb& db, const Auftragssaetze& alt, const std::optional<Zaehlerstand>& zaehler) {
    std::optional<std::vector<std::int64_t>> betroffen;
    // An empty optional makes the caller reread every job's parts. A stored counter of 0 means the
    // last read had no counters to compare with.
    if (!zaehler || alt.aktionszaehler == 0) return betroffen;
    const auto jetzt = (*zaehler)[static_cast<std::size_t>(Zeilenstandtabelle::aktionen) - 1];
    auto bewegt = bewegte_aktionen_lesen(db, alt.aktionszaehler, jetzt);
    if (!bewegt) return std::unexpected(bewegt.error());
    if (!*bewegt) return betroffen;
    betroffen.emplace((*bewegt)->auftraege);
    // An action that moved to another job affects both. If the old pairs hold (5,12) and action 5
    // now belongs to job 14, 14 comes from `auftraege` and 12 from this lookup. INT64_MIN makes
    // the search land on the first pair of that action.
    for (const auto a : (*bewegt)->aktionen) {
        const auto p = std::ranges::lower_bound(alt.aktion_job, std::pair{a, INT64_MIN});
        if (p != alt.aktion_job.end() && p->first == a) betroffen->push_back(p->second);
    }
    // auftragssaetze_lesen searches this list by bisection; duplicates do no harm there.
    std::ranges::sort(*betroffen);
    return betroffen;
}

}  // namespace

// `alt` should be the result of the previous call, or empty at first: its records must be newest
// first and its pairs sorted, as this function leaves them. Records are moved out of it, so it is
// taken by value.
Ergebnis<Auftragssaetze> auftragssaetze_lesen(MitarbeiterDb& db, Auftragssaetze alt) {
    auto fenster = auftragsfenster_lesen(db);
    if (!fenster) return std::unexpected(fenster.error());
    const auto& zeilen = **fenster;
    Auftragssaetze jetzt;
    if (zeilen.empty()) return jetzt;
    // The counter is read before the parts and stored in the result. An action written in between
    // then lies above the stored value and is looked at again next time, instead of being missed.
    auto zaehler = zaehler_lesen(db.verbindung);
    if (!zaehler) return std::unexpected(zaehler.error());
    auto betroffen = betroffene_auftraege(db, alt, *zaehler);
    if (!betroffen) return std::unexpected(betroffen.error());
    // Each listed job's last record, found in the old list's order (both newest first).
    std::vector<Auftragssatz*> vorige(zeilen.size(), nullptr);
    std::vector<std::int64_t> lesen;  // the jobs whose parts are read
    {
        // `abstand` remembers how far old and new positions differ, so the search runs only when
        // the shift changes. With new ids 9,8,7 and old ids 8,7,6, 9 is not found, 8 is found by
        // search and sets the shift to -1, and 7 then matches directly.
        std::ptrdiff_t abstand = 0;
        const auto n = static_cast<std::ptrdiff_t>(alt.saetze.size());
        for (std::size_t i = 0; i < zeilen.size(); ++i) {
            const auto id = zeilen[i].id;
            auto j = static_cast<std::ptrdiff_t>(i) + abstand;
            if (j < 0 || j >= n || alt.saetze[static_cast<std::size_t>(j)].id != id) {
                // The old records descend by id, hence the search with `greater`.
                const auto p = std::ranges::lower_bound(alt.saetze, id, std::ranges::greater{},
                                                        &Auftragssatz::id);
                j = p != alt.saetze.end() && p->id == id ? p - alt.saetze.begin() : -1;
                if (j >= 0) abstand = j - static_cast<std::ptrdiff_t>(i);
            }
            auto* v = j >= 0 ? &alt.saetze[static_cast<std::size_t>(j)] : nullptr;
            vorige[i] = v;
            // Parts are reread when the affected jobs are unknown, when the job is new to the list
            // or has no part yet, or when one of its actions was written.
            if (!*betroffen || !v || !v->teil || std::ranges::binary_search(**betroffen, id))
                lesen.push_back(id);
        }
    }
    // aktionsteile_lesen and the searches below need the ids ascending, while the list delivered
    // them newest first.
    std::ranges::sort(lesen);
    lesen.erase(std::ranges::unique(lesen).begin(), lesen.end());
    auto gelesen = aktionsteile_lesen(db, lesen);
    if (!gelesen) return std::unexpected(gelesen.error());
    // Storing 0 when there are no counters makes the next call reread all parts.
    jetzt.aktionszaehler =
        *zaehler ? (**zaehler)[static_cast<std::size_t>(Zeilenstandtabelle::aktionen) - 1] : 0;
    // Each listed action's job: the kept parts' pairs and the read ones'.
    std::vector<std::int64_t> gelistet;  // the listed jobs, sorted
    gelistet.reserve(zeilen.size());
    for (auto z = zeilen.rbegin(); z != zeilen.rend(); ++z) gelistet.push_back(z->id);
    std::ranges::sort(gelistet);
    jetzt.aktion_job.reserve(alt.aktion_job.size() + 4);
    // Pairs of jobs that left the list are dropped, and those of reread jobs are replaced by what
    // was just read, so no stale pair survives.
    for (const auto& p : alt.aktion_job)
        if (std::ranges::binary_search(gelistet, p.second) &&
            !std::ranges::binary_search(lesen, p.second))
            jetzt.aktion_job.push_back(p);
    for (std::size_t k = 0; k < lesen.size(); ++k)
        for (const auto a : (*gelesen)[k].aktionen) jetzt.aktion_job.emplace_back(a, lesen[k]);
    // betroffene_auftraege looks up actions by bisection in the next call, which needs this order.
    std::ranges::sort(jetzt.aktion_job);
    // The records, the last ones moved over where their job stayed in the list.
    std::vector<std::optional<std::string>> vorher(zeilen.size());
    jetzt.saetze.reserve(zeilen.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const auto& z = zeilen[i];
        auto& s = jetzt.saetze.emplace_back();
        bool bleibt = vorige[i] != nullptr;
        // The old message is set aside for the comparison at the end and cleared in the record;
        // otherwise a message that no longer exists would remain, as meldungen_lesen writes only
        // where it finds one.
        if (bleibt) {
            s = std::move(*vorige[i]);
            vorher[i] = std::move(s.meldung);
            s.meldung.reset();
        }
        s.id = z.id;
        // Equal pointers settle it without comparing text. Different pointers may still hold the
        // same key, which keeps the entry; a key missing on one side does not.
        if (s.zeile != z.schluessel) {
            bleibt = bleibt && s.zeile && z.schluessel && *s.zeile == *z.schluessel;
            s.zeile = z.schluessel;
        }
        if (const auto g = std::ranges::lower_bound(lesen, z.id); g != lesen.end() && *g == z.id) {
            auto& teil = (*gelesen)[static_cast<std::size_t>(g - lesen.begin())];
            // A job may be reread without having changed: with the same bytes the built entry is
            // kept, though the fresh part replaces the old one.
            bleibt = bleibt && s.teil && s.teil->bytes == teil.bytes;
            s.teil = std::make_shared<const Aktionsteil>(std::move(teil));
        }
        if (!bleibt) s.eintrag = nullptr;
    }
    // The list's own failure texts: a record whose text moved is built as well.
    if (auto m = meldungen_lesen(db, jetzt.saetze); !m) return std::unexpected(m.error());
    for (std::size_t i = 0; i < jetzt.saetze.size(); ++i) {
        auto& s = jetzt.saetze[i];
        // Without markers a change can't be ruled out, so such a record is built anew on every
        // read.
        if (!s.markiert()) {
            s.meldung.reset();
            s.eintrag = nullptr;
        } else if (s.meldung != vorher[i]) {
            s.eintrag = nullptr;
        }
    }
    return jetzt;
}

// Looks in every conversation and applies no list filter, so it also finds jobs that
// auftragszeilen_laden leaves out.
Ergebnis<std::optional<Auftragszeile>> auftragszeile_laden(MitarbeiterDb& db, std::int64_t id) {
    auto a = db.verbindung.vorbereiten("SELECT id,art,status,inhalt,zeit FROM arbeit WHERE id=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(id);
    auto z = a->erste([](const Zeile& z) { return auftragszeile_lesen(z, true); });
    if (!z) return kontext::aus_speicher(z.error());
    return std::move(*z);
}

// A plan whose title is empty does not count.
Ergebnis<bool> gespraech_hat_arbeitsplan(MitarbeiterDb& db) {
    return abfrage_wahr(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM mitarbeiter_ablaeufe WHERE gespraech=? AND titel!='')",
        db.gespraech);
}

}  // namespace kelvo::mitarbeiter
