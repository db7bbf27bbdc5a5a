// The retention of a topic archive of 20,000 messages, 5,000 memories and 1,000 jobs: its
// fingerprint beside SHA-256 of the same byte stream held in one buffer, and a full deletion
// preview (check with its counts, fingerprint, row) beside the bare count statements of the
// check; best of KELVO_BENCH_RUNDEN=10 runs with the ratio.

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/bestzeit.hpp"
#include "core/sha256.hpp"
#include "mitarbeiter/kontext/tabellen/aufbewahrung.hpp"
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using bench::pruefen;

namespace {

// Seeds one conversation with linked rows, then sets two costly operations of its deletion against
// their cheapest possible form. Memory i points to version i, whose evidence is message i, so the
// joins in the counts find a partner for each version; messages with an even id come from the
// user, odd ones from the assistant. The check result computed once in main feeds both the byte
// stream and the fingerprint, which makes the two hash measurements comparable. Everything runs on
// a database in a temporary folder that is removed at the end.
void befuellen(store::Verbindung& v) {
    pruefen(
        v.stapel(
             "BEGIN;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20000) "
             "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) SELECT i,CASE i%2 WHEN 0 THEN "
             "'nutzer' ELSE 'assistent' END,'Nachricht '||i||' über das Budget des Projekts',i,1 "
             "FROM n;"
             "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Budget');"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
             "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) SELECT "
             "i,1,1,'k'||i,i FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
             "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
             "SELECT i,i,1,'Aussage '||i,i,'Zitat','KI',i FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000) "
             "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) SELECT i,'chat',"
             "'{\"text\":\"Auftrag '||i||'\"}','erledigt',i,1 FROM n;"
             "INSERT INTO arbeitsdokumente(gespraech,name,sha,original,quelle,status,zeit) "
             "VALUES(1,'a.pdf','s',zeroblob(1000000),'{}','bereit',1);"
             "COMMIT;")
            .has_value(),
        "Befuellen");
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(10);
    // The process id in the name keeps two runs at the same time out of each other's database.
    const auto ordner =
        fs::temp_directory_path() / ("kelvo_bench_pflege_" + std::to_string(getpid()));
    fs::create_directories(ordner);
    {
        // The handle lives in this inner block, so it is destroyed before remove_all deletes the
        // folder under it.
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
        pruefen(db.has_value(), "Oeffnen");
        auto& v = db->verbindung;
        befuellen(v);
        // This check runs once, outside the timing: the fingerprint below is measured without the
        // cost of computing it.
        auto pruefung = mitarbeiter::themenarchiv_loeschvorschau_berechnen(v, 1, 1, true);
        pruefen(pruefung.has_value(), "Pruefung");

        std::string strom;
        // The callback receives the stream in pieces and the string joins them. Collecting them
        // here, before the timing, leaves only the hashing in the second measurement.
        pruefen(mitarbeiter::themenarchiv_strom(v, 1, *pruefung,
                                                [&](std::string_view s) { strom.append(s); })
                    .has_value(),
                "Strom");
        // Each round produces the stream from the database again and hashes it on the way, so this
        // time holds the queries as well as the SHA-256.
        const double abdruck = bench::bestzeit_ms(runden, [&] {
            pruefen(mitarbeiter::themenarchiv_abdruck(v, 1, *pruefung).has_value(), "Abdruck");
        });
        // A SHA-256 is 32 bytes, hence 64 hex digits. The data is already in memory, so this is
        // the floor for the fingerprint.
        const double puffer = bench::bestzeit_ms(
            runden, [&] { pruefen(core::sha256_hex(strom).size() == 64, "Puffer"); });
        // The factor tells what reading and forming the rows adds to the hashing: 30 ms against 12
        // ms prints 2.50. The goal is only printed; a higher factor does not change the exit code.
        std::printf(
            "themenarchiv_abdruck (%zu Bytes): %.1f ms, sha256_hex eines Puffers: %.1f ms, "
            "Faktor %.2f (Ziel hoechstens 3)\n",
            strom.size(), abdruck, puffer, abdruck / puffer);

        // The preview gets the whole handle rather than the bare connection and computes its own
        // check each round, so nothing from the check above shortens it.
        const double vorschau = bench::bestzeit_ms(runden, [&] {
            pruefen(mitarbeiter::loeschvorschau_erstellen(*db, 1, true).has_value(), "Vorschau");
        });
        // The bare count statements of the check: the same 22 counts, nothing else.
        const char* zaehlungen[] = {
            "SELECT count(*) FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich",
            "SELECT count(*) FROM wissen WHERE gespraech IN $bereich AND art='erinnerung'",
            "SELECT count(*) FROM gedaechtnis_abschnitte WHERE gespraech IN $bereich",
            "SELECT count(*) FROM gedaechtnis_objekte WHERE gespraech IN $bereich",
            "SELECT max(zeit) FROM nachrichten WHERE gespraech IN $bereich",
            "SELECT count(*) FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich",
            "SELECT count(*) FROM arbeit WHERE gespraech IN $bereich AND status NOT IN "
            "('erledigt','abgebrochen','fehler')",
            "SELECT count(*) FROM wiedervorlagen WHERE gespraech IN $bereich AND status='offen'",
            "SELECT count(*) FROM aktionen WHERE gespraech IN $bereich",
            "SELECT count(*) FROM gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON "
            "e.id=v.erinnerung WHERE e.gespraech IN $bereich",
            "SELECT count(*) FROM gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON "
            "e.id=v.erinnerung JOIN nachrichten n ON n.id=v.beleg WHERE (e.gespraech IN "
            "$bereich)!=(n.gespraech IN $bereich)",
            "SELECT count(*) FROM nachrichten WHERE gespraech IN $bereich AND rolle IN "
            "('nutzer','assistent')",
            "SELECT count(*) FROM arbeitsdokumente WHERE gespraech IN $bereich",
            "SELECT count(*) FROM nachrichten WHERE gespraech IN $bereich AND rolle!='geloescht'",
            "SELECT count(*) FROM arbeit WHERE gespraech IN $bereich AND art!='geloescht'",
        };
        const double zaehlen = bench::bestzeit_ms(runden, [&] {
            // SQLite does not accept IN $bereich as it stands, so these texts work only through
            // bereich_zaehlen, which is given conversation 1 beside them. The statement itself is
            // the label of its check, so a failure names the query.
            for (const char* sql : zaehlungen)
                pruefen(kontext::bereich_zaehlen(v, 1, sql).has_value(), sql);
        });
        std::printf(
            "Loeschvorschau vollstaendig: %.1f ms, nackte Zaehlungen: %.1f ms, Faktor %.2f "
            "(Ziel hoechstens 2)\n",
            vorschau, zaehlen, vorschau / zaehlen);
    }
    fs::remove_all(ordner);
    return 0;
}
