// The co-worker's state report, which the chat polls: `agent_stand` with
// `lean` through `Dispatcher::timed_invoke` until its answer arrives, for a
// conversation of 150 messages, 100 jobs, 100 actions and 50 plans in a
// database of 10,000 jobs, and per phase (the performance-log line), beside
// the bare SELECTs of the same rows; and one receipt pass over 500 open mail
// actions beside the bare outbox lookups of their tokens.

#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bestzeit.hpp"
#include "bench/nackte_abfragen.hpp"
#include "core/laufzeit.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "shell/app_state.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"
#include "shell/testdata/befehl_senden.hpp"
#include "store/mail/outbox.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

using bench::nackt;
using bench::pruefen;
using bench::sql;

}  // namespace

int main() {
    // Runs ahead of all other calls into the co-worker, before a database is opened or a command
    // is registered.
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(10);
    // The process id in the name keeps two runs at the same time out of each other's databases;
    // `remove_all` then clears what an earlier process with the same id may have left behind.
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_stand_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    {
        // The block ends the life of this handle before anything is measured, so the seeding
        // connection does not take part in the timings.
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
        pruefen(db.has_value(), "oeffnen");
        auto& v = db->verbindung;
        sql(v, "INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Andere',0)");
        // The order of the inserts matters: the 9,900 jobs of conversation 2 come first, so on a
        // fresh table the 100 jobs of conversation 1 get the ids 9901 to 10000. The actions count
        // on that with `9900+i`: action 1 points to job 9901, action 100 to job 10000. The last
        // statement gives each plan exactly one step, so the joined SELECT further down yields 50
        // rows for 50 plans.
        sql(v,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<9900) "
            "INSERT INTO arbeit(art,inhalt,zeit,status,gespraech) SELECT "
            "'chat','{\"text\":\"alt\"}',i,"
            "'erledigt',2 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100) "
            "INSERT INTO arbeit(art,inhalt,zeit,status,gespraech) SELECT 'chat',"
            "'{\"text\":\"Auftrag "
            "'||i||'\",\"dialog\":[{\"werkzeug\":\"mail.lesen\"},{\"ergebnis\":{}}]}',"
            "i,'erledigt',1 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<150) "
            "INSERT INTO nachrichten(rolle,text,zeit,gespraech) SELECT 'nutzer','Nachricht "
            "'||i,i,1 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100) "
            "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "SELECT 9900+i,'mail.lesen','{}','erledigt','{}',i,1 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50) "
            "INSERT INTO mitarbeiter_ablaeufe(gespraech,titel,ziel,zeit) SELECT 1,'Plan "
            "'||i,'Ziel',i FROM n;"
            "INSERT INTO mitarbeiter_schritte(ablauf,nummer,titel) SELECT id,1,'Schritt' FROM "
            "mitarbeiter_ablaeufe;");
    }
    pruefen(store::store_open_in_data_dir(ordner).has_value(), "tarvex.db");
    const std::string pfad = (ordner / "mitarbeiter.db").string();
    // The command through the bridge's entry, as the chat polls it.
    core::Laufzeit laufzeit{4};
    // `laufzeit` and this state are declared ahead of the dispatcher and are therefore destroyed
    // after it.
    auto state = std::make_shared<shell::AppState>();
    state->datenordner = ordner;
    {
        auto leser = store::store_open_in_data_dir(ordner);
        pruefen(leser.has_value(), "leser");
        // `std::in_place` builds the store inside its lock from the moved handle; `leser` is an
        // empty shell afterwards and ends with the block.
        state->leser =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
    }
    auto zustaende = std::make_shared<shell::Zustaende>();
    zustaende->verwalten(state);
    shell::Befehlstabelle tabelle;
    // The commands have to be entered before the table is moved into the dispatcher; an entry made
    // in `tabelle` later would not reach it.
    shell::mitarbeiterbefehle_eintragen(tabelle);
    shell::Dispatcher dispatcher(std::move(tabelle), zustaende, laufzeit,
                                 [](std::string_view, std::uint64_t, std::string_view) {});
    // The time covers the whole way of a poll: sending the request text, running the command and
    // waiting for the answer. The check on the answer's kind keeps a quick error from passing as a
    // fast report.
    const double stand = bench::bestzeit_ms(runden, [&] {
        auto antwort =
            shell::test::befehl_senden(dispatcher, "agent_stand", R"({"gespraech":1,"lean":true})");
        pruefen(antwort && antwort->get().art == platform::Antwortart::erfolg, "agent_stand");
    });
    // This environment serves the direct call of `chat_stand_bauen` below, not the command timed
    // above. Its callback keeps just the last argument and overwrites it on each call, so `zeile`
    // ends up with the last line reported.
    mitarbeiter::Standumgebung umgebung;
    std::string zeile;
    umgebung.leistung = [&](std::string_view, std::uint64_t, std::string_view d) { zeile = d; };
    // The limits equal the seeded rows of conversation 1 (100 jobs, 150 messages, 100 actions, 50
    // plans), so the bare side reads them all. The closing null pointer marks the end, as no count
    // is passed along.
    static const char* const kRoh[] = {
        "SELECT id,art,status,inhalt,zeit FROM arbeit WHERE gespraech=1 ORDER BY id DESC LIMIT 100",
        "SELECT id,rolle,text,zeit FROM nachrichten WHERE gespraech=1 ORDER BY id DESC LIMIT 150",
        "SELECT id,werkzeug,argumente,status,ergebnis,zeit FROM aktionen WHERE gespraech=1 ORDER "
        "BY "
        "id DESC LIMIT 100",
        "SELECT p.id,p.titel,s.id,s.titel FROM mitarbeiter_ablaeufe p JOIN mitarbeiter_schritte s "
        "ON "
        "s.ablauf=p.id WHERE p.gespraech=1 ORDER BY p.id DESC LIMIT 50",
        "SELECT id,titel FROM gespraeche",
        nullptr};
    // The start value is larger than any real time, so the first round replaces it.
    double roh = 1e300;
    for (int i = 0; i < runden; ++i) roh = std::min(roh, nackt(pfad, kRoh));
    std::printf(
        "agent_stand lean (150 Nachrichten, 100 Auftraege, 100 Aktionen, 50 Ablaeufe, 10.000 "
        "Auftraege gesamt): %.2f ms (Grenze 250 ms), nackte SELECTs: %.3f ms, Verhaeltnis %.0f\n",
        stand, roh, stand / roh);
    // The same report with a clock a thousand times faster: the phase line is
    // always written, its milliseconds are microseconds.
    umgebung.uhr = [beginn = std::chrono::steady_clock::now()] {
        // Only the time since the lambda was made is multiplied, not the clock's own reading: with
        // nanosecond ticks in 64 bits, a reading of more than about 106 days would overflow when
        // taken times 1000. A phase of 0.25 ms comes out as 250 ms and is read as 250
        // microseconds.
        return std::chrono::steady_clock::time_point{} +
               (std::chrono::steady_clock::now() - beginn) * 1000;
    };
    (void)mitarbeiter::chat_stand_bauen({.betrieb = *state, .gespraech = 1, .lean = true},
                                        umgebung);

    // 500 open mail actions, each with a token whose order is done.
    {
        auto s = store::store_open_in_data_dir(ordner);
        pruefen(s.has_value(), "tarvex.db");
        sql(s->db(), "INSERT INTO accounts VALUES ('k','K','k@x.de','imap')");
        // The tokens run from t0 to t499 and have to match the `marke` values that `offen` writes
        // into the actions; a token without its partner would turn a hit into a miss.
        for (int i = 0; i < 500; ++i) {
            const auto t = "t" + std::to_string(i);
            pruefen(store::store_enqueue_outbox(*s, t, "k", R"({"Send":{}})", 1).has_value(),
                    "enqueue");
            pruefen(store::store_complete_outbox_entry(*s, t, 2, std::nullopt).has_value(), "done");
        }
    }
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    pruefen(db.has_value(), "oeffnen");
    // Sets the table back to the same start for each round: the mail actions of the round before
    // go, and 500 queued ones come in, with i from 0 to 499. For i = 7 the result column reads
    // {"eingereiht":true,"marke":"t7"}, which names the order t7 in the outbox. The seeded
    // `mail.lesen` actions stay.
    const auto offen = [&] {
        sql(db->verbindung,
            "DELETE FROM aktionen WHERE werkzeug='mail.senden';"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<499) "
            "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "SELECT "
            "1,'mail.senden','{\"konto\":\"k\"}','queued','{\"eingereiht\":true,\"marke\":\"t'||i||"
            "'\"}',0,1 FROM n");
    };
    double abgleich = 1e300;
    for (int i = 0; i < runden; ++i) {
        // Runs outside the timer, so the refill is not counted. The pass is timed with a single
        // run per refill, since a second run would start from rows the first had already worked
        // on.
        offen();
        abgleich =
            std::min(abgleich, bench::bestzeit_ms(1, [&] {
                         pruefen(mitarbeiter::reconcile_action_receipts(*db, *state, 5).has_value(),
                                 "abgleich");
                     }));
    }
    const std::string tarvex = (ordner / "tarvex.db").string();
    // Opening, preparing and closing are part of each round here; the statement is prepared once
    // and bound anew for the 500 tokens.
    const double nachsehen = bench::bestzeit_ms(runden, [&] {
        sqlite3* t = nullptr;
        pruefen(sqlite3_open_v2(tarvex.c_str(), &t, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
                "open");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            t,
            "SELECT done_at,new_id,attempts,last_error,substr(payload,1,32) FROM outbox "
            "WHERE account=? AND client_token=?",
            -1, &st, nullptr);
        for (int i = 0; i < 500; ++i) {
            const auto tok = "t" + std::to_string(i);
            sqlite3_bind_text(st, 1, "k", -1, SQLITE_STATIC);
            // `tok` dies at the end of the loop body, so SQLite is told to take its own copy; the
            // literal "k" lives as long as the program and needs none.
            sqlite3_bind_text(st, 2, tok.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(st);
        }
        // Has to come before the close, which refuses a connection that still has open statements.
        sqlite3_finalize(st);
        sqlite3_close(t);
    });
    std::printf(
        "Belegabgleich ueber 500 offene Mailaktionen: %.2f ms, nackte Postausgangsabfragen: %.3f "
        "ms, Verhaeltnis %.1f\n",
        abgleich, nachsehen, abgleich / nachsehen);
    // These phases come from the one direct call with the fast clock, not from a best of several
    // rounds.
    std::printf("Phasen in Mikrosekunden: %s\n", zeile.c_str());
    fs::remove_all(ordner);
    return 0;
}
