// The self-evaluation: one step's host work (instructions head, suite,
// signature, request of a case) beside the model mock's round trip for that
// request; and the report the settings page polls every 5 s with ten
// finished runs (1,200 results with 3,000-character traces) beside the bare
// SELECTs of the same rows, with the size of its answer.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "agent/mock_llm.hpp"
#include "bench/bestzeit.hpp"
#include "bench/nackte_abfragen.hpp"
#include "core/json.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/evaluation/pruefzyklus.hpp"
#include "mitarbeiter/evaluation/steuerung.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"
#include "platform/system.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using namespace std::chrono_literals;

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    platform::freigegebenen_speicher_behalten();  // as the app at its start
    const int runden = bench::runden_lesen(10);
    // The process id keeps runs at the same time apart. Ids come round again, so a folder left
    // under this name is cleared first; otherwise the inserts below could meet old rows.
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_evaluation_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);

    // One step's host work.
    agent::Anfrage anfrage;
    // Everything is built anew in each round, including the catalogue lookup and the whole suite,
    // though only its first case becomes a request. The request is assigned to a variable outside,
    // since the round trip and the printed sizes below use the one from the last round.
    const double wirt = bench::bestzeit_ms(runden, [&] {
        const auto& katalog = mitarbeiter::werkzeugkatalog(mitarbeiter::werkzeugregister());
        const auto kopf = mitarbeiter::persona_prompt_bauen(
            mitarbeiter::mitarbeiter_einstellungen_standard().persoenlichkeit, katalog);
        const auto suite = mitarbeiter::evaluationsfaelle_bauen();
        const auto signatur = mitarbeiter::evaluation_signatur("mock-modell", "url|m|1", kopf);
        anfrage = mitarbeiter::evaluationsanfrage_bauen(suite[0], kopf, {});
        bench::pruefen(signatur.size() == 64, "signatur");
    });
    ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 0);
    // The backslashes before the quotes remain after C++ has read the literal, so the answer's
    // JSON is already escaped for a place inside another JSON string.
    agent::test::MockLlm mock(ordner, agent::test::mock_llm_antwortregel(
                                          "@",
                                          "{\\\"antwort\\\":\\\"Gern.\\\",\\\"werkzeug\\\":"
                                          "\\\"\\\",\\\"argumente\\\":\\\"\\\"}"));
    bench::pruefen(mock.bereit(), "mock-llm");
    const auto ki =
        agent::modellverbindung_neu(mock.basis(), "mock-modell", std::nullopt, 30s, 30s);
    // The connection object is made before the clock starts, and an answer that fails ends the
    // run, so a quick refusal cannot pass as a short round trip.
    const double rundreise = bench::bestzeit_ms(runden, [&] {
        bench::pruefen(ki->antwort_holen(anfrage).has_value(), "mock-llm Antwort");
    });
    std::printf(
        "Pruefschritt Wirt (Kopf %zu Bytes, Suite, Signatur, Anfrage %zu Bytes): %.2f ms, "
        "Rundreise zum Modell-Mock: %.2f ms, Verhaeltnis %.2f\n",
        anfrage.system.size(), anfrage.nutzer.size(), wirt, rundreise, wirt / rundreise);

    // The report with ten finished runs.
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    bench::pruefen(db.has_value(), "oeffnen");
    // Each run gets 120 results: 60 cases as baseline, then the same 60 as candidate. Row i = 185
    // lands in run 2 as fall_5-1, candidate, passed. The traces are derived from the results, one
    // for each: 1,500 zero bytes give 3,000 hex digits, and each 00 turns into ab.
    bench::sql(db->verbindung,
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10) "
               "INSERT INTO evaluation_runs SELECT i,'rejected','s','mock-modell',3,1,'[]',i,i+1 "
               "FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<1199) "
               "INSERT INTO evaluation_results SELECT 1+i/120,'fall_'||(i%60)||'-'||(i%2),"
               "CASE WHEN (i/60)%2=0 THEN 'baseline' ELSE 'candidate' END,i%2,"
               "'Der fachlich richtige naechste Schritt fehlt.',1200,300 FROM n;"
               "INSERT INTO evaluation_traces SELECT run_id,case_id,variant,"
               "substr(replace(hex(zeroblob(1500)),'00','ab'),1,3000) FROM evaluation_results;"
               "INSERT INTO evaluation_incidents VALUES(1,'loop',0),(2,'calendar',0);");
    // As the command answers: its own connection, the report, the answer's text.
    std::size_t groesse = 0;
    // Serialising is timed with the report, and the length is kept outside the lambda for the
    // printed line.
    const auto antworten = [&] {
        auto b = mitarbeiter::evaluation_stand(ordner, 5);
        bench::pruefen(b.has_value(), "bericht");
        groesse = core::json::to_json(*b).size();
    };
    // Has to come before the series below: only the first call in this process can show the cost
    // of starting cold.
    const double kalt = bench::bestzeit_ms(1, antworten);
    const double bericht = bench::bestzeit_ms(runden, antworten);
    // The results are selected by the fixed run ids 1 to 10, the ones inserted above, so another
    // number of runs has to change here too. The left join keeps a result without a trace, with an
    // empty text in its place.
    static const char* const kRoh[] = {
        "SELECT id,status,model,baseline_id,created_at,finished_at FROM evaluation_runs ORDER BY "
        "id DESC LIMIT 10",
        "SELECT r.case_id,r.variant,r.passed,r.detail,r.input_tokens,r.output_tokens,"
        "coalesce(t.response,'') FROM evaluation_results r LEFT JOIN evaluation_traces t ON "
        "t.run_id=r.run_id AND t.case_id=r.case_id AND t.variant=r.variant WHERE r.run_id "
        "BETWEEN 1 AND 10 ORDER BY r.run_id DESC,r.variant,r.case_id",
        "SELECT calls,tokens FROM evaluation_usage WHERE day=0",
        "SELECT wert FROM meta WHERE id LIKE 'evaluation%'",
        "SELECT parent_id,lessons FROM evaluation_profiles WHERE id=1",
        "SELECT category,count(*) FROM evaluation_incidents GROUP BY category ORDER BY category",
        nullptr};
    const std::string pfad = (ordner / "mitarbeiter.db").string();
    // nackt hands back a time of its own, so the best is taken here by hand rather than through
    // bestzeit_ms.
    double roh = 1e300;
    for (int i = 0; i < runden; ++i) roh = std::min(roh, bench::nackt(pfad, kRoh));
    // The limit of 2 is only printed. No code compares it with the ratio, and the exit code stays
    // 0 whatever the figures are.
    std::printf(
        "agent_evaluation_status (10 Laeufe, 1.200 Ergebnisse, Spuren je 3.000 Zeichen): %.2f ms "
        "(erster Aufruf %.2f ms; Antwort %zu Bytes), nackte SELECTs: %.2f ms, Verhaeltnis %.2f "
        "(Grenze 2)\n",
        bericht, kalt, groesse, roh, bericht / roh);
    fs::remove_all(ordner);
    return 0;
}
