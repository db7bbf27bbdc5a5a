// One step of a co-worker job: a chat job "Hallo" carried to its stored
// answer by `arbeit_verarbeiten` against a scripted endpoint on loopback that
// answers at once, beside the bare round trips of the step's two requests (the
// message's topic routing and the answer) to that endpoint and beside the bare
// SQL statements the step writes; and the build of the instruction text with
// the full catalogue, per step.

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "agent/einbett_testserver.hpp"
#include "bench/bestzeit.hpp"
#include "bench/leserbetrieb.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/chateingang/eingang.hpp"
#include "mitarbeiter/lauf/verarbeitung.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using namespace std::chrono_literals;

namespace {

using bench::pruefen;

// What one chat step writes, as bare statements on a connection of its own.
double nackt(const std::string& pfad, int runden) {
    sqlite3* db = nullptr;
    pruefen(sqlite3_open_v2(pfad.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
            "open");
    const char* const anweisungen[] = {
        "SELECT status FROM arbeit WHERE id=1",
        "UPDATE arbeit SET status='laeuft' WHERE id=1 AND status!='abgebrochen'",
        "INSERT OR REPLACE INTO meta VALUES('runningJob','1')",
        "INSERT OR REPLACE INTO meta VALUES('runningConversation','1')",
        "INSERT OR REPLACE INTO meta VALUES('status','x')",
        "INSERT OR IGNORE INTO verbrauch(tag) VALUES(1)",
        "UPDATE verbrauch SET aufrufe=aufrufe+1 WHERE tag=1 AND aufrufe<1000000",
        "SELECT id,rolle,text,zeit FROM nachrichten WHERE gespraech=1 ORDER BY id DESC LIMIT 2000",
        "UPDATE arbeit SET inhalt='{}' WHERE id=1",
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) VALUES('assistent','x',1,1,1)",
        "UPDATE arbeit SET status='erledigt' WHERE id=1",
        nullptr};
    const auto t = bench::bestzeit_ms(runden, [&] {
        for (auto* s = anweisungen; *s; ++s) {
            sqlite3_stmt* st = nullptr;
            pruefen(sqlite3_prepare_v2(db, *s, -1, &st, nullptr) == SQLITE_OK, *s);
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
            sqlite3_finalize(st);
        }
    });
    sqlite3_close(db);
    return t;
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(20);
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_schritt_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    pruefen(store::store_open_in_data_dir(ordner).has_value(), "tarvex.db");
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    pruefen(db.has_value(), "oeffnen");

    agent::EinbettTestserver fake;
    const auto antwort = agent::EinbettTestserver::chat(
        R"({"antwort":"Hallo zurück.","werkzeug":"","argumente":"{}"})");
    // The routing of the user's message to topics asks first; "Hallo" names none.
    const auto zuordnung = agent::EinbettTestserver::chat(R"({"themen":[],"fakten":[]})");
    fake.antworten([&](const nlohmann::json& anfrage, httplib::Response& res) {
        const auto anweisung = anfrage["messages"][0].value("content", "");
        (anweisung.starts_with("Ordne eine neue Nutzernachricht") ? zuordnung : antwort)(anfrage,
                                                                                         res);
    });
    std::shared_ptr<const agent::KiVerbindung> modell =
        agent::modellverbindung_neu(fake.basis(), "bench", std::nullopt, 30s, 30s);
    const auto r = mitarbeiter::test::vollregister();
    // The step on the shared reader, as the running program gives it.
    auto anwendung = bench::leserbetrieb(ordner);
    mitarbeiter::Arbeitsumgebung u;
    u.register_ = &r;
    u.betrieb = &anwendung;
    u.modell = [&]() -> mitarbeiter::Ergebnis<std::shared_ptr<const agent::KiVerbindung>> {
        return modell;
    };

    // The host: the whole run, the model's round trip taken out.
    double schritt = 1e300;
    double rundreise = 1e300;
    for (int i = 0; i < runden; ++i) {
        pruefen(mitarbeiter::nutzernachricht_verarbeiten(*db, "Hallo", std::nullopt, 1).has_value(),
                "chat");
        const auto id = db->verbindung.letzte_rowid();
        auto g = mitarbeiter::naechste_arbeit_holen(*db, 1);
        pruefen(g && *g, "holen");
        const auto vorher = fake.anfragen().size();
        const auto a = std::chrono::steady_clock::now();
        pruefen(
            mitarbeiter::arbeit_verarbeiten(u, *db, (*g)->id, (*g)->art, (*g)->inhalt).has_value(),
            "schritt");
        const auto b = std::chrono::steady_clock::now();
        const auto anfragen = fake.anfragen();
        pruefen(anfragen.size() == vorher + 2, "Zuordnung und Antwort");
        (void)id;
        // The same requests once more, bare.
        double bloss = 0;
        for (auto k = vorher; k < anfragen.size(); ++k) {
            const auto anfrage = nlohmann::json::parse(anfragen[k].body);
            agent::Anfrage nackt_anfrage{anfrage["messages"][0]["content"].get<std::string>(),
                                         anfrage["messages"][1]["content"].get<std::string>(),
                                         nlohmann::json::object(), 1024};
            const auto c = std::chrono::steady_clock::now();
            pruefen(modell->antwort_holen(nackt_anfrage).has_value(), "rundreise");
            const auto d = std::chrono::steady_clock::now();
            bloss += std::chrono::duration<double, std::milli>(d - c).count();
        }
        rundreise = std::min(rundreise, bloss);
        schritt = std::min(schritt, std::chrono::duration<double, std::milli>(b - a).count());
    }
    const double wirt = std::max(schritt - rundreise, 0.0);
    const double sql = nackt((ordner / "mitarbeiter.db").string(), runden);

    const auto& katalog = mitarbeiter::werkzeugkatalog(r);
    std::size_t laenge = 0;
    const double anweisung = bench::bestzeit_ms(runden, [&] {
        laenge = mitarbeiter::persona_prompt_bauen("Knapp.",
                                                   mitarbeiter::werkzeugangebot(r, {.chat = true}))
                     .size();
    });
    std::printf("Schritt (Chat, Endantwort): %.2f ms, davon Modellrundreisen %.2f ms\n", schritt,
                rundreise);
    std::printf("Wirt ohne Rundreisen: %.2f ms; nackte Anweisungen: %.3f ms; Verhältnis %.1f\n",
                wirt, sql, sql > 0 ? wirt / sql : 0.0);
    std::printf("Wirt zu Rundreisen: %.2f\n", rundreise > 0 ? wirt / rundreise : 0.0);
    std::printf("Anweisungstext mit Katalog (%zu Einträge, %zu Bytes): %.3f ms je Schritt\n",
                katalog.size(), laenge, anweisung);
    fs::remove_all(ordner);
    return 0;
}
