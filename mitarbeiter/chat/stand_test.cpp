#include "mitarbeiter/chat/stand.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/kalender_chat/test_kalender.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

struct Zeile {
    std::string art, detail;
    std::uint64_t ms;
};

// A clock that moves `schritt` at every reading.
Standumgebung umgebung(std::chrono::milliseconds schritt, std::vector<Zeile>& zeilen) {
    Standumgebung u;
    auto jetzt = std::make_shared<std::chrono::steady_clock::time_point>();
    u.uhr = [jetzt, schritt] { return *jetzt += schritt; };
    u.leistung = [&zeilen](std::string_view a, std::uint64_t ms, std::string_view d) {
        zeilen.push_back({std::string(a), std::string(d), ms});
    };
    return u;
}

TEST(Stand, GespraechModellUndLeereFormen) {
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    std::vector<Zeile> zeilen;
    EXPECT_EQ(
        chat_stand_bauen({.betrieb = b, .gespraech = 999}, umgebung(0ms, zeilen)).error().text,
        "Dieses Gespräch ist nicht vorhanden.");
    a.sql(
        "INSERT INTO arbeit(art,inhalt,zeit,status) VALUES('chat','{\"text\":\"T\",\"kontext\":"
        "{\"art\":\"mail\",\"konto\":\"k\",\"kennung\":\"m9\"}}',1,'wartet');"
        "INSERT INTO meta VALUES('kontextStand:1','kaputt')");
    auto s = chat_stand_bauen({.betrieb = b, .modell = "m1"}, umgebung(0ms, zeilen));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->size(), 23u);
    EXPECT_EQ((*s)["gespraech"], 1);
    EXPECT_EQ((*s)["modell"], "m1");
    EXPECT_TRUE((*s)["kelServer"].is_null());
    EXPECT_EQ((*s)["topicCards"], json::array());
    EXPECT_TRUE((*s)["topicContext"].is_null());
    EXPECT_TRUE((*s)["kontext"].is_null());
    EXPECT_EQ((*s)["wiedervorlagen"]["eintraege"], json::array());
    EXPECT_EQ((*s)["wartend"], 1);
    EXPECT_EQ((*s)["aufrufe"], 0);
    EXPECT_EQ((*s)["activeJobId"], 1);
    EXPECT_EQ((*s)["status"], "Dein Auftrag ist eingereiht.");
    EXPECT_TRUE((*s)["doing"].is_null());
    ASSERT_EQ((*s)["jobs"].size(), 1u);
    // The job's mail is gone from the mail store: its context says so.
    EXPECT_EQ((*s)["jobs"][0]["context"]["titel"], "Mailangaben nicht mehr verfügbar");
    EXPECT_FALSE((*s)["einstellungen"]["aktiv"]);
    EXPECT_TRUE(zeilen.empty());
    auto ohne = chat_stand_bauen({.betrieb = b}, umgebung(0ms, zeilen));
    EXPECT_TRUE((*ohne)["modell"].is_null());
}

// The poll keeps its connection on the thread for the next one: that one starts at the first
// conversation again and sees what another connection committed in between.
TEST(Stand, WiederverwendeteVerbindungSiehtNeuesUndBeginntBeimErstenGespraech) {
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    ASSERT_TRUE(gespraech_anlegen(a.db, "Zwei", 1));
    std::vector<Zeile> zeilen;
    auto zweites = chat_stand_bauen({.betrieb = b, .gespraech = 2}, umgebung(0ms, zeilen));
    ASSERT_TRUE(zweites) << zweites.error();
    EXPECT_EQ((*zweites)["gespraech"], 2);
    EXPECT_EQ((*zweites)["wartend"], 0);
    a.sql(
        "INSERT INTO arbeit(art,inhalt,zeit,status) VALUES('chat','{\"text\":\"T\"}',1,'wartet')");
    auto danach = chat_stand_bauen({.betrieb = b}, umgebung(0ms, zeilen));
    ASSERT_TRUE(danach) << danach.error();
    EXPECT_EQ((*danach)["gespraech"], 1);
    EXPECT_EQ((*danach)["wartend"], 1);
}

