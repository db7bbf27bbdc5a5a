// The activity feed that every chat job loads: `aktivitaeten_laden` on
// 100,000 actions over 10,000 jobs and ten conversations, for a conversation
// with recent actions and for one whose actions are all older than 24 hours,
// each beside the bare read of 20 action rows by primary key.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bestzeit.hpp"
#include "bench/nackte_abfragen.hpp"
#include "mitarbeiter/chat/aktivitaeten.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(20);
    constexpr std::int64_t kJetzt = 2'000'000'000'000;
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_aktivitaeten_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    bench::pruefen(db.has_value(), "oeffnen");
    auto& v = db->verbindung;
    // Jobs and actions dealt round-robin over the conversations, so every
    // conversation's rows are spread over the whole table. Conversation 1's
    // actions are an hour old; conversation 2's are all two days old.
    bench::sql(
        v,
        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<10) "
        "INSERT INTO gespraeche(id,titel,zeit) SELECT i,'G'||i,0 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) SELECT i,'chat',"
        "'{\"text\":\"Auftrag\"}',i,'erledigt',1+(i%10) FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
        "SELECT 1+(i%10000),'mail.ordner_anlegen','{\"konto\":\"a@x.de\",\"name\":\"R\","
        "\"betreff\":\"lang\"}','erledigt','{\"ordner\":{\"name\":\"R\"},\"kennung\":\"k\"}',"
        "CASE 1+((1+(i%10000))%10) WHEN 2 THEN " +
            std::to_string(kJetzt - 2 * 86'400'000) + " ELSE " +
            std::to_string(kJetzt - 3'600'000) + " END,1+((1+(i%10000))%10) FROM n");
    const std::string pfad = (ordner / "mitarbeiter.db").string();
    static const char* const kRoh[] = {
        "SELECT id,arbeit,werkzeug,argumente,ergebnis,zeit,status FROM aktionen WHERE id IN "
        "(99981,99982,99983,99984,99985,99986,99987,99988,99989,99990,99991,99992,99993,99994,"
        "99995,99996,99997,99998,99999,100000)",
        nullptr};
    double roh = 1e300;
    for (int i = 0; i < runden; ++i) roh = std::min(roh, bench::nackt(pfad, kRoh));
    for (const auto& [gespraech, was] :
         {std::pair<std::int64_t, const char*>{1, "mit neuen Aktionen"},
          {2, "nur Aktionen älter als 24 h"}}) {
        db->gespraech = gespraech;
        std::size_t anzahl = 0;
        const double feed = bench::bestzeit_ms(runden, [&] {
            auto f = mitarbeiter::aktivitaeten_laden(*db, 0, kJetzt);
            bench::pruefen(f.has_value(), "aktivitaeten_laden");
            anzahl = f->size();
        });
        std::printf(
            "aktivitaeten_laden, Gespräch %s (100.000 Aktionen, 10.000 Aufträge, 10 Gespräche): "
            "%.3f ms, %zu Einträge; 20 Aktionszeilen nach Schlüssel: %.3f ms; Verhältnis %.1f\n",
            was, feed, anzahl, roh, feed / roh);
    }
    fs::remove_all(ordner);
    return 0;
}
