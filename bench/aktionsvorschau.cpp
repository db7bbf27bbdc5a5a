// The display step of the action previews, `aktion_vorschau_bauen`, which runs
// on every chat poll: the 100 actions of `agent_stand`, half of them mail
// message actions without a stored preview (each loads its mail and the
// account's folder list), the other half with a stored preview and a mail
// reference, beside loading the same mails and the folder list bare. The
// listing loads an account's folder list once.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bestzeit.hpp"
#include "bench/leserbetrieb.hpp"
#include "bench/nackte_abfragen.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using nlohmann::json;

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(10);
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_vorschau_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    {
        auto s = store::store_open_in_data_dir(ordner);
        bench::pruefen(s.has_value(), "tarvex.db");
        // 60 folders five levels deep and 5,000 mails in account k.
        bench::sql(s->db(),
                   "INSERT INTO accounts VALUES ('k','K','k@x.de','imap');"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<60) "
                   "INSERT INTO folders(id,account,parent,name,role,total,unread) SELECT "
                   "'f'||i,'k',CASE WHEN i%5=1 THEN NULL ELSE 'f'||(i-1) END,'Ordner '||i,"
                   "'other',0,0 FROM n;"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
                   "INSERT INTO messages(id,account,folder,thread,from_email,from_name,subject,"
                   "received_at,is_read,is_flagged,vorschau) SELECT 'm'||i,'k','f'||(1+i%60),"
                   "'t'||i,'a@x.de','Anna','Betreff '||i,i,0,0,'Text der Nachricht '||i FROM n;"
                   "INSERT INTO message_bodies(zeile,body_text) SELECT rowid,vorschau FROM "
                   "messages;");
    }
    json aktionen = json::array();
    for (int i = 1; i <= 100; ++i) {
        const std::string mail = "m" + std::to_string(i * 40);
        if (i % 2)
            aktionen.push_back(
                {{"werkzeug", "mail.verschieben"},
                 {"argumente", {{"konto", "k"}, {"kennung", mail}, {"ordner", "f5"}}}});
        else
            aktionen.push_back(
                {{"werkzeug", "mail.senden"},
                 {"argumente",
                  {{"konto", "k"},
                   {"antwortAuf", mail},
                   {"_kelvoOperationPreview", {{"kind", "operation"}, {"summary", "S"}}}}}});
    }
    auto anwendung = bench::leserbetrieb(ordner);
    json ergebnis;
    const double vorschau = bench::bestzeit_ms(runden, [&] {
        ergebnis = aktionen;
        mitarbeiter::aktion_vorschau_bauen(anwendung, ergebnis);
    });
    bench::pruefen(ergebnis[0]["preview"]["resolved"] == true, "Vorschau");
    bench::pruefen(ergebnis[1]["references"].size() == 1, "Bezug");

    // The same reads bare: each action's mail, and the account's folder list
    // with its counts once.
    std::vector<std::string> anweisungen{
        "SELECT * FROM folders WHERE account='k' ORDER BY rowid",
        "SELECT folder,count(*),sum(is_read=0) FROM messages WHERE account='k' GROUP BY folder"};
    for (int i = 1; i <= 100; ++i)
        anweisungen.push_back("SELECT * FROM messages WHERE account='k' AND id='m" +
                              std::to_string(i * 40) + "'");
    std::vector<const char*> zeiger;
    for (const auto& a : anweisungen) zeiger.push_back(a.c_str());
    zeiger.push_back(nullptr);
    const std::string pfad = (ordner / "tarvex.db").string();
    double roh = 1e300;
    for (int i = 0; i < runden; ++i) roh = std::min(roh, bench::nackt(pfad, zeiger.data()));
    std::printf(
        "aktion_vorschau_bauen, 100 Aktionen (50 ohne gespeicherte Vorschau): %.2f ms; dieselben "
        "Mails und Ordnerlisten nackt: %.2f ms; Verhältnis %.1f\n",
        vorschau, roh, vorschau / roh);
    fs::remove_all(ordner);
    return 0;
}