TEST(Stand, LeanDuenntAktionenUndGespraecheAus) {
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    ASSERT_TRUE(gespraech_anlegen(a.db, "Zwei", 1));
    ASSERT_TRUE(gespraech_anlegen(a.db, "Drei", 1));
    // Twelve finished actions, one older one named by an approval entry,
    // one still waiting.
    for (int i = 1; i <= 12; ++i)
        a.sql("INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES(" +
              std::to_string(i) + ",1,'mail.senden','{}','erledigt'," +
              std::to_string(i <= 6 ? 100 : i) + ",1)");
    a.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES"
        "(13,1,'mail.senden','{}','freigabe',0,1)");
    ASSERT_TRUE(nachricht_einfuegen(a.db, "freigabe", "{\"id\":7}", 1));
    std::vector<Zeile> zeilen;
    auto voll = chat_stand_bauen({.betrieb = b}, umgebung(0ms, zeilen));
    EXPECT_EQ((*voll)["aktionen"].size(), 13u);
    EXPECT_EQ((*voll)["gespraeche"].size(), 3u);
    auto schlank =
        chat_stand_bauen({.betrieb = b, .gespraech = 1, .lean = true}, umgebung(0ms, zeilen));
    std::vector<std::int64_t> ids;
    for (const auto& x : (*schlank)["aktionen"]) ids.push_back(x["id"]);
    std::sort(ids.begin(), ids.end());
    // Zeit 100 for 1..6: the five newest are 6,5,4,3,2 (ties by the higher id).
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 13}));
    EXPECT_EQ((*schlank)["gespraeche"].size(), 1u);
    EXPECT_EQ((*schlank)["gespraeche"][0]["id"], 1);
}

// The lean rule on its own: seven finished actions keep the five newest,
// an eighth-newest refusal stays while an approval message names it, and a
// message that is no JSON protects nothing.
TEST(Stand, LeanRegelnDerAktionen) {
    json aktionen = json::array();
    for (int i = 1; i <= 7; ++i)
        aktionen.push_back({{"id", i}, {"status", "erledigt"}, {"zeit", 10 * i}});
    json sieben = aktionen;
    aktionen_ausduennen(sieben, json::array());
    std::vector<std::int64_t> ids;
    for (const auto& a : sieben) ids.push_back(a["id"]);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 4, 5, 6, 7}));

    aktionen.insert(aktionen.begin(), json{{"id", 20}, {"status", "abgelehnt"}, {"zeit", 1}});
    aktionen.push_back({{"id", 30}, {"status", "bestaetigt"}, {"zeit", 0}});
    aktionen.push_back({{"id", 31}, {"status", 5}, {"zeit", 0}});
    const json nachrichten = json::array({{{"rolle", "freigabe"}, {"text", "{\"id\":20}"}},
                                          {{"rolle", "freigabe"}, {"text", "{id:1}"}},
                                          {{"rolle", "nutzer"}, {"text", "{\"id\":2}"}}});
    aktionen_ausduennen(aktionen, nachrichten);
    ids.clear();
    for (const auto& a : aktionen) ids.push_back(a["id"]);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{20, 3, 4, 5, 6, 7, 30, 31}));

    json gespraeche =
        json::array({{{"id", 4}}, {{"id", 1}}, {{"id", "1"}}, json::object(), {{"id", 2}}});
    gespraeche_ausduennen(gespraeche, 1, 4);
    EXPECT_EQ(gespraeche, json::array({{{"id", 4}}, {{"id", 1}}}));
    json gleich = json::array({{{"id", 1}}, {{"id", 2}}});
    gespraeche_ausduennen(gleich, 1, 1);
    EXPECT_EQ(gleich, json::array({{{"id", 1}}}));
}

