// The context of a model step over a conversation of 2,000 messages with 30 compacted sections
// and a topic of 5,000 statements: `modellanfrage_bauen` beside serialising its final context
// once, and the compaction trigger beside loading the history it measures; best of
// KELVO_BENCH_RUNDEN=10 runs with the ratio.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/bestzeit.hpp"
#include "core/json.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/auslagerung.hpp"
#include "mitarbeiter/kontext/auswahl.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using bench::pruefen;

namespace {

// Messages 10,001 to 12,000 stay live; the 30 sections cover 1 to 10,000 before them.
void befuellen(store::Verbindung& v) {
    // Odd ids are user messages, even ones answers. Section i covers 333 ids, so section 2 runs
    // from 334 to 666, and section 30 is stretched from 9,990 to 10,000 so that no gap is left
    // before the live messages. The 5,000 statements spread over 500 threads, ten in each, and
    // each has a single version under the same id, so aktuell can be i. Their evidence
    // 10001+i%2000 points at live messages.
    pruefen(
        v.stapel(
             "BEGIN;"
             "WITH RECURSIVE n(i) AS (SELECT 10001 UNION ALL SELECT i+1 FROM n WHERE i<12000) "
             "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) SELECT i,CASE i%2 WHEN 1 THEN "
             "'nutzer' ELSE 'assistent' END,'Nachricht '||i||' über das Budget des Projekts "
             "Atlas und die nächsten Schritte',i,1 FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500) "
             "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) SELECT i,1,'Faden '||i FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
             "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) SELECT "
             "i,1,1+i%500,'k'||i,i FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
             "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
             "SELECT i,i,1,'Aussage '||i||' zum Budget',10001+i%2000,'Zitat','KI',i FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
             "INSERT INTO gedaechtnis_zuordnung SELECT 10000+i,1+i%500,0.5 FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<30) "
             "INSERT INTO "
             "gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
             "SELECT i,1,i*333-332,CASE i WHEN 30 THEN 10000 ELSE i*333 END,"
             "'{\"zusammenfassung\":\"Abschnitt '||i||' zum Budget\",\"behandelteNachrichten\":[],"
             "\"notizen\":[]}','','',i FROM n;"
             "COMMIT;")
            .has_value(),
        "Befuellen");
}

}  // namespace

