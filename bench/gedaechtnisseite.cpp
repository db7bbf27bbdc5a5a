// The memory page over a topic of 5,000 memories, 100 sections and 500 threads: the state view
// (`agent_gedaechtnis_stand` through `Dispatcher::timed_invoke` until its answer arrives, and on
// an open connection) beside the bare SELECTs of its lists and its topic file, measured in
// turns, and a hybrid
// search with every vector cached beside the word search alone (in turns too), and the same search
// once every stored vector text must be read again; best of KELVO_BENCH_RUNDEN=20 runs, the ratios
// the median of each turn's pair.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "agent/einbett_testserver.hpp"
#include "bench/bestzeit.hpp"
#include "core/laufzeit.hpp"
#include "core/sha256.hpp"
#include "mitarbeiter/arbeit/gedaechtnisstand.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/intelligenz.hpp"
#include "mitarbeiter/kontext/themenakte.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "shell/app_state.hpp"
#include "shell/mitarbeiter/gedaechtnisbefehle.hpp"
#include "shell/testdata/befehl_senden.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using bench::pruefen;

namespace {

// Measures two things a user of the memory page waits for, its state view and its search, each
// against plainer work on the same seeded database. The state command runs through a dispatcher
// that is given the data folder, while the comparison queries use the connection opened in main.
// The searches come second because they need the vectors that vektoren_ablegen writes. This width
// is shared by the stored vectors and the test server that embeds the question, so both sides of a
// comparison have the same length. After each main measurement, single parts are timed alone to
// show where the time goes.
constexpr std::size_t kBreite = 256;

// Memory, version and evidence message share the number i, so aktuell can be set to i before the
// version row exists. Threads are dealt out by 1 + i % 500: i = 499 goes to thread 500, i = 500 to
// thread 1, ten memories for each. Section i covers messages i*50-49 to i*50, so section 1 holds 1
// to 50 and section 100 holds 4951 to 5000, without gap or overlap. The insert into
// gedaechtnis_zuordnung names no columns and depends on their number and order.
void befuellen(store::Verbindung& v) {
    pruefen(
        v.stapel(
             "BEGIN;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
             "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) SELECT i,'nutzer','Nachricht "
             "'||i"
             "||' über das Budget',i,1 FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500) "
             "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) SELECT i,1,'Faden '||i FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
             "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) SELECT "
             "i,1,1+i%500,'k'||i,i FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
             "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
             "SELECT i,i,1,'Aussage '||i||' zum Budget',i,'Zitat','KI',i FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
             "INSERT INTO gedaechtnis_zuordnung SELECT i,1+i%500,0.5 FROM n;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100) "
             "INSERT INTO "
             "gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
             "SELECT i,1,i*50-49,i*50,'{\"zusammenfassung\":\"Abschnitt '||i||'\"}','','',i FROM n;"
             "COMMIT;")
            .has_value(),
        "Befuellen");
}

// Every statement's vector in the cache, as a search would have stored it.
void vektoren_ablegen(mitarbeiter::MitarbeiterDb& db, const std::string& raum) {
    // The statements are read back through the same layer that serves the topic, so each one
    // carries the version number its vector is filed under.
    auto aussagen = kontext::erinnerungen_des_themas(db.verbindung, 1);
    pruefen(aussagen.has_value(), "Aussagen");
    // One transaction around all 5,000 inserts spares a commit for each row.
    pruefen(db.verbindung.stapel("BEGIN").has_value(), "Begin");
    for (const auto& a : *aussagen) {
        // Both the vector and the hash are made from this text. It has to be the wording the
        // search itself forms for a statement, or the stored hash would not fit.
        const auto text = mitarbeiter::aussage_suchtext(a);
        // The vector comes straight from the test server's own function, without a request, so
        // stored vectors and the embedded question have one source.
        auto n =
            mitarbeiter::einbettung_normieren(agent::EinbettTestserver::vektor_fuer(text, kBreite));
        pruefen(n.has_value(), "Normieren");
        nlohmann::json j = nlohmann::json::array();
        for (const float x : *n) j.push_back(static_cast<double>(x));
        // The five values go in by position: space, version, hash of the text, width and the
        // vector as JSON. OR REPLACE lets an existing row with the same key be overwritten instead
        // of failing.
        pruefen(db.verbindung
                    .ausfuehren("INSERT OR REPLACE INTO gedaechtnis_vektoren VALUES(?,?,?,?,?)",
                                raum, a["version"].get<std::int64_t>(), core::sha256_hex(text),
                                static_cast<std::int64_t>(kBreite), j.dump())
                    .has_value(),
                "Vektor");
    }
    // Without this commit the rows would stay in an open transaction on the connection that the
    // searches use next.
    pruefen(db.verbindung.stapel("COMMIT").has_value(), "Commit");
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(20);
    const auto ordner =
        fs::temp_directory_path() / ("kelvo_bench_seite_" + std::to_string(getpid()));
    fs::create_directories(ordner);
    {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
        pruefen(db.has_value(), "Oeffnen");
        // The word search below is called with the handle and the query alone, so this field is
        // the only place in that call that names the conversation.
        db->gespraech = 1;
        auto& v = db->verbindung;
        befuellen(v);

        // The command as the page calls it: through the bridge's entry until its answer.
        core::Laufzeit laufzeit{4};
        auto state = std::make_shared<shell::AppState>();
        // The command's state knows the folder, not the handle opened above, so the dispatcher's
        // time includes reaching the database from there.
        state->datenordner = ordner;
        auto zustaende = std::make_shared<shell::Zustaende>();
        zustaende->verwalten(state);
        shell::Befehlstabelle tabelle;
        // The table must be filled before it is moved into the dispatcher; afterwards this
        // variable is no longer to be used.
        shell::gedaechtnisbefehle_eintragen(tabelle);
        // Declared after laufzeit and zustaende, the dispatcher is destroyed before them. The
        // empty callback drops whatever is sent to it, since only the answer counts here.
        shell::Dispatcher dispatcher(std::move(tabelle), zustaende, laufzeit,
                                     [](std::string_view, std::uint64_t, std::string_view) {});
        // The bare queries are run without binding, so the parameter is replaced by conversation 1
        // in the text. This works as long as ?1 is the only parameter that begins that way: ?12
        // would turn into 12.
        std::string aussagen(kontext::kThemenaussagenSql);
        for (auto p = aussagen.find("?1"); p != std::string::npos; p = aussagen.find("?1"))
            aussagen.replace(p, 2, "1");
        // The first four statements are the page's lists, the other five belong to the topic file.
        // The array holds std::string because one entry is put together at run time.
        const std::string abfragen[] = {
            "SELECT id,titel FROM gedaechtnis_themen WHERE kreis=1 ORDER BY id",
            "SELECT a.id,a.gespraech,a.von,a.bis,a.inhalt,a.zeit,a.gesperrt FROM "
            "gedaechtnis_abschnitte a JOIN gespraech_themen g ON g.gespraech=a.gespraech WHERE "
            "g.thema=(SELECT thema FROM gespraech_themen WHERE gespraech=1) ORDER BY a.id DESC "
            "LIMIT "
            "100",
            "SELECT e.id,e.schluessel,e.aktuell,e.gesperrt,f.titel,(SELECT count(*) FROM "
            "gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND k.status='offen') AS offen,f.id "
            "FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON g.gespraech=e.gespraech "
            "JOIN "
            "gedaechtnis_faeden f ON f.id=e.faden WHERE g.thema=(SELECT thema FROM "
            "gespraech_themen "
            "WHERE gespraech=1) AND e.aktuell>0 ORDER BY offen DESC,e.id DESC",
            "SELECT f.id,f.titel,count(z.nachricht) FROM gedaechtnis_faeden f LEFT JOIN "
            "gedaechtnis_zuordnung z ON z.faden=f.id WHERE f.gespraech=1 GROUP BY f.id",
            // The topic file: its statements, their reasons, conversations and follow-ups.
            aussagen,
            "SELECT version,text FROM gedaechtnis_begruendungen",
            "SELECT id,titel,archiviert FROM gespraeche WHERE id=1",
            "SELECT id,gespraech,titel,art,status,faellig_ms FROM wiedervorlagen WHERE gespraech=1",
            "SELECT id,'abschnitt',gespraech FROM gedaechtnis_abschnitte WHERE gespraech=1",
        };
        const auto stand_holen = [&] {
            // get() waits for the answer, so the time runs until it has arrived. An answer that is
            // not a success fails the check and cannot pass for a fast one.
            auto antwort = shell::test::befehl_senden(dispatcher, "agent_gedaechtnis_stand",
                                                      R"({"gespraech":1})");
            pruefen(antwort && antwort->get().art == platform::Antwortart::erfolg,
                    "agent_gedaechtnis_stand");
        };
        const auto nackt_lesen = [&] {
            for (const auto& sql : abfragen) {
                // Each statement is prepared anew in each round, so parsing the SQL is part of the
                // bare time.
                auto a = v.vorbereiten(sql);
                pruefen(a.has_value(), sql.c_str());
                // All rows are stepped through, but only the first column, an integer in each
                // statement, is taken out. No text is copied and no JSON built, which makes this
                // the lower bound.
                pruefen(a->alle([](const store::Zeile& z) { return z.i64(0); }).has_value(),
                        sql.c_str());
            }
        };
        // In turns, the ratio the median of each turn's pair: a load that comes and goes on the
        // machine falls on both alike.
        const auto paar = bench::paarzeiten_ms(runden, stand_holen, nackt_lesen);
        const double stand = paar.erste_ms;
        const double nackt = paar.zweite_ms;
        // The same view without dispatcher and without opening the database: the gap to the time
        // above is what the way through the command costs.
        const double offen = bench::bestzeit_ms(runden, [&] {
            pruefen(mitarbeiter::gedaechtnis_stand(*db, 0).has_value(), "Stand offen");
        });
        // The two parts are timed in rounds of their own, each with its own best run, so they need
        // not add up to the time of the whole view.
        const double intelligenz = bench::bestzeit_ms(
            runden, [&] { pruefen(kontext::intelligenz_stand(v, 1).has_value(), "Intelligenz"); });
        const double akte = bench::bestzeit_ms(
            runden, [&] { pruefen(kontext::themenakte_bauen(v, 1).has_value(), "Akte"); });
        // The two factors can differ. Pairs of 10/5, 12/4 and 9/5 ms have the ratios 2.0, 3.0 and
        // 1.8 with the median 2.0, while the best times 9 and 4 give 2.25.
        std::printf(
            "agent_gedaechtnis_stand (5.000 Erinnerungen): %.1f ms ueber den Dispatcher, "
            "%.1f ms auf offener Verbindung (davon Listen %.1f ms, Themenakte %.1f ms), "
            "nackte Abfragen: %.1f ms, Faktor %.2f (Median der Paare; der besten Zeiten "
            "%.2f; Ziel hoechstens 3)\n",
            stand, offen, intelligenz, akte, nackt, paar.faktor, stand / nackt);

        agent::EinbettTestserver server(kBreite);
        mitarbeiter::Suchzugang zugang;
        zugang.gespraech = 1;
        zugang.klient =
            agent::einbetter_neu(server.basis(), "e5", std::nullopt, agent::einbett_zeitlimit);
        // The space is formed from the same address and model name as the client above. The
        // vectors are stored under it next, so both have to agree for the search to find them.
        zugang.raum = mitarbeiter::suchraum(server.basis(), "e5");
        // This has to come before the first hybrid search, whose check expects all 5,000
        // statements to be indexed already.
        vektoren_ablegen(*db, zugang.raum);
        // In pairs as well.
        const auto such_paar = bench::paarzeiten_ms(
            runden,
            [&] {
                // Mode and count are checked in each round, so a search that fell back to words or
                // lacked vectors cannot pass as a hybrid time.
                auto r = mitarbeiter::gedaechtnis_suchen(*db, "Budget Aussage", &zugang);
                pruefen(r.has_value() && (*r)["modus"] == "hybrid" && (*r)["indexiert"] == 5000,
                        "Hybrid");
            },
            [&] {
                // Leaving out the access is the only difference from the call above; query and
                // database are the same.
                pruefen(mitarbeiter::gedaechtnis_suchen(*db, "Budget Aussage").has_value(), "Wort");
            });
        // A new mark, as a deleted vector row leaves it: every stored text is read again.
        const double neu_gelesen = bench::bestzeit_ms(runden, [&] {
            // The mark is set inside the round, because the search that follows would otherwise
            // make the next round cheap again. 16 random bytes give 32 hex digits, so the value
            // practically never repeats. An UPDATE adds no row, so the mark must already exist;
            // its own short time is counted too.
            pruefen(v.stapel("UPDATE meta SET wert=lower(hex(randomblob(16))) WHERE "
                             "id='gedaechtnisVektorStand'")
                        .has_value(),
                    "Marke");
            auto r = mitarbeiter::gedaechtnis_suchen(*db, "Budget Aussage", &zugang);
            pruefen(r.has_value() && (*r)["indexiert"] == 5000, "Neu gelesen");
        });
        const double hybrid = such_paar.erste_ms;
        const double wort = such_paar.zweite_ms;
        std::printf(
            "Hybride Suche (5.000 Aussagen im Zwischenspeicher): %.1f ms, Wortsuche: %.1f ms, "
            "Faktor %.2f (Median der Paare; der besten Zeiten %.2f; Ziel hoechstens 3); "
            "nach einer Loeschung (alle Vektortexte neu gelesen): %.1f ms\n",
            hybrid, wort, such_paar.faktor, hybrid / wort, neu_gelesen);
        // Its parts: the messages and sections by their words, and counting the statements; and
        // a search that no statement matches, which passes all of them.
        const double originale = bench::bestzeit_ms(runden, [&] {
            pruefen(kontext::gedaechtnis_wortsuche(v, 1, "Budget Aussage").has_value(),
                    "Originale");
        });
        const double zaehlen = bench::bestzeit_ms(
            runden, [&] { pruefen(kontext::aussagen_zaehlen(v, 1).has_value(), "Zaehlen"); });
        // The seeded statements contain no such word. The check for an empty list makes sure that
        // the search really went through without a hit.
        const double leer = bench::bestzeit_ms(runden, [&] {
            auto r = mitarbeiter::gedaechtnis_suchen(*db, "Zeppelin");
            pruefen(r.has_value() && (*r)["erinnerungen"].empty(), "Ohne Treffer");
        });
        std::printf(
            "  davon Nachrichten und Abschnitte nach Woertern: %.1f ms, die Aussagen "
            "zaehlen: %.1f ms; Wortsuche ohne Treffer: %.1f ms\n",
            originale, zaehlen, leer);
        // The hybrid search's own parts: the query's embedding over loopback, and reading every
        // statement the meaning ranking weighs.
        const std::string frage = "Budget Aussage";
        // The span views the one string without copying it, so frage has to outlive the call. Its
        // wording is that of the hybrid search, which makes the embedding comparable.
        const double einbetten = bench::bestzeit_ms(runden, [&] {
            pruefen(mitarbeiter::suchzugang_einbetten(zugang, std::span(&frage, 1)).has_value(),
                    "Einbetten");
        });
        // This reads the candidates without scoring them, so it shows the share that grows with
        // the number of statements.
        const double kandidaten = bench::bestzeit_ms(
            runden, [&] { pruefen(kontext::wortkandidaten_alle(v, 1).has_value(), "Kandidaten"); });
        std::printf(
            "  davon in der hybriden Suche die Frage einbetten: %.1f ms, alle Aussagen "
            "lesen: %.1f ms\n",
            einbetten, kandidaten);
    }
    // The block above has ended, so database, dispatcher and test server are gone before their
    // folder is deleted.
    fs::remove_all(ordner);
    return 0;
}