// The shared entries' thinning reads each approval message once and keeps what it named by the
// entry: over rounds whose messages are kept, replaced by a new entry of the same id and other
// text, dropped and made again (so an address may come back), it keeps what the thinning of the
// plain lists keeps.
TEST(Stand, GeteilteNachrichtenNennenWasIhrTextNennt) {
    json aktionen = json::array();
    for (int i = 1; i <= 9; ++i)
        aktionen.push_back({{"id", i}, {"status", "erledigt"}, {"zeit", 10 * i}});
    const auto freigabe = [](const std::string& text) {
        return std::make_shared<const json>(json{{"id", 1}, {"rolle", "freigabe"}, {"text", text}});
    };
    const std::vector<std::string> texte{"{\"id\":1}", "{\"id\":2}", "kein JSON", "{\"id\":2}",
                                         "{\"id\":3}"};
    Eintragsliste nachrichten{freigabe(texte[0])};
    const auto bleibende = [](json liste) {
        std::vector<std::int64_t> ids;
        for (const auto& a : liste) ids.push_back(a["id"]);
        return ids;
    };
    for (std::size_t runde = 0; runde < 3 * texte.size(); ++runde) {
        switch (runde % 3) {
            case 0:  // the same entry
                break;
            case 1:  // another entry with the same id
                nachrichten[0] = freigabe(texte[runde % texte.size()]);
                break;
            default:  // the entry dropped first, so the next one may take its address
                nachrichten.clear();
                nachrichten.push_back(freigabe(texte[(runde + 2) % texte.size()]));
        }
        auto liste = geteilt(aktionen);
        aktionen_ausduennen(liste, nachrichten);
        json ganz = aktionen;
        aktionen_ausduennen(ganz, als_json(nachrichten));
        EXPECT_EQ(bleibende(als_json(liste)), bleibende(ganz)) << "round " << runde;
    }
}

using Schritte = std::vector<std::pair<std::string, std::string>>;

// Each step written, then polled twice, the second time on the kept state: each of `listen` must
// be the list a whole build gives.
void wie_ganz_gebaut(test::Ablage& a, app::Betrieb& b, const Schritte& schritte,
                     const std::vector<std::string>& listen) {
    const Standanfrage mit_vorrat{.betrieb = b, .gespraech = 1, .lean = true};
    const Standanfrage neu_gebaut{.betrieb = b, .gespraech = 1, .lean = true, .ganz = true};
    for (const auto& [schritt, sql] : schritte) {
        if (!sql.empty()) a.sql(sql);
        auto ganz = chat_stand_bauen(neu_gebaut);
        ASSERT_TRUE(ganz) << ganz.error();
        for (int mal = 0; mal < 2; ++mal) {
            auto stuecke = chat_stand_stuecke(mit_vorrat);
            ASSERT_TRUE(stuecke) << stuecke.error();
            for (const auto& liste : listen)
                EXPECT_EQ(als_json(stuecke->listen.at(liste)).dump(), (*ganz)[liste].dump())
                    << schritt << ", poll " << mal << ", " << liste;
        }
    }
}

// A kept journal stays only while what it is built from stays: the job's logged actions and, while
// none of them changes anything, the request's text. Each step is polled twice, the second time
// on the kept state, and every journal must be the one a whole build gives.
TEST(Stand, JournalFolgtDenAktionenUndDemAuftragstext) {
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(7,'chat',"
        "'{\"text\":\"Lösche die Mail von Bea\"}','erledigt',1,1);"
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) VALUES('assistent','Fertig',2,1,"
        "7)");
    const auto text = [](const std::string& t) {
        return "UPDATE arbeit SET inhalt=json_set(inhalt,'$.text','" + t + "') WHERE id=7";
    };
    const Schritte schritte{
        {"no action, a request for a change", ""},
        {"a question instead", text("Wie spät ist es?")},
        {"a change asked again", text("Lösche die Mail von Bea bitte")},
        {"a reading action",
         "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
         "VALUES(1,7,'mail.lesen','{}','erledigt',3,1)"},
        {"a question beside the reading action", text("Was schreibt Bea?")},
        {"a changing action",
         "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
         "VALUES(2,7,'mail.senden','{\"an\":[\"bea@kelvo.test\"]}','erledigt',4,1)"},
        {"the text beside a changing action", text("Lösche die Mail von Bea")},
        {"the change waits", "UPDATE aktionen SET status='freigabe' WHERE id=2"},
        {"the changing action gone", "DELETE FROM aktionen WHERE id=2"}};
    wie_ganz_gebaut(a, b, schritte, {"nachrichten"});
}

