// The overview page's local part, polled every 4 s: `uebersicht_lokal_laden` over 10,000 jobs and
// 10,000 actions in 200 conversations beside its bare SELECTs (target at most 3×); and the
// message intake of an ordinary chat message beside the settings-question check alone, reported
// as the intake against the intake without that check (target at most 1.3×). Best of
// KELVO_BENCH_RUNDEN=10 runs.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/bestzeit.hpp"
#include "bench/leserbetrieb.hpp"
#include "mitarbeiter/chateingang/eingang.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/uebersicht/uebersicht.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using bench::pruefen;

namespace {

// Builds a temporary database of 10,000 jobs and as many actions, measures the overview against
// its plain queries, and then measures the message intake against one of its steps. This constant
// serves as the present throughout: the stock is dated back from it, the queries derive their
// one-week window from it, and the loading function receives it as its time, so the age of the
// rows does not depend on the day of the run. The overview is timed before the intake, while no
// chat message has been sent yet. The receipts and the settings-question check are timed in runs
// of their own and set beside the whole they belong to.
constexpr std::int64_t kJetzt = 1'800'000'000'000;

// Job i and action i belong together and share conversation 1+i%200, which gives each of the 200
// conversations 50 of both; conversation 1 is expected to exist already. Of the jobs 1,000 wait,
// 1,000 have failed and the rest are done; of the actions 2,000 await approval. Times lie 1,000
// apart and end at kJetzt: row 10000 carries kJetzt itself, row 1 lies 9,999,000 before it, so the
// whole stock falls within the week that nackt asks for.
void bestand(store::Verbindung& v) {
    // The time is spliced into the SQL as digits because the batch is passed as one string without
    // bound values.
    const auto t = std::to_string(kJetzt);
    pruefen(
        v.stapel(
             "BEGIN;"
             "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<200) "
             "INSERT INTO gespraeche(id,titel,zeit) SELECT i,'Gespräch '||i,0 FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
             "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) SELECT i,"
             "CASE i%4 WHEN 0 THEN 'ereignis' ELSE 'chat' END,"
             "'{\"text\":\"Auftrag '||i||'\",\"failure\":{\"message\":\"Fehler '||(i%7)||'\"}}',"
             "CASE i%10 WHEN 0 THEN 'wartet' WHEN 1 THEN 'fehler' ELSE 'erledigt' END," +
             t +
             "-(10000-i)*1000,1+i%200 FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
             "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
             "SELECT i,i,'mitarbeiter.merken','{\"text\":\"x\"}',"
             "CASE i%5 WHEN 0 THEN 'freigabe' ELSE 'erledigt' END,'{}'," +
             t +
             "-(10000-i)*1000,1+i%200 FROM n;"
             "COMMIT;")
            .has_value(),
        "Bestand");
}

// The statements of the local part alone, rows read and dropped.
void nackt(store::Verbindung& v) {
    // Seven days in milliseconds before kJetzt, the lower bound bound as ?1 below.
    const auto woche = kJetzt - 604'800'000;
    // The limits cap the rows returned, not the work: all 10,000 actions are recent enough for the
    // first statement, which returns the 300 with the highest ids. Anyone who changes a query
    // behind the overview has to change its copy here too, or the ratio compares different work.
    for (const char* sql :
         {"SELECT a.id,a.werkzeug,a.argumente,a.status,a.ergebnis,a.zeit,a.gespraech,g.titel,"
          "coalesce(b.art,''),(SELECT f.zeit FROM arbeit f WHERE f.art='freigabe' AND "
          "f.gespraech=a.gespraech AND json_valid(f.inhalt) AND "
          "json_extract(f.inhalt,'$.aktion')=a.id "
          "ORDER BY f.id LIMIT 1) FROM aktionen a JOIN gespraeche g ON g.id=a.gespraech LEFT JOIN "
          "arbeit b ON b.id=a.arbeit WHERE a.werkzeug!='' AND "
          "coalesce(json_extract(b.inhalt,'$.bereinigt'),0)=0 AND (a.status IN "
          "('freigabe','waiting_user','bestaetigt','laeuft','queued') OR a.zeit>=?1) AND NOT "
          "EXISTS(SELECT 1 FROM overview_dismissed d WHERE d.kind='action' AND "
          "d.key=CAST(a.id AS TEXT)) ORDER BY a.id DESC LIMIT 300",
          "SELECT a.id,a.gespraech,g.titel,a.art FROM arbeit a JOIN gespraeche g ON "
          "g.id=a.gespraech WHERE g.archiviert=0 AND a.art IN "
          "('chat','ereignis','impuls','briefing') "
          "AND coalesce(json_extract(a.inhalt,'$.bereinigt'),0)=0 AND (a.status IN "
          "('wartet','laeuft','stage_wait','freigabe','rueckfrage','pausiert','budget','pending_"
          "actions') OR (a.status='fehler' AND a.art='chat' AND a.zeit>=?1 AND NOT EXISTS(SELECT 1 "
          "FROM overview_dismissed d WHERE d.kind='job' AND d.key=CAST(a.id AS TEXT)))) ORDER BY "
          "a.id "
          "DESC LIMIT 60",
          "SELECT coalesce(json_extract(inhalt,'$.failure.message'),''),zeit FROM arbeit WHERE art "
          "IN "
          "('ereignis','impuls','briefing') AND status='fehler' AND zeit>=?1 AND "
          "coalesce(json_extract(inhalt,'$.bereinigt'),0)=0 ORDER BY zeit DESC LIMIT 2000"}) {
        auto a = v.vorbereiten(sql);
        // Each statement in this list uses ?1, so the same binding fits all of them.
        pruefen(a && a->binden(woche).ausfuehren(), "Abfrage");
    }
    // Stands outside the loop because it has no parameter to bind.
    auto w = v.vorbereiten(
        "SELECT w.id,w.gespraech FROM wiedervorlagen w JOIN gespraeche g ON g.id=w.gespraech WHERE "
        "g.archiviert=0 AND w.titel!='' AND w.status='offen' ORDER BY w.faellig_ms LIMIT 50");
    pruefen(w && w->ausfuehren(), "Wiedervorlagen");
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(10);
    // Named after the process id, so that parallel runs do not share a database.
    const auto ordner =
        fs::temp_directory_path() / ("kelvo_bench_uebersicht_" + std::to_string(getpid()));
    fs::create_directories(ordner);
    {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
        pruefen(db.has_value(), "Oeffnen");
        auto b = bench::leserbetrieb(ordner);
        // The stock has to be complete before the first round, since both sides read it.
        bestand(db->verbindung);
        const auto [lokal, bloss] = bench::bestzeiten_ms(
            runden,
            [&] {
                pruefen(mitarbeiter::uebersicht_lokal_laden(*db, b, kJetzt).has_value(),
                        "Uebersicht");
            },
            [&] { nackt(db->verbindung); });
        // Measured by itself after the overview, not cut out of it. The output names it as a share
        // of the loading time, but it is not subtracted there and does not enter the factor.
        const double belege = bench::bestzeit_ms(runden, [&] {
            pruefen(mitarbeiter::reconcile_action_receipts(*db, b, kJetzt).has_value(), "Belege");
        });
        std::printf(
            "uebersicht_lokal_laden (10.000 Auftraege und Aktionen, 200 Gespraeche): %.2f ms "
            "(davon Belegabgleich %.2f ms), nackte Abfragen: %.2f ms, Faktor %.2f (Ziel "
            "hoechstens 3)\n",
            lokal, belege, bloss, lokal / bloss);

        // Advanced before each call on both sides, so no two calls carry the same time and the
        // first gets kJetzt+1.
        std::int64_t jetzt = kJetzt;
        const auto [eingang, pruefung] = bench::bestzeiten_ms(
            runden,
            [&] {
                for (int i = 0; i < 50; ++i)
                    pruefen(mitarbeiter::nutzernachricht_verarbeiten(*db,
                                                                     "Bitte fasse die Mail von "
                                                                     "Frau Berger zusammen.",
                                                                     std::nullopt, ++jetzt)
                                .has_value(),
                            "Eingang");
            },
            [&] {
                // The check gets the same sentence as the intake, so its time can be subtracted
                // from the intake's.
                for (int i = 0; i < 50; ++i)
                    pruefen(mitarbeiter::rueckfrage_antwort_erkennen(
                                *db, "Bitte fasse die Mail von Frau Berger zusammen.", 1, ++jetzt)
                                .has_value(),
                            "Erkennen");
            });
        // The factor is the intake over the intake less the check: 13 ms with 3 ms of checking
        // gives 13/10 = 1.30. The two are separate measurements, so noise could bring the
        // difference to zero or below; the lower bound of 1e-9 then prevents a division by zero or
        // a negative factor and yields a very large one instead.
        std::printf(
            "Nachrichteneingang (50 Nachrichten): %.2f ms, davon Rueckfragenerkennung %.2f ms, "
            "Faktor gegen den Eingang ohne sie %.2f (Ziel hoechstens 1.3)\n",
            eingang, pruefung, eingang / std::max(eingang - pruefung, 1e-9));
    }
    // Runs after the block has destroyed db and b, which work on files in this directory.
    fs::remove_all(ordner);
    return 0;
}
