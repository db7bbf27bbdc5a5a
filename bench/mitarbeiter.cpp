// The co-worker's database: every command and poll opens mitarbeiter.db, so
// the open of an up-to-date file is set beside a bare open with an empty
// immediate transaction; and one event intake over 10,000 tasks and notes
// (all seen before) beside a bare INSERT OR IGNORE loop over the same keys; the
// statements of a topic of 5,000 entries in open conflict with their care and
// order beside the bare statement query, and the opening with every module
// step beside the one with none.

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "bench/bestzeit.hpp"
#include "mitarbeiter/arbeit/ereignisse.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

using bench::pruefen;

// Runs a string of one or more statements and drops their results; the SQL text doubles as the
// message for pruefen, so a failing call names itself.
void bare(sqlite3* db, const char* sql) {
    pruefen(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
}

// A topic of 5,000 entries, each in open conflict (10,000 statements), a third with a care
// row and half with an order row; its statements with care and order beside the bare statement
// query; then the opening with every module step beside the one with none.
void gedaechtnis_messen(const fs::path& ordner, int runden) {
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    pruefen(db.has_value(), "Oeffnen");
    // A reference into db, so db has to stay alive as long as v is used, which covers both query
    // measurements.
    auto& v = db->verbindung;
    // Entry i owns the versions 2i-1 and 2i: for entry 3 these are rows 5 and 6, since (5+1)/2 and
    // (6+1)/2 both give 3 in integer division, and 2-i%2 numbers them 1 and 2. The entry's current
    // version is 5, and its conflict row sets 5 against 6. Even entries get an order row (2,500),
    // multiples of three a care row (1,666). The ids in these statements depend on each other, so
    // change the formulas together.
    pruefen(
        v.stapel("BEGIN;"
                 "INSERT INTO nachrichten(id,rolle,text,zeit) VALUES(900000,'nutzer','Belege',1);"
                 "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Faden');"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                 "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
                 "SELECT i,1,1,'k'||i,2*i-1 FROM n;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
                 "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,"
                 "zeit) SELECT i,(i+1)/2,2-i%2,'Aussage '||i,900000,'Belege','KI',i FROM n;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                 "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,zeit) SELECT "
                 "i,2*i-1,2*i,'Abweichende Aussage: ',1 FROM n;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                 "INSERT INTO gedaechtnis_ordnung(erinnerung,art) SELECT i,'fakt' FROM n WHERE "
                 "i%2=0;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                 "INSERT INTO gedaechtnis_pflege(erinnerung,intervall) SELECT i,30 FROM n WHERE "
                 "i%3=0;"
                 "COMMIT;")
            .has_value(),
        "Erinnerungen");
    std::size_t anzahl = 0;
    const double eigen = bench::bestzeit_ms(runden, [&] {
        auto l = kontext::erinnerungen_des_themas(v, 1);
        pruefen(l.has_value(), "erinnerungen_des_themas");
        anzahl = l->size();
    });
    // Both sides of each conflict must come back, 5,000 entries times two statements; a smaller
    // result would make the time look better than it is.
    pruefen(anzahl == 10000, "10.000 Aussagen");
    const double nackt = bench::bestzeit_ms(runden, [&] {
        // Preparing and binding are part of the measured time, once per round.
        auto a = v.vorbereiten(kontext::kThemenaussagenSql);
        pruefen(a.has_value(), "Abfrage");
        a->binden(std::int64_t{1});
        std::size_t n = 0;
        std::size_t laenge = 0;
        while (*a->schritt()) {
            const auto z = a->zeile();
            // Asks for every column of every row, so the bare side pays for fetching the values
            // too; the sum goes into the check below, which keeps the reads from being optimised
            // away.
            for (int i = 0; i < z.spalten(); ++i) laenge += z.roh(i).size();
            ++n;
        }
        pruefen(n == 10000 && laenge > 0, "10.000 Zeilen");
    });
    std::printf(
        "erinnerungen_des_themas (10.000 Aussagen, Pflege und Einordnung): %.3f ms, "
        "nackte Aussagenabfrage: %.3f ms, Verhaeltnis %.1f\n",
        eigen, nackt, eigen / nackt);

    // The opened database is a temporary that ends with the statement, so its destruction counts
    // in the time as well. The connection from the top of this function stays open meanwhile.
    const double alle = bench::bestzeit_ms(runden, [&] {
        pruefen(mitarbeiter::mitarbeiter_db_oeffnen(ordner).has_value(), "Oeffnen");
    });
    const double ohne = bench::bestzeit_ms(runden, [&] {
        // The empty span takes the place of the default list of steps, which leaves the part of
        // the opening that doesn't depend on modules.
        pruefen(mitarbeiter::mitarbeiter_db_oeffnen(ordner,
                                                    std::span<const mitarbeiter::Schemaschritt>{})
                    .has_value(),
                "Oeffnen ohne Schritte");
    });
    std::printf(
        "mitarbeiter_db_oeffnen mit allen Schritten: %.3f ms, ohne Modulschritte: %.3f ms, "
        "Verhaeltnis %.1f\n",
        alle, ohne, alle / ohne);
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    // 20 rounds unless the variable is set.
    const int runden =
        std::getenv("KELVO_BENCH_RUNDEN") ? std::atoi(std::getenv("KELVO_BENCH_RUNDEN")) : 20;
    // The process id keeps runs at the same time apart; the removal below clears what an earlier
    // run with the same id may have left.
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_mitarbeiter_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    // Creates the database outside the time, so that the timed openings below find an up-to-date
    // file.
    pruefen(mitarbeiter::mitarbeiter_db_oeffnen(ordner).has_value(), "erstes Oeffnen");

    const double eigen = bench::bestzeit_ms(runden, [&] {
        pruefen(mitarbeiter::mitarbeiter_db_oeffnen(ordner).has_value(), "Oeffnen");
    });
    const std::string pfad = (ordner / "mitarbeiter.db").string();
    const double roh = bench::bestzeit_ms(runden, [&] {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE this fails on a missing file instead of making an empty one,
        // so the path must match the file the first opening made. NOMUTEX is fine as the
        // connection stays on one thread.
        pruefen(sqlite3_open_v2(pfad.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr) == SQLITE_OK,
                "open");
        // sqlite3_open_v2 alone hardly touches the file; the immediate transaction makes SQLite
        // read it and take the write lock.
        bare(db, "BEGIN IMMEDIATE; COMMIT;");
        sqlite3_close(db);
    });
    std::printf(
        "mitarbeiter_db_oeffnen (aktuelle Datei): %.3f ms, nacktes Oeffnen mit leerer Transaktion: "
        "%.3f ms, Verhaeltnis %.1f\n",
        eigen, roh, eigen / roh);

    // 5,000 tasks and 5,000 notes of one account with full access.
    {
        // The block ends the store's lifetime before the intake is given the same folder. The ids
        // run t1 to t5000 and n1 to n5000, and the bare loop further down builds the same ones.
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        pruefen(s.has_value(), "tarvex.db");
        pruefen(
            s->db()
                .stapel(
                    "INSERT INTO accounts VALUES ('a','A','a@x.de','imap');"
                    "INSERT INTO account_settings VALUES ('a','ki_umfang','voll');"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                    "INSERT INTO aufgaben(id,account,titel) SELECT 't'||i,'a','Aufgabe '||i FROM n;"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                    "INSERT INTO notizen(id,account,titel,text,erstellt_ms,geaendert_ms) "
                    "SELECT 'n'||i,'a','Notiz '||i,'Text',1,1 FROM n;")
                .has_value(),
            "Daten");
    }
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    pruefen(db.has_value(), "Oeffnen");
    // The first intake meets the 10,000 items as new and stays untimed; the timed ones then find
    // them already seen.
    pruefen(mitarbeiter::ereignisse_aufnehmen(*db, ordner, 1, true).has_value(), "erste Aufnahme");
    // A quarter of the rounds, as one pass is long, but at least one: 20 gives 5, while 3 would
    // give 0 and is raised to 1.
    const double aufnahme = bench::bestzeit_ms(std::max(1, runden / 4), [&] {
        pruefen(mitarbeiter::ereignisse_aufnehmen(*db, ordner, 2, true).has_value(), "Aufnahme");
    });
    const double schleife = bench::bestzeit_ms(std::max(1, runden / 4), [&] {
        sqlite3* roh_db = nullptr;
        pruefen(sqlite3_open_v2(pfad.c_str(), &roh_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr) == SQLITE_OK,
                "open");
        // One transaction around the loop, as otherwise each insert would commit by itself and the
        // commits would dominate the time. It needs the write lock at once, so db, still open,
        // must not hold a transaction here.
        bare(roh_db, "BEGIN IMMEDIATE");
        sqlite3_stmt* st = nullptr;
        // No column list, so the values follow the table's own order: kind, account, id. Keys
        // already present are skipped without an error.
        sqlite3_prepare_v2(roh_db, "INSERT OR IGNORE INTO gesehen VALUES (?,?,?)", -1, &st,
                           nullptr);
        for (int art = 0; art < 2; ++art)
            for (int i = 1; i <= 5000; ++i) {
                // For i = 5 the two passes give ('aufgabe','a','t5') and ('notiz','a','n5').
                const std::string id = (art ? "n" : "t") + std::to_string(i);
                sqlite3_bind_text(st, 1, art ? "notiz" : "aufgabe", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 2, "a", -1, SQLITE_STATIC);
                // SQLite has to copy this text, because id dies at the end of the iteration; the
                // literals above live for the whole program and can be bound as static.
                sqlite3_bind_text(st, 3, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(st);
                // A stepped statement must be reset before it takes new bindings, else the next
                // bind fails with SQLITE_MISUSE.
                sqlite3_reset(st);
            }
        // Comes before the close: sqlite3_close refuses with SQLITE_BUSY while a statement is left
        // and keeps the connection open.
        sqlite3_finalize(st);
        bare(roh_db, "COMMIT");
        sqlite3_close(roh_db);
    });
    std::printf(
        "Ereignisaufnahme ueber 10.000 Aufgaben und Notizen: %.3f ms, nackte "
        "INSERT-OR-IGNORE-Schleife: %.3f ms, Verhaeltnis %.1f\n",
        aufnahme, schleife, aufnahme / schleife);
    gedaechtnis_messen(ordner, runden);
    // db is still open at this point; POSIX lets open files be unlinked, and their space is freed
    // once the last handle closes.
    fs::remove_all(ordner);
    return 0;
}