// The job list reads the actions moved since its last poll, the journals since theirs: a poll
// that shows no answer builds no journal, so the next one with an answer asks from further back
// than the job list of the same poll. Each step is polled twice against a whole build.
TEST(Stand, JournalNachAbfragenOhneAntwortSiehtWasSichDazwischenBewegte) {
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(7,'chat',"
        "'{\"text\":\"Schreib Bea\"}','wartet',1,1),(8,'chat','{\"text\":\"Schreib Udo\"}',"
        "'wartet',1,1);"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES(1,7,"
        "'mail.senden','{\"an\":[\"bea@kelvo.test\"]}','freigabe',2,1);"
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES(1,'assistent',"
        "'Fertig',3,1,7)");
    const auto antwort = [](int id, int job) {
        return "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES(" +
               std::to_string(id) + ",'assistent','Fertig',3,1," + std::to_string(job) + ");";
    };
    // The steps that bring the answers back also move an action of the other job, so the job
    // list's read of that poll is one the journals cannot take for theirs.
    const Schritte schritte{
        {"an answer and its job's journal", ""},
        {"the answer gone", "DELETE FROM nachrichten WHERE id=1"},
        {"the action done while no answer shows",
         "UPDATE aktionen SET status='erledigt' WHERE id=1"},
        {"the answer back, an action of the other job written",
         antwort(2, 7) + "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
                         "VALUES(2,8,'mail.lesen','{}','erledigt',5,1)"},
        {"the answer gone again", "DELETE FROM nachrichten WHERE id=2"},
        {"the action over to the other job while no answer shows",
         "UPDATE aktionen SET arbeit=8 WHERE id=1"},
        {"an answer of each job, the other job's reading action moved",
         antwort(3, 7) + antwort(4, 8) + "UPDATE aktionen SET status='failed' WHERE id=2"},
        {"both answers gone", "DELETE FROM nachrichten WHERE id IN (3,4)"},
        {"the moved action deleted while no answer shows", "DELETE FROM aktionen WHERE id=1"},
        {"the answers back, an action of the first job written",
         antwort(5, 7) + antwort(6, 8) +
             "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
             "VALUES(3,7,'mail.senden','{\"an\":[\"udo@kelvo.test\"]}','freigabe',6,1)"}};
    wie_ganz_gebaut(a, b, schritte, {"nachrichten", "jobs"});
}

// An answer's calendar check is kept between polls with what it was made under: the stored
// settings' zone (one for the whole list) and the answer's row. Each step is polled twice, the
// second time on the kept state, against a whole build; the zones give the evidence other times,
// so a check kept across a zone shows.
TEST(Stand, KalenderbelegFolgtDerZoneUndDerAntwort) {
    using namespace test::kalender;
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    const Standanfrage mit_vorrat{.betrieb = b, .gespraech = 1, .lean = true};
    const Standanfrage neu_gebaut{.betrieb = b, .gespraech = 1, .lean = true, .ganz = true};
    const std::int64_t zehn = k21Okt + 10 * kStunde;
    const json inhalt{
        {"dialog", json::array({{{"werkzeug", "kalender.termine"}, {"argumente", {{"konto", "k"}}}},
                                {{"ergebnis",
                                  json::array({termin("Teammeeting", zehn, zehn + kStunde)})}}})}};
    a.sql("INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(7,'chat','" +
          inhalt.dump() +
          "','erledigt',1,1);INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) "
          "VALUES(1,'assistent','Donnerstag, 21.10.2026: Teammeeting',2,1,7)");
    const auto zone = [](std::string_view z) {
        return "INSERT OR REPLACE INTO meta "
               "VALUES('einstellungen','{\"briefing\":{\"zeitzone\":\"" +
               std::string(z) + "\"}}')";
    };
    const std::vector<std::pair<std::string, std::string>> schritte{
        {"Berlin", ""},
        {"another zone", zone("America/New_York")},
        {"the zone back", zone(kBerlin)},
        {"a changing tool in the job's dialog",
         "UPDATE arbeit SET inhalt=json_set(inhalt,'$.dialog[0].werkzeug','kalender.anlegen') "
         "WHERE id=7"},
        {"another answer", "UPDATE nachrichten SET text='Mittwoch: Teammeeting' WHERE id=1"}};
    std::string vorher;
    for (const auto& [schritt, sql] : schritte) {
        if (!sql.empty()) a.sql(sql);
        auto ganz = chat_stand_bauen(neu_gebaut);
        ASSERT_TRUE(ganz) << ganz.error();
        // Each step shows the answer otherwise than the one before: none is a poll with nothing
        // to mend.
        const auto gezeigt = (*ganz)["nachrichten"].dump();
        EXPECT_NE(gezeigt, vorher) << schritt;
        vorher = gezeigt;
        for (int mal = 0; mal < 2; ++mal) {
            auto stuecke = chat_stand_stuecke(mit_vorrat);
            ASSERT_TRUE(stuecke) << stuecke.error();
            EXPECT_EQ(als_json(stuecke->listen.at("nachrichten")).dump(), gezeigt)
                << schritt << ", poll " << mal;
        }
    }
}

// The status tool's filter reads the job's `bereinigt` flag; a job row that
// is missing or an id that is no integer hides the action.
TEST(Stand, AktionUnbereinigt) {
    test::Ablage a;
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(1,'chat','{\"bereinigt\":true}',1),"
        "(2,'chat','{\"bereinigt\":false}',1),(3,'chat','{\"bereinigt\":0}',1),"
        "(4,'chat','{}',1),(5,'chat','{\"bereinigt\":2}',1);"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES"
        "(1,1,'mail.lesen','{}','erledigt',1,1),(2,2,'mail.lesen','{}','erledigt',1,1),"
        "(3,3,'mail.lesen','{}','erledigt',1,1),(4,4,'mail.lesen','{}','erledigt',1,1),"
        "(5,5,'mail.lesen','{}','erledigt',1,1),(6,99,'mail.lesen','{}','erledigt',1,1)");
    const std::vector<std::pair<json, bool>> faelle = {
        {json{{"id", 1}}, false}, {json{{"id", 2}}, true},   {json{{"id", 3}}, true},
        {json{{"id", 4}}, true},  {json{{"id", 5}}, false},  {json{{"id", 6}}, false},
        {json{{"id", 7}}, false}, {json{{"id", "1"}}, false}};
    for (const auto& [aktion, erwartet] : faelle)
        EXPECT_EQ(aktion_unbereinigt(a.db.verbindung, aktion), erwartet) << aktion.dump();
}

TEST(Stand, LangsamerBerichtSchreibtEineZeile) {
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    std::vector<Zeile> zeilen;
    // Every clock reading moves on: count the readings of one report first.
    int lesungen = 0;
    Standumgebung zaehlen;
    zaehlen.uhr = [&] {
        ++lesungen;
        return std::chrono::steady_clock::time_point{};
    };
    ASSERT_TRUE(chat_stand_bauen({.betrieb = b}, zaehlen));
    // The total is taken at the last-but-one reading; make it 249 and 250 ms.
    for (const auto ende : {249, 250}) {
        zeilen.clear();
        int n = 0;
        Standumgebung u = umgebung(0ms, zeilen);
        u.uhr = [&n, ende, lesungen] {
            ++n;
            return std::chrono::steady_clock::time_point{} +
                   std::chrono::milliseconds(n >= lesungen ? ende : 0);
        };
        ASSERT_TRUE(chat_stand_bauen({.betrieb = b}, u));
        if (ende == 249) {
            EXPECT_TRUE(zeilen.empty());
        } else {
            ASSERT_EQ(zeilen.size(), 1u);
            EXPECT_EQ(zeilen[0].art, "chat-stand");
            EXPECT_EQ(zeilen[0].detail,
                      "0 Nachrichten, 0 Aufträge, 0 Aktionen, 1 Gespräche; ms: alles unter 5");
        }
    }
    // Phases of 5 ms or more are named, in their order.
    zeilen.clear();
    ASSERT_TRUE(chat_stand_bauen({.betrieb = b}, umgebung(10ms, zeilen)));
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_TRUE(
        zeilen[0].detail.starts_with("0 Nachrichten, 0 Aufträge, 0 Aktionen, 1 Gespräche; ms: "
                                     "öffnen 10, kel-server 10, anbindungen 10"))
        << zeilen[0].detail;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