// One database serves all measurements. The time for writing the finished context, schreiben, is
// the yardstick for the building step and for the three ways of reading statements; only the
// compaction trigger is held against something else, the loading of the history.
int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(10);
    // The process id in the name keeps two runs at the same time from sharing a folder.
    const auto ordner =
        fs::temp_directory_path() / ("kelvo_bench_kontext_" + std::to_string(getpid()));
    fs::create_directories(ordner);
    {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
        pruefen(db.has_value(), "Oeffnen");
        // Has to be the conversation that befuellen writes its rows to.
        db->gespraech = 1;
        befuellen(db->verbindung);
        const mitarbeiter::Einstellungen einstellungen{};
        const std::string anweisung(30'000, 'a');
        const nlohmann::json eingabe = {{"art", "chat"},
                                        {"nutzerauftrag", "Wie steht das Budget von Atlas?"}};

        // Stays null until the first build has succeeded; from then on it holds that context, and
        // every later round writes the same one.
        nlohmann::json gebaut;
        // In turns, the ratio the median of each turn's pair: a load that comes and goes falls on
        // both alike.
        const auto paar = bench::paarzeiten_ms(
            runden,
            [&] {
                auto a =
                    mitarbeiter::modellanfrage_bauen(*db, einstellungen, anweisung, eingabe, 6'000,
                                                     nlohmann::json::object(), std::nullopt, 1);
                pruefen(a.has_value(), "Bauen");
                // Parsing happens once, inside the first timed build; the rounds after it time the
                // build alone. The comparison needs the parsed form because it measures turning
                // JSON into text.
                if (gebaut.is_null()) {
                    auto gelesen = core::json::parse(a->kontext);
                    pruefen(gelesen.has_value(), "Kontext lesen");
                    gebaut = std::move(*gelesen);
                }
            },
            [&] {
                // Without a built context there is nothing to write yet, so a call that came
                // before the first build would end here.
                if (gebaut.is_null()) return;
                const auto text = core::json::dump(gebaut);
                // The yardstick is the dump plus a token estimate of the instruction and of the
                // text. Checking the sum also makes use of both results.
                pruefen(
                    mitarbeiter::token_schaetzen(anweisung) + mitarbeiter::token_schaetzen(text) >
                        0,
                    "Schreiben");
            });
        const double bauen = paar.erste_ms;
        const double schreiben = paar.zweite_ms;
        // Two ratios are printed: paar.faktor is the median over the pairs, bauen / schreiben the
        // quotient of the best times, which may come from different rounds.
        std::printf(
            "modellanfrage_bauen (2.000 Nachrichten, 30 Abschnitte, 5.000 Aussagen): "
            "%.1f ms, den fertigen Kontext einmal schreiben: %.2f ms, Faktor %.2f (Median "
            "der Paare; der besten Zeiten %.2f; Ziel hoechstens 5)\n",
            bauen, schreiben, paar.faktor, bauen / schreiben);
        // Its share of reading the statements that can lead, beside loading all 5,000 with their
        // care state and the bare query stepping all of them, which a step no longer does.
        const auto rang = bench::bestzeit_ms(runden, [&] {
            pruefen(
                kontext::rangkandidaten_laden(db->verbindung, 1, "Wie steht das Budget von Atlas?",
                                              nlohmann::json::array(), 30)
                    .has_value(),
                "Rangkandidaten");
        });
        const auto aussagen = bench::bestzeit_ms(runden, [&] {
            pruefen(kontext::themenaussagen_laden(db->verbindung, 1).has_value(), "Aussagen");
        });
        const auto abfrage = bench::bestzeit_ms(runden, [&] {
            // Preparing and binding are part of each round, so the time is that of the whole
            // query, not of the stepping alone.
            auto a = db->verbindung.vorbereiten(kontext::kThemenaussagenSql);
            pruefen(a.has_value(), "Abfrage");
            a->binden(std::int64_t{1});
            std::size_t n = 0;
            while (*a->schritt()) {
                const auto z = a->zeile();
                // Fetching each column makes the query hand over its values; stepping alone would
                // leave that work out.
                for (int i = 0; i < z.spalten(); ++i) (void)z.roh(i);
                ++n;
            }
            // One row per statement written by befuellen. Whoever changes that number there has to
            // change it here and in the printed texts as well.
            pruefen(n == 5000, "5.000 Zeilen");
        });
        std::printf(
            "  davon die fuehrenden Aussagen lesen: %.2f ms (Faktor %.2f); zum Vergleich "
            "alle 5.000 Aussagen laden: %.1f ms (Faktor %.2f), ihre nackte Abfrage: %.1f ms "
            "(Faktor %.2f)\n",
            rang, rang / schreiben, aussagen, aussagen / schreiben, abfrage, abfrage / schreiben);

        const kontext::Verdichtungsgrenze grenze{.fenster_token = 250'000,
                                                 .antwort_token = 6'000,
                                                 .ab_prozent = 70,
                                                 .automatisch = true};
        const auto [faellig, laden] = bench::bestzeiten_ms(
            runden,
            [&] {
                // Only checks that the call worked, not whether compaction is due. Instruction and
                // input are those of the build above.
                pruefen(kontext::verdichtung_faellig(db->verbindung, 1, grenze, anweisung, eingabe)
                            .has_value(),
                        "Faellig");
            },
            [&] {
                pruefen(kontext::gespraechsverlauf_laden(db->verbindung, 1, std::nullopt, {})
                            .has_value(),
                        "Laden");
            });
        std::printf(
            "verdichtung_faellig (2.000 Nachrichten): %.2f ms, den Verlauf laden: %.2f ms, "
            "Faktor %.2f (Ziel hoechstens 1,5)\n",
            faellig, laden, faellig / laden);
    }
    std::error_code fehler;
    // Any value of KELVO_BENCH_BEHALTEN, even an empty one, keeps the folder. With the error code
    // a failed removal does not throw, so the run still ends with 0.
    if (!std::getenv("KELVO_BENCH_BEHALTEN")) fs::remove_all(ordner, fehler);
    return 0;
}
