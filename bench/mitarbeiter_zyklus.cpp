// The co-worker's cycle, which runs every 2 s for as long as the program
// lives: one idle cycle (nothing waiting, the co-worker on, its timed work
// due) on a mitarbeiter.db of 100,000 finished jobs, beside the job pick
// alone; and the export of a conversation with 10,000 messages, actions and
// jobs (the command's body), beside the three bare SELECTs of its rows.

#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bestzeit.hpp"
#include "bench/leserbetrieb.hpp"
#include "bench/nackte_abfragen.hpp"
#include "core/json.hpp"
#include "mitarbeiter/arbeit/schleife.hpp"
#include "mitarbeiter/chat/gespraechexport.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

using bench::nackt;
using bench::pruefen;
using bench::sql;

// Gives back an emptied folder in which `tarvex.db` has been opened once. Within one process the
// id is the same for all calls, so the names have to differ: a second call with the same name
// would wipe the folder of the first.
fs::path neuer_ordner(const char* name) {
    const fs::path ordner =
        fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    pruefen(store::store_open_in_data_dir(ordner).has_value(), "tarvex.db");
    return ordner;
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(10);
    // A fixed time instead of the real clock, so all runs see the same moment: 20,000 days of
    // 86,400,000 ms plus 5 s, which is 1,728,000,005,000 ms. The LL suffix is needed, as the
    // product does not fit into 32 bits.
    constexpr std::int64_t jetzt = 20'000LL * 86'400'000 + 5'000;

    const auto ordner = neuer_ordner("kelvo_bench_zyklus_");
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    pruefen(db.has_value(), "oeffnen");
    // The remainder of i spreads the jobs almost evenly over three kinds: 1 is 'ereignis', 2
    // 'freigabe', 3 'chat', and so on. All of them are finished, so the table is large while the
    // pick finds nothing to do.
    sql(db->verbindung,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
        "INSERT INTO arbeit(art,inhalt,zeit,status,gespraech) SELECT "
        "CASE i%3 WHEN 0 THEN 'chat' WHEN 1 THEN 'ereignis' ELSE 'freigabe' END,"
        "'{\"text\":\"erledigt '||i||'\"}',i,'erledigt',1 FROM n");
    mitarbeiter::Einstellungen e;
    e.aktiv = true;
    // `e` itself is not handed to the cycle; the switch gets there through this stored entry,
    // which therefore has to be written before the first cycle.
    pruefen(mitarbeiter::meta_schreiben(*db, "einstellungen", core::json::to_json(e)).has_value(),
            "einstellungen");
    app::Betrieb anwendung = bench::leserbetrieb(ordner);
    anwendung.ki_anfragen = std::make_shared<std::atomic<std::uint64_t>>(0);
    // A lock around an empty pointer: no model connection is set.
    anwendung.modell = std::make_shared<core::Gesperrt<std::shared_ptr<const app::KiVerbindung>>>();
    mitarbeiter::Mitarbeiterbetrieb betrieb;
    // A plain pointer, so `anwendung` has to outlive `betrieb`; the order of the declarations sees
    // to that.
    betrieb.anwendung = &anwendung;
    // Acts as a tripwire: if a cycle took up a job after all, the check would fail instead of its
    // time being printed as idle time. The empty return serves the signature.
    betrieb.arbeitsgang.verarbeiten = [](mitarbeiter::MitarbeiterDb&,
                                         const mitarbeiter::GewaehlteArbeit&,
                                         std::int64_t) -> mitarbeiter::Ergebnis<void> {
        pruefen(false, "nichts wartet");
        return {};
    };
    mitarbeiter::Zyklusuhren uhren;
    // The first cycle runs untimed, so work that falls due only once does not enter the figure.
    // `uhren` carries the marks from one cycle to the next and must be the same object throughout.
    pruefen(mitarbeiter::mitarbeiter_zyklus(*db, anwendung, jetzt, uhren, betrieb).has_value(),
            "erster Zyklus");
    // `jetzt` stands still between the rounds, so no time would seem to pass for the cycle if its
    // mark were not set back.
    const double zyklus = bench::bestzeit_ms(runden, [&] {
        uhren.letzte_aufnahme = 0;  // the timed work is due every time
        pruefen(mitarbeiter::mitarbeiter_zyklus(*db, anwendung, jetzt, uhren, betrieb).has_value(),
                "Zyklus");
    });
    const double wahl = bench::bestzeit_ms(runden, [&] {
        auto a = mitarbeiter::naechste_arbeit_holen(*db, jetzt);
        // Two layers are checked: the call succeeded, and it found no job. Nothing is taken, so
        // all rounds search the same table.
        pruefen(a && !*a, "Wahl");
    });
    std::printf(
        "Leerlauf-Zyklus (100.000 erledigte Auftraege, Zeitarbeit faellig): %.3f ms, "
        "naechste_arbeit_holen allein: %.3f ms, Verhaeltnis %.1f\n",
        zyklus, wahl, zyklus / wahl);

    // A second folder of its own keeps the 100,000 jobs above out of the export's figures.
    const auto export_ordner = neuer_ordner("kelvo_bench_export_");
    {
        auto x = mitarbeiter::mitarbeiter_db_oeffnen(export_ordner);
        pruefen(x.has_value(), "oeffnen");
        // On fresh tables the jobs get the ids 1 to 10000, and message i and action i both point
        // to job i; the jobs are inserted first so that these links have a target. Even numbers
        // are the user's messages and odd ones the assistant's, 5,000 each.
        sql(x->verbindung,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
            "INSERT INTO arbeit(art,inhalt,zeit,status,gespraech) SELECT 'chat',"
            "'{\"text\":\"Auftrag '||i||'\",\"kontext\":{\"art\":\"mail\"}}',i,'erledigt',1 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
            "INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) SELECT CASE i%2 WHEN 0 "
            "THEN 'nutzer' ELSE 'assistent' END,'Nachricht '||i||' mit etwas Text darin',i,1,i "
            "FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
            "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "SELECT i,'mail.lesen','{\"id\":'||i||'}','erledigt','{\"ok\":true}',i,1 FROM n");
    }
    auto ausfuhrbetrieb = bench::leserbetrieb(export_ordner);
    const double ausfuhr = bench::bestzeit_ms(runden, [&] {
        auto r = mitarbeiter::gespraech_exportieren(ausfuhrbetrieb, 1);
        // The count proves that the export carries all the jobs and was not cut short.
        pruefen(r && (*r)["jobs"].size() == 10'000, "Export");
    });
    // The filters drop nothing here, because no seeded row is marked 'geloescht' or has an empty
    // tool name; each SELECT yields 10,000 rows. The actions are read newest first, the other two
    // oldest first.
    static const char* const kRoh[] = {
        "SELECT id,art,status,inhalt,zeit FROM arbeit WHERE gespraech=1 AND art!='geloescht' "
        "ORDER BY id",
        "SELECT id,rolle,text,zeit,arbeit FROM nachrichten WHERE gespraech=1 AND "
        "rolle!='geloescht' ORDER BY id",
        "SELECT id,werkzeug,argumente,status,ergebnis,zeit FROM aktionen WHERE gespraech=1 AND "
        "werkzeug!='' ORDER BY id DESC",
        nullptr};
    const std::string pfad = (export_ordner / "mitarbeiter.db").string();
    double roh = 1e300;
    // As many rounds as the export had, so both sides have the same chance of a good run.
    for (int i = 0; i < runden; ++i) roh = std::min(roh, nackt(pfad, kRoh));
    std::printf(
        "agent_export (10.000 Nachrichten, Aktionen, Auftraege): %.2f ms, drei nackte SELECTs: "
        "%.3f ms, Verhaeltnis %.1f\n",
        ausfuhr, roh, ausfuhr / roh);
    fs::remove_all(ordner);
    fs::remove_all(export_ordner);
    return 0;
}
