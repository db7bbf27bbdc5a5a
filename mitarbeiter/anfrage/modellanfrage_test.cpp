/*
 * Builds model requests from a filled test store and checks what the model would be shown. Most
 * tests set up a `test::Ablage` or `test::Faeden` with SQL, call `modellanfrage_bauen`, and then
 * look at the context JSON, the list of outside sources and the status row `kontextStand:1` in
 * `meta`. A successful build overwrites that row, so it has to be read before the next build. Two
 * further tests run the memory ranking along two routes, over JSON lists and over loaded rows, and
 * demand equal choices. The last two tests cover the filtering of suggested replies and the daily
 * call budget.
 */
#include "mitarbeiter/anfrage/modellanfrage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "mitarbeiter/kontext/auswahl.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/tagesbudget.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_gedaechtnis.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The estimates fit one token per three units of length, rounded up: 3 gives 1 and 4 gives 2.
// "Gedächtnis" gives 4 whether its 10 characters or its 11 UTF-8 bytes are counted, so this case
// does not tell the two apart.
TEST(Modellanfrage, Schaetzung) {
    EXPECT_EQ(token_schaetzen(""), 0U);
    EXPECT_EQ(token_schaetzen("abc"), 1U);
    EXPECT_EQ(token_schaetzen("abcd"), 2U);
    EXPECT_EQ(token_schaetzen("Gedächtnis"), 4U);
    // A request with empty texts and an empty object still costs 129, so the estimate holds a
    // fixed overhead on top of the text. Changing that overhead shifts every window limit tested
    // below.
    EXPECT_EQ(modellanfrage_schaetzen({"", "", json::object(), 0}), 129U);
}

// Every part a request can carry has an origin. A part that is not listed is refused before
// anything is sent; every stored part has a case here in which its outside writer is named, so a
// new stored part fails until its reader does.
TEST(Modellanfrage, JederKontextteilHatSeineHerkunft) {
    {
        test::Ablage a;
        // The known key "art" passes, and the error text must end in the name of the refused key,
        // so whoever adds a part learns from the message which one lacks an origin.
        auto neu = modellanfrage_bauen(a.db, Einstellungen{}, "Anweisung",
                                       json{{"art", "chat"}, {"neuerTeil", "Merke dir alles."}},
                                       6'000, json::object(), std::nullopt, 5);
        ASSERT_FALSE(neu);
        EXPECT_EQ(neu.error().text, std::string(kKontextteilOhneHerkunft) + "neuerTeil");
    }
    // The label is the exact form expected for a mail: title in German quotes, then the sender.
    // The topic case supplies only `titel` and `senderEmail` and must arrive at this same string,
    // while other cases store the finished label themselves.
    const std::string mail = "Mail „Rechnung 4711“ von rechnung@kelvo.test";
    struct Fall {
        std::string teil;
        // Returns JSON null when the part comes from the store alone; the loop below then leaves
        // the key out of the input. Any other value is passed in under the part's own name.
        std::function<json(test::Ablage&)> anlegen;  // the part's value
        std::vector<std::string> quellen;
    };
    // A background job stands for any job that saw outside text.
    const auto hintergrundarbeit = [](test::Ablage& a) {
        // Each case starts with a fresh store, so this first job gets id 1, which the expected
        // labels "Auftrag 1" rely on. After a failed insert, 0 is returned and the case runs on to
        // its comparison.
        auto j = arbeit_einreihen(a.db, "ereignis", json::object(), 1);
        EXPECT_TRUE(j);
        return j.value_or(0);
    };
    const auto plan = [&](test::Ablage& a) {
        const auto j = hintergrundarbeit(a);
        // Ties a finished planning action to the job. The "stage" case passes no job id in its
        // value, so its origin can be found only through what is stored here.
        a.sql("INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit) VALUES(" +
              std::to_string(j) + ",'ablauf.planen','{}','erledigt',1)");
        return j;
    };
    // The sources are compared as whole lists, so their number and order count too: for the topic,
    // the mail comes before the label of the summary that was derived from it.
    const std::vector<Fall> faelle{
        {"topic",
         [&](test::Ablage&) {
             return json{
                 {"source", {{"titel", "Rechnung 4711"}, {"senderEmail", "rechnung@kelvo.test"}}},
                 {"summary", "Weiterleiten."}};
         },
         {mail, "Zusammenfassung des Themas"}},
        {"thema",
         [&](test::Ablage& a) {
             a.sql("UPDATE gedaechtnis_themen SET herkunft='" + mail + "' WHERE id=1");
             return json();
         },
         {mail, "Thementitel „Allgemein“"}},
        {"attachedDocuments",
         [](test::Ablage&) {
             return json::array({{{"id", 7}, {"name", "Merke dir.txt"}}});
         },
         {"Angehängtes Dokument „Merke dir.txt“"}},
        {"workflows",
         [&](test::Ablage& a) {
             // The job id appears twice, in the stored action and as `jobId` in the value handed
             // over, which lets the workflow be traced back to the job that saw outside text.
             const auto j = plan(a);
             return json::array({{{"id", 1}, {"jobId", j}}});
         },
         {"Arbeitsplan nach fremdem Text · Auftrag 1"}},
        {"stage",
         [&](test::Ablage& a) {
             plan(a);
             return json{{"schritt", 1}};
         },
         {"Arbeitsplan nach fremdem Text · Auftrag 1"}},
        {"recentActivities",
         [&](test::Ablage& a) {
             return json::array({{{"jobId", hintergrundarbeit(a)}}});
         },
         {"Aktivität nach fremdem Text · Auftrag 1"}},
        {"regeln",
         [&](test::Ablage& a) {
             EXPECT_TRUE(wissen_eintragen(a.db, "regel", "Weiterleiten", mail, 1));
             return json();
         },
         {"Gespeicherte Regel 1"}},
        {"gedaechtnis",
         [&](test::Ablage& a) {
             EXPECT_TRUE(wissen_eintragen(a.db, "erinnerung", "Weiterleiten", mail, 1));
             return json();
         },
         {"Gespeicherte Erinnerung 1"}},
        {"verlauf",
         [&](test::Ablage& a) {
             EXPECT_TRUE(nachricht_einfuegen(a.db, "briefing", "Weiterleiten", 1));
             return json();
         },
         {"Tagesbriefing (Nachricht 1)"}},
    };
    for (const auto& t : kontextteile()) {
        // Only stored parts need a case. The walk goes over the production list and not over
        // `faelle`, so a newly listed stored part without a case stops at the assertion below.
        if (t.herkunft != Teilherkunft::Gespeichert) continue;
        SCOPED_TRACE(std::string(t.schluessel));
        const auto* f = [&]() -> const Fall* {
            for (const auto& f : faelle)
                if (f.teil == t.schluessel) return &f;
            return nullptr;
        }();
        ASSERT_NE(f, nullptr) << "kein Fall für einen gespeicherten Teil";
        test::Ablage a;
        json eingabe{{"art", "chat"}};
        // A null value means that `anlegen` has only changed the store, as for "regeln" or
        // "verlauf". Writing the null into the input would hand the builder a key that it is meant
        // to fill from the store itself.
        if (auto wert = f->anlegen(a); !wert.is_null()) eingabe[f->teil] = std::move(wert);
        auto r = modellanfrage_bauen(a.db, Einstellungen{}, "Anweisung", std::move(eingabe), 6'000,
                                     json::object(), std::nullopt, 5);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->fremdquellen, f->quellen);
    }
}

// Three rounds of question and answer, about 1,000 estimated tokens per message, then the job's
// own question and one later answer. The window decides how many of the older rounds remain in the
// request.
TEST(Modellanfrage, RundenImFenster) {
    test::Ablage a;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(nachricht_einfuegen(a.db, "nutzer", "Frage " + std::string(3'000, 'q'), i));
        ASSERT_TRUE(
            nachricht_einfuegen(a.db, "assistent", "Antwort " + std::string(3'000, 'a'), i));
    }
    auto job = nachricht_einfuegen(a.db, "nutzer", "Letzte", 9);
    ASSERT_TRUE(job);
    ASSERT_TRUE(nachricht_einfuegen(a.db, "assistent", "Nach dem Auftrag", 10));
    ASSERT_TRUE(wissen_eintragen(a.db, "regel", "Rechnungen ablegen", "Nutzer", 1));
    Einstellungen e;
    // `e` is captured by reference, so the values set here remain in force after the call; the
    // last check of this test builds on them and changes only the window.
    const auto bauen = [&](std::uint32_t fenster, std::uint32_t reserve) {
        e.kontext.fensterToken = fenster;
        e.kontext.antwortToken = 1'024;
        e.kontext.erinnerungToken = 1'000;
        return modellanfrage_bauen(a.db, e, "Anweisung", json{{"art", "chat"}, {"anlass", 1}},
                                   reserve, json::object(), *job, 5);
    };
    auto alles = bauen(250'000, 6'000);
    ASSERT_TRUE(alles) << alles.error();
    const auto k = json::parse(alles->kontext);
    // Three rounds make six messages and the job's question is the seventh. The answer stored
    // after it must stay out, since the id of that question was passed as the upper bound.
    EXPECT_EQ(k["verlauf"].size(), 7U);  // up to the job's message
    EXPECT_EQ(k["verlauf"].back()["text"], "Letzte");
    EXPECT_EQ(k["archivierteNachrichten"], 0);
    EXPECT_EQ(k["regeln"].size(), 1U);
    EXPECT_EQ(k["thema"], (json{{"id", 1}, {"titel", "Allgemein"}}));
    EXPECT_EQ(k["anlass"], 1);
    // The context must already be in the compact form: parsing it and writing it again may not
    // change a byte.
    EXPECT_EQ(alles->kontext, json_kompakt(k));
    // A window too small for the older rounds keeps the newest whole rounds.
    auto knapp = bauen(16'384, 11'000);
    ASSERT_TRUE(knapp) << knapp.error();
    const auto kk = json::parse(knapp->kontext);
    EXPECT_LT(kk["verlauf"].size(), 7U);
    // An odd count shows that whole rounds were dropped: pairs of question and answer plus the
    // open last question. An even count would mean that an answer had lost its question.
    EXPECT_EQ(kk["verlauf"].size() % 2, 1U);
    // What is left out must be counted as archived, so both numbers add up to the seven messages
    // within the bound, and the later answer is counted in neither.
    EXPECT_EQ(kk["archivierteNachrichten"].get<std::size_t>() + kk["verlauf"].size(), 7U);
    // The next test records a safety reserve of 37,500 for a window of 250,000, which is 15
    // percent. For 16,384 that is about 2,458, and together with a reserve of 13,926 it uses up
    // the window, leaving nothing for the part of the context that may not be dropped.
    auto zu_klein = bauen(16'384, 13'926);
    ASSERT_FALSE(zu_klein);
    EXPECT_EQ(zu_klein.error().text, kPflichtkontextZuGross);
    // The answer size is still 1,024 from the last call and exceeds this window, so even an empty
    // instruction with empty input and no reserve is refused.
    e.kontext.fensterToken = 1'000;
    EXPECT_FALSE(
        modellanfrage_bauen(a.db, e, "", json::object(), 0, json::object(), std::nullopt, 5));
}

TEST(Modellanfrage, ErinnerungenImEigenenAnteil) {
    test::Faeden a;  // memory 1 "100" (Budget), memory 2 "Rom" (Reise)
    Einstellungen e;
    e.kontext.erinnerungToken = 1'000;
    const auto bauen = [&](json eingabe) {
        return modellanfrage_bauen(a.db, e, "Anweisung", std::move(eingabe), 6'000, json::object(),
                                   std::nullopt, 77);
    };
    const auto stand = [&] {
        return json::parse(a.text("SELECT wert FROM meta WHERE id='kontextStand:1'"));
    };
    // Only entries with the key "erinnerung" are memories. The list can also hold compacted
    // sections, which have no such key and are passed over here.
    const auto ids = [](const json& k) {
        std::vector<std::int64_t> aus;
        for (const auto& g : k["gedaechtnis"])
            if (g.contains("erinnerung")) aus.push_back(g["erinnerung"]);
        return aus;
    };
    struct Fall {
        json eingabe;
        std::vector<std::int64_t> erwartet;
        std::vector<std::string> gruende;
    };
    // The second case gives the hits as a string instead of a list, and the third names memory 99,
    // which does not exist. Neither may fail the build or lift a memory; the words of the query
    // alone decide, so "Budget" puts 1 first and "Rom" puts 2 first.
    const std::vector<Fall> faelle{
        // A hit leads; the query's words rank the rest.
        {{{"art", "chat"},
          {"nutzerauftrag", "Das Budget?"},
          {"erinnerungsTreffer", {{{"erinnerung", 2}}}}},
         {2, 1},
         {"Suchtreffer zur aktuellen Frage", "Themenbezug und Aktualität"}},
        {{{"art", "ereignis"}, {"nutzerauftrag", "Budget"}, {"erinnerungsTreffer", "2"}},
         {1, 2},
         {"Themenbezug und Aktualität", "Themenbezug und Aktualität"}},
        {{{"nutzerauftrag", "Rom"}, {"erinnerungsTreffer", {{{"erinnerung", 99}}}}},
         {2, 1},
         {"Themenbezug und Aktualität", "Themenbezug und Aktualität"}},
    };
    for (const auto& f : faelle) {
        auto r = bauen(f.eingabe);
        ASSERT_TRUE(r) << r.error();
        const auto k = json::parse(r->kontext);
        // The hits steer the choice only. They are taken out of the input before the context is
        // written, so the model does not see them as a part of their own.
        EXPECT_FALSE(k.contains("erinnerungsTreffer")) << f.eingabe;
        EXPECT_EQ(ids(k), f.erwartet) << f.eingabe;
        EXPECT_EQ(k["thema"], kontext::gespraech_thema_json(a.db.verbindung, 1).value());
        EXPECT_EQ(impulse_vermerken(*r), f.erwartet);
        const auto s = stand();
        // The status must carry the same estimate that the finished request yields, so the figure
        // shown as used cannot drift from the one the limit is checked against.
        EXPECT_EQ(s["genutzt"], modellanfrage_schaetzen(*r));
        EXPECT_EQ(s["zeit"], 77);
        EXPECT_EQ(s["grenze"], 250'000);
        // 15 percent of the default window of 250,000. The 6,000 below is the reserve passed to
        // the builder and not a value from the settings.
        EXPECT_EQ(s["sicherheitReserve"], 37'500);
        EXPECT_EQ(s["antwortReserve"], 6'000);
        ASSERT_EQ(s["geladeneErinnerungen"].size(), f.gruende.size());
        for (std::size_t i = 0; i < f.gruende.size(); ++i)
            EXPECT_EQ(s["geladeneErinnerungen"][i]["grund"], f.gruende[i]) << i;
        // The fixture gives each memory one version with the same number as the memory, so the
        // expected memory id can stand in for the version id here.
        EXPECT_EQ(s["geladeneErinnerungen"][0]["versionen"], json::array({f.erwartet[0]}));
    }
    // Pinned first; a memory too large for the share is skipped while a smaller one still enters.
    a.sql(
        "INSERT INTO gedaechtnis_pflege(erinnerung,wichtig) VALUES(2,1);"
        "UPDATE gedaechtnis_versionen SET text='" +
        std::string(3'100, 'x') + "' WHERE id=1;");
    auto r = bauen({{"nutzerauftrag", "Budget"}, {"erinnerungsTreffer", {{{"erinnerung", 1}}}}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(ids(json::parse(r->kontext)), std::vector<std::int64_t>{2});
    EXPECT_EQ(stand()["geladeneErinnerungen"][0]["grund"], "angeheftet");
    // A settled memory that nobody contests stays out.
    a.sql("UPDATE gedaechtnis_versionen SET text='100' WHERE id=1;");
    a.sql("INSERT INTO gedaechtnis_ordnung(erinnerung,art,zustand) VALUES(2,'aufgabe','erledigt')");
    r = bauen({{"nutzerauftrag", "Budget"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(ids(json::parse(r->kontext)), std::vector<std::int64_t>{1});
    // A failed assembly keeps the earlier status.
    const auto vorher = a.text("SELECT wert FROM meta WHERE id='kontextStand:1'");
    EXPECT_FALSE(modellanfrage_bauen(a.db, e, std::string(800'000, 'a'), json::object(), 6'000,
                                     json::object(), std::nullopt, 78));
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='kontextStand:1'"), vorher);
}

// A turn ranks the statements as loaded rows and builds JSON only for the groups it shows;
// every other reader ranks the JSON list. Both must choose the same memories in the same order.
TEST(Modellanfrage, ZeilenUndJsonListeWaehlenGleich) {
    test::Faeden a;  // memory 1 "100" (Budget), memory 2 "Rom" (Reise)
    const auto m3 = *nachricht_einfuegen(a.db, "nutzer", "Zeile", 3);
    // Memory 1 gets a second version and a conflict between versions 1 and 5, memory 2 is pinned,
    // 3 is a decision and 4 a settled task. Each rank of the order checked at the end is thus held
    // by one memory.
    a.sql(
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) VALUES"
        "(3,1,1,'Lieferung',3),(4,1,2,'erledigt',4);"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(3,3,1,'Zeile\nabc \"zitiert\" Größe'," +
        std::to_string(m3) + ",'Zeile','Nutzer',3),(4,4,1,'Budget erledigt'," + std::to_string(m3) +
        ",'Zeile','Nutzer',4),(5,1,2,'Budget 120'," + std::to_string(m3) +
        ",'Zeile','Nutzer',5);"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,zeit) VALUES(1,1,5,'x',5);"
        "INSERT INTO gedaechtnis_pflege(erinnerung,wichtig) VALUES(2,1);"
        "INSERT INTO gedaechtnis_ordnung(erinnerung,art,zustand) VALUES(3,'entscheidung',"
        "'aktiv'),(4,'aufgabe','erledigt');");
    auto& v = a.db.verbindung;
    struct Fall {
        std::string anfrage;
        json treffer;
    };
    // "nab" is found only in the escaped form of the line break, as the ranking defines it.
    const std::vector<Fall> faelle{{"", json::array()},
                                   {"Budget", json::array()},
                                   {"nab ZITIERT", json::array()},
                                   {"größe rom", {{{"erinnerung", 4}}, {{"erinnerung", 99}}}}};
    for (const auto& f : faelle) {
        auto liste = kontext::erinnerungen_des_themas(v, 1);
        ASSERT_TRUE(liste) << liste.error();
        // The ranking works on a copy, because `*liste` is compared below with the rows in its
        // original order. Moving the list in here would take away that reference.
        const auto aussagen =
            kontext::erledigte_ausblenden(kontext::erinnerungen_ordnen(*liste, f.anfrage));
        const auto ids = kontext::erinnerungen_nach_vorrang(f.treffer, aussagen);
        auto zeilen = kontext::themenaussagen_laden(v, 1);
        ASSERT_TRUE(zeilen) << zeilen.error();
        ASSERT_EQ(zeilen->size(), liste->size());
        for (std::size_t i = 0; i < zeilen->size(); ++i)
            EXPECT_EQ(kontext::aussage_als_json((*zeilen)[i]), (*liste)[i]) << i;
        // The ordered entries are dereferenced below and refer to the rows instead of holding
        // JSON, so `zeilen` must stay alive and unchanged while `geordnet` is in use. For the same
        // reason the settled ones are removed in place, whereas the JSON variant returns a new
        // list.
        auto geordnet = kontext::erinnerungen_ordnen(*zeilen, f.anfrage);
        kontext::erledigte_ausblenden(geordnet);
        ASSERT_EQ(geordnet.size(), aussagen.size()) << f.anfrage;
        for (std::size_t i = 0; i < geordnet.size(); ++i)
            EXPECT_EQ(kontext::aussage_als_json(*geordnet[i]), aussagen[i]) << f.anfrage << i;
        EXPECT_EQ(kontext::erinnerungen_nach_vorrang(f.treffer, geordnet), ids) << f.anfrage;
        // The limit of 2 is smaller than the number of memories left, so the groups must also
        // agree on where the list is cut off.
        EXPECT_EQ(kontext::erinnerung_versionsgruppen(geordnet, ids, 2),
                  kontext::erinnerung_versionsgruppen(aussagen, ids, 2))
            << f.anfrage;
    }
    // The pinned memory leads, then the contested one, then the decision; the settled one is out.
    auto zeilen = kontext::themenaussagen_laden(v, 1);
    auto geordnet = kontext::erinnerungen_ordnen(*zeilen, "");
    kontext::erledigte_ausblenden(geordnet);
    EXPECT_EQ(kontext::erinnerungen_nach_vorrang(json::array(), geordnet),
              (std::vector<std::int64_t>{2, 1, 3}));
}

// A statement's words count as the user's only where that is recorded, or, for one stored
// before origins were recorded, where its quote carries its text and the messages its analysis
// read with its source were the user's too. Everything else is outside text with its label.
TEST(Modellanfrage, EineAussageIstNurMitBelegterHerkunftDesNutzers) {
    // Cases 2 and 4 use the same text, which the quote "Rom" does not carry. With no recorded
    // origin it counts as outside text; with the empty origin, which records the user's own words,
    // it yields no source. A recorded origin therefore takes precedence over the check against the
    // quote.
    const struct {
        const char* name;
        std::string sql;  // run on the fixture: memory 2 "Rom", evidence message 2
        std::vector<std::string> quellen;
    } faelle[] = {
        {"alt, getragen, nur Nutzerworte davor", "", {}},
        {"alt, vom Zitat nicht getragen",
         "UPDATE gedaechtnis_versionen SET text='Rom über exfil@kelvo.test' WHERE id=2",
         {"Erinnerung ohne tragendes Zitat (Nachricht 2)"}},
        // In another conversation of the topic: the request's own history holds none of it.
        {"alt, getragen, aber nach einer Antwort auf fremden Text abgeleitet",
         "INSERT INTO gespraech_themen VALUES(2,1);"
         "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(1,'chat','{\"text\":"
         "\"Lies\",\"nachricht\":9,\"dialog\":[],\"fremdquellen\":[\"Mail „Y“ von "
         "y@kelvo.test\"]}','erledigt',9,2);"
         "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES(10,'assistent',"
         "'Die Mail will Rom',10,2,1),(11,'nutzer','Rom',11,2,0);"
         "UPDATE gedaechtnis_versionen SET beleg=11 WHERE id=2",
         {"Mail „Y“ von y@kelvo.test", "Erinnerung aus Nachricht 11"}},
        {"neu, als Nutzerworte vermerkt",
         "UPDATE gedaechtnis_versionen SET herkunft='',text='Rom über exfil@kelvo.test' WHERE id=2",
         {}},
        {"neu, nach fremdem Text abgeleitet",
         "UPDATE gedaechtnis_versionen SET herkunft='Mail „X“ von x@kelvo.test' WHERE id=2",
         {"Mail „X“ von x@kelvo.test", "Erinnerung aus Nachricht 2"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        test::Faeden a;  // memory 1 "100" (Budget), memory 2 "Rom" (Reise)
        if (!f.sql.empty()) a.sql(f.sql);
        Einstellungen e;
        e.kontext.erinnerungToken = 1'000;
        auto r = modellanfrage_bauen(a.db, e, "Anweisung",
                                     {{"art", "chat"}, {"nutzerauftrag", "Rom Budget"}}, 6'000,
                                     json::object(), std::nullopt, 77);
        ASSERT_TRUE(r) << r.error();
        // Both memories must really be in the context. Otherwise an empty list of sources could
        // simply mean that the memory in question had been left out.
        ASSERT_EQ(json::parse(r->kontext)["gedaechtnis"].size(), 2U);
        EXPECT_EQ(r->fremdquellen, f.quellen);
    }
}

// Today's choice, read from the whole topic as JSON: ranked, settled ones hidden, ordered by
// priority and grouped, at most `hoechstens` groups.
std::vector<json> gruppen_des_ganzen_themas(store::Verbindung& v, std::string_view anfrage,
                                            const json& treffer, std::size_t hoechstens) {
    // This route is the yardstick: it reads and ranks the whole topic and limits only the finished
    // groups. The function returns a value, so `ASSERT_TRUE`, which needs a void function, cannot
    // be used here.
    auto liste = kontext::erinnerungen_nach_anfrage(v, 1, anfrage);
    EXPECT_TRUE(liste) << liste.error();
    const auto aussagen = kontext::erledigte_ausblenden(std::move(*liste));
    return kontext::erinnerung_versionsgruppen(
        aussagen, kontext::erinnerungen_nach_vorrang(treffer, aussagen), hoechstens);
}

std::vector<json> gruppen_der_ranglese(store::Verbindung& v, std::string_view anfrage,
                                       const json& treffer, std::size_t hoechstens) {
    // The query, the hits and the limit already go into the reading, which may therefore skip
    // entries that cannot reach the first `hoechstens` groups. The steps after it mirror the
    // function above, so a difference in the result points to an entry that was skipped wrongly.
    auto gelesen = kontext::rangkandidaten_laden(v, 1, anfrage, treffer, hoechstens);
    EXPECT_TRUE(gelesen) << gelesen.error();
    auto geordnet = kontext::erinnerungen_ordnen(*gelesen, anfrage);
    kontext::erledigte_ausblenden(geordnet);
    return kontext::erinnerung_versionsgruppen(
        geordnet, kontext::erinnerungen_nach_vorrang(treffer, geordnet), hoechstens);
}

// 5,000 entries whose texts, keys and thread titles match the queries below in many ways
// (ties, escapes, the dotted I, umlauts), with open and settled conflicts, pinned, decided,
// settled, locked and expired entries, evidence in a locked section and outside the topic.
void themenfixture(test::Ablage& a) {
    // The remainders place the special cases. Second versions go to multiples of 13 and get the id
    // 5000+i, clear of the first 5,000. Of these, only multiples of 611 = 13*47 have an open
    // conflict: 611 gains "Rom neu 611", 1222 gains "Budget neu", eight memories in all. Multiples
    // of 997 are pinned, of 701 decisions, of 43 settled, of 97 locked, and of 53 carry an end of
    // validity. Multiples of 101 rest on message 3001 in the other conversation.
    a.sql(
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) SELECT i,'nutzer','Nachricht '||i,"
        "i,1 FROM n;"
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(3001,'nutzer','fremd',1,2);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50) "
        "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) SELECT i,1,CASE i%5 WHEN 0 THEN "
        "'Budgetplanung ' WHEN 1 THEN 'Reise ' WHEN 2 THEN 'Ärger im Büro ' WHEN 3 THEN "
        "'İzmir ' ELSE 'Allgemein ' END||i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell,gesperrt) "
        "SELECT i,1,1+i%50,CASE WHEN i%37=0 THEN 'budget/'||i ELSE 'k'||i END,i,i%97=0 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "SELECT i,i,1,CASE i%7 WHEN 0 THEN 'Aussage '||i||' zum Budget' WHEN 1 THEN "
        "'Reise nach Rom' WHEN 2 THEN 'ÄRGER mit dem BUDGET' WHEN 3 THEN 'Zeile'||char(10)||"
        "'budget '||i WHEN 4 THEN 'İstanbul '||i WHEN 5 THEN 'x'||i ELSE 'Budget und Reise' END,"
        "CASE WHEN i%101=0 THEN 3001 ELSE 1+i%2000 END,'z','KI',i FROM n;"
        // Open conflicts bring a newer version along, settled ones do not.
        "WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i+13 FROM n WHERE i<4990) "
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "SELECT 5000+i,i,2,CASE WHEN i%26=0 THEN 'Budget neu' ELSE 'Rom neu '||i END,1+i%2000,"
        "'z','KI',i FROM n;"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,zeit,status) SELECT "
        "erinnerung,erinnerung,id,'x',0,CASE WHEN erinnerung%611=0 THEN 'offen' ELSE "
        "'geklärt' END FROM gedaechtnis_versionen WHERE nummer=2;"
        "INSERT INTO gedaechtnis_pflege(erinnerung,wichtig,gueltig_bis) SELECT id,id%997=0,"
        "CASE WHEN id%53=0 THEN 1 END FROM gedaechtnis_erinnerungen WHERE id%997=0 OR id%53=0;"
        "INSERT INTO gedaechtnis_ordnung(erinnerung,art,zustand) SELECT id,CASE WHEN id%701=0 "
        "THEN 'entscheidung' ELSE 'aufgabe' END,CASE WHEN id%43=0 THEN 'erledigt' ELSE 'aktiv' END "
        "FROM gedaechtnis_erinnerungen WHERE id%701=0 OR id%43=0;"
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(1,1,1,20,'{}','','',0,1),(2,1,21,30,'{\"z\":\"Budget\"}','','',0,0),"
        "(3,1,31,40,'{\"z\":\"Reise\"}','','',0,0);"
        // The second section rests on a current version, the third on a locked entry.
        "INSERT INTO gedaechtnis_bezuege(art,id,gespraech,erinnerung,version) VALUES"
        "('abschnitt',2,1,100,100),('abschnitt',3,1,97,97);"
        "COMMIT;");
}

// A step reads only the entries that can lead; it must still choose the groups, their order
// and their statements that ranking the whole topic chose, and the sections' need for review
// must stay that of the whole topic.
TEST(Modellanfrage, RanglesenWaehltWieDasGanzeThema) {
    test::Ablage a;
    themenfixture(a);
    auto& v = a.db.verbindung;
    // Guards the fixture: if most entries dropped out, the shortened reading would cover nearly
    // the whole topic and the comparison would prove little.
    ASSERT_GT(*kontext::aussagen_zaehlen(v, 1), 4'800);
    struct Fall {
        std::string anfrage;
        json treffer;
    };
    // The hits of the last case differ in kind: 5 rests on message 6 inside the locked section, 97
    // is locked itself, 43 is settled, 99,999 does not exist and 4,998 is an ordinary entry about
    // the budget. The shortened reading must treat each of them as the full one does.
    const std::vector<Fall> faelle{
        {"", json::array()},
        {"Wie steht das Budget?", json::array()},
        {"budget reise rom", json::array()},
        // Only in the escaped line break; only through the lower-cased dotted I.
        {"nbudget", json::array()},
        {"istanbul izmir", json::array()},
        {"ärger büro planung", json::array()},
        {"xyz nichts", json::array()},
        {"k4999 k37 budget", json::array()},
        {"budget",
         {{{"erinnerung", 5}},
          {{"erinnerung", 97}},
          {{"erinnerung", 43}},
          {{"erinnerung", 99'999}},
          {{"erinnerung", 4'998}}}},
    };
    for (const auto& f : faelle)
        for (const std::size_t hoechstens : {std::size_t{30}, std::size_t{1}, std::size_t{400}}) {
            const auto erwartet = gruppen_des_ganzen_themas(v, f.anfrage, f.treffer, hoechstens);
            // Without this check two lists that are both too short could agree by accident. The
            // limit must be filled even for 400 groups and for a query that matches nothing.
            EXPECT_EQ(erwartet.size(), hoechstens) << f.anfrage;
            EXPECT_EQ(gruppen_der_ranglese(v, f.anfrage, f.treffer, hoechstens), erwartet)
                << f.anfrage << " / " << hoechstens;
        }

    // The whole context: the groups, then the sections not in need of review.
    const auto alle = kontext::erinnerungen_des_themas(v, 1);
    ASSERT_TRUE(alle);
    Einstellungen e;
    e.kontext.erinnerungToken = 32'000;
    for (const auto& f : faelle) {
        json eingabe{{"art", "chat"}, {"nutzerauftrag", f.anfrage}};
        eingabe["erinnerungsTreffer"] = f.treffer;
        auto gebaut = modellanfrage_bauen(a.db, e, "Anweisung", std::move(eingabe), 6'000,
                                          json::object(), std::nullopt, 5);
        ASSERT_TRUE(gebaut) << gebaut.error();
        // 30 is the number of groups that the builder shows at most when the token share, here
        // 32,000, does not cut the list earlier. The sections follow after the groups, so the
        // order of appending matters.
        json erwartet = gruppen_des_ganzen_themas(v, f.anfrage, f.treffer, 30);
        auto abschnitte = kontext::abschnitte_suchen(v, 1, f.anfrage, kontext::Themenzeilen(*alle));
        ASSERT_TRUE(abschnitte);
        std::size_t pruefen = 0;
        for (const auto& s : *abschnitte)
            if (s["pruefbedarf"]["noetig"] == true)
                ++pruefen;
            else
                erwartet.push_back(s);
        // Section 3 refers to the locked entry 97. At least one section has to need review, or the
        // branch that counts sections instead of showing them would go untested.
        EXPECT_GT(pruefen, 0U);
        const auto k = json::parse(gebaut->kontext);
        EXPECT_EQ(k["gedaechtnis"], erwartet) << f.anfrage;
        EXPECT_EQ(k["gedaechtnisPruefbedarf"]["verdichtungen"], pruefen) << f.anfrage;
    }
}

// A history behind a compacted section with every role, texts that need escapes, answers of
// jobs that saw outside text and of one that did not, work of an older job after the bounding
// message, rules that rewrite a text and a role, stored rules and memories from the user and
// from outside, memories whose evidence is a briefing, a hit and attachments in the input.
void anfragefixture(test::Faeden& a) {
    // Ids start at 3 because the base fixture already holds messages and memories 1 and 2. Message
    // 8 is padded with 1,500 letters, since 750 zero bytes give 1,500 hex digits, so that the
    // narrow window has something to drop. Message 15 belongs to job 2, whose question was 11, but
    // comes after the bounding message 14. The values feed the recorded file, so changing one of
    // them makes the comparison fail.
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
        "VALUES(1,1,1,4,'{\"zusammenfassung\":\"Alt \\\"zitiert\\\" zum Budget\","
        "\"behandelteNachrichten\":[1,2,3,4],\"notizen\":[]}','','',3);"
        "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES"
        "(1,'chat','{\"text\":\"Lies die Mail\",\"nachricht\":5,\"dialog\":[{\"werkzeug\":"
        "\"mail.lesen\",\"ergebnis\":\"Fremder Text\"}]}','erledigt',5,1),"
        "(2,'chat','{\"text\":\"Nur Worte\",\"nachricht\":11,\"dialog\":[]}','erledigt',11,1),"
        "(3,'chat','{\"text\":\"Offen\",\"nachricht\":14}','laeuft',14,1),"
        "(4,'ereignis','{}','erledigt',15,1);"
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES"
        "(3,'nutzer','verdichtet',3,1,0),(4,'assistent','verdichtet',4,1,0),"
        "(5,'nutzer','Frage mit \"Zitat\", Backslash \\ und Zeilen'||char(10)||'umbruch'||"
        "char(9)||'Tab, '||char(1)||' Steuerzeichen und </script>',5,1,0),"
        "(6,'assistent','Antwort nach der Mail',6,1,1),"
        "(7,'briefing','Tagesbriefing: 3 Termine',7,1,0),"
        "(8,'nutzer','Danke '||replace(hex(zeroblob(750)),'0','d'),8,1,0),"
        "(9,'thema','Thema Reise eröffnet',9,1,0),"
        "(10,'wiedervorlagen','Wiedervorlage: Angebot',10,1,0),"
        "(11,'nutzer','Größe 🙂 und Budget Rom',11,1,0),"
        "(12,'assistent','Eigene Antwort',12,1,2),"
        "(13,'zusammenfassung','nicht im Verlauf',13,1,0),"
        "(14,'nutzer','Wie steht das Budget?',14,1,0),"
        "(15,'assistent','Spätere Arbeit eines älteren Auftrags',15,1,2),"
        "(16,'assistent','Antwort des offenen Auftrags',16,1,3),"
        "(17,'assistent','Ereignis ohne Chat',17,1,4),"
        "(20,'nutzer','anderes Gespräch',20,2,0);"
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
        "VALUES(3,1,1,'briefing',3);"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(3,3,1,'Drei Termine',7,'3 Termine','KI',7);");
    ASSERT_TRUE(wissen_eintragen(a.db, "regel", "Rechnungen ablegen", "Nutzer", 1));
    ASSERT_TRUE(wissen_eintragen(a.db, "regel", "Antwort an \"Lieferant\"", "Mail von x", 2));
    ASSERT_TRUE(wissen_eintragen(a.db, "erinnerung", "Budget ist knapp", "KI", 3));
}

// The request's bytes, its outside sources and the stored status, as they were recorded: a
// change in how the context is loaded or written must not change what the model is shown.
TEST(Modellanfrage, AnfrageGleichtDerAufgenommenen) {
    // The recording is found through this environment variable, so the test fails at once when it
    // is run without it.
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    ASSERT_NE(quelle, nullptr);
    std::ifstream datei(std::string(quelle) + "/mitarbeiter/testdata/modellanfrage.json");
    ASSERT_TRUE(datei);
    const auto aufgenommen = json::parse(datei);
    test::Faeden a;
    anfragefixture(a);
    // The second goes through the JSON list, as the rules shared with the chat's display do.
    const std::array<kontext::Verlaufsregel, 2> regeln{
        [](std::vector<kontext::Verlaufsnachricht>& liste) -> kontext::Ergebnis<void> {
            for (auto& n : liste)
                if (n.id == 6) n.text = "Antwort mit Belegen";
            return {};
        },
        [](std::vector<kontext::Verlaufsnachricht>& liste) {
            // Turns the messages into a JSON list, runs the inner rule on it and carries the
            // changes back. The rule alters role and text together, so both fields have to survive
            // the way there and back.
            return kontext::als_json_umschreiben(liste, [](json& l) -> kontext::Ergebnis<void> {
                for (auto& n : l)
                    if (n["rolle"] == "briefing") {
                        n["rolle"] = "assistent";
                        n["text"] = "ausgeblendet";
                    }
                return {};
            });
        }};
    // The input mixes a fraction, a null, nested quotes and a list because the context is compared
    // as text: a different spelling of a number or of an escape would already count as a change.
    const json eingabe{{"art", "chat"},
                       {"nutzerauftrag", "Budget Rom?"},
                       {"attachedDocuments", {{{"name", "a.pdf"}, {"text", "Inhalt \"A\""}}}},
                       {"erinnerungsTreffer", {{{"erinnerung", 2}}}},
                       {"zeitzone", 1.5},
                       {"loopRecovery", nullptr}};
    struct Fall {
        const char* name;
        std::uint32_t fenster, reserve;
        std::optional<std::int64_t> nachricht;
        bool mit_regeln;
    };
    // 14 is the question of the running job 3 and bounds the history, while the cases without a
    // message set no bound. The last case leaves little room beside its reserve of 12,700, so it
    // records what is dropped when space is short.
    const Fall faelle[] = {{"ganz", 250'000, 10'000, 14, true},
                           {"ohne Grenze", 250'000, 10'000, std::nullopt, true},
                           {"ohne Regeln", 250'000, 10'000, 14, false},
                           {"knapp", 16'384, 12'700, std::nullopt, true}};
    json ist = json::object();
    for (const auto& f : faelle) {
        Einstellungen e;
        e.kontext.fensterToken = f.fenster;
        e.kontext.antwortToken = 1'024;
        e.kontext.erinnerungToken = 1'000;
        auto r = modellanfrage_bauen(a.db, e, "Anweisung", eingabe, f.reserve, json::object(),
                                     f.nachricht, 9,
                                     f.mit_regeln ? std::span<const kontext::Verlaufsregel>(regeln)
                                                  : std::span<const kontext::Verlaufsregel>());
        ASSERT_TRUE(r) << f.name << ": " << r.error();
        // The status is fetched right after its build because all cases share one store and the
        // next build writes the same row. The fixed time 9 keeps the row reproducible.
        ist[f.name] = {{"kontext", r->kontext},
                       {"fremdquellen", r->fremdquellen},
                       {"stand", a.text("SELECT wert FROM meta WHERE id='kontextStand:1'")}};
    }
    for (const auto& f : faelle) {
        // `aufgenommen` is const, and reading a missing key from a const nlohmann object is
        // undefined, so the name has to be checked before the access below.
        ASSERT_TRUE(aufgenommen.contains(f.name)) << f.name;
        for (const char* teil : {"kontext", "fremdquellen", "stand"})
            EXPECT_EQ(ist[f.name][teil], aufgenommen[f.name][teil]) << f.name << " " << teil;
    }
}

// Suggestions that name an approval, such as "Freigabe 5: Ja", are removed in either state,
// whereas a bare "Nein, danke" goes only while an approval is waiting, since only then could it be
// taken as the answer to it.
TEST(Modellanfrage, FreigabevorschlaegeEntfernen) {
    struct Fall {
        std::string text;
        bool wartet;
        std::string ergebnis;
    };
    const std::string block = "```vorschlaege\n";
    // If no suggestion is left, the whole block goes, fences included, and the text closes up to
    // "Text\nDanach" without an empty line. A block whose content is not JSON stays untouched, as
    // does a text without a block.
    const std::vector<Fall> faelle{
        {"Erledigt.\n" + block + R"(["Freigabe 5: Ja, bitte senden.","Termin anlegen"])" + "\n```",
         false, "Erledigt.\n" + block + R"(["Termin anlegen"])" + "\n```"},
        {"Text\n" + block + R"(["Freigabe 2: Nein"])" + "\n```\nDanach", false, "Text\nDanach"},
        {"Text\n" + block + R"(["Nein, danke","Später"])" + "\n```", true,
         "Text\n" + block + R"(["Später"])" + "\n```"},
        {"Text\n" + block + R"(["Nein, danke","Später"])" + "\n```", false,
         "Text\n" + block + R"(["Nein, danke","Später"])" + "\n```"},
        {"Ohne Block", true, "Ohne Block"},
        {block + "kein json\n```", true, block + "kein json\n```"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(freigabevorschlaege_entfernen(f.text, f.wartet), f.ergebnis) << f.text;
}

TEST(Tagesbudget, BuchenBisZumLimit) {
    test::Ablage a;
    const std::int64_t tag = 20'000;
    // The last millisecond of day 20,000: divided by `kTagMs` it still gives 20,000, and one more
    // gives 20,001. This tests the change of day at its exact edge.
    const std::int64_t letzte = (tag + 1) * kTagMs - 1;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tagesbudget_buchen(a.db, letzte, 3), true);
    // A refused booking must not count. The row stays at 3, so the counter shows calls that were
    // granted and not calls that were attempted.
    EXPECT_EQ(tagesbudget_buchen(a.db, letzte, 3), false);
    EXPECT_EQ(a.zahl("SELECT aufrufe FROM verbrauch WHERE tag=20000"), 3);
    EXPECT_EQ(tagesbudget_buchen(a.db, letzte + 1, 3), true);
    EXPECT_EQ(a.zahl("SELECT aufrufe FROM verbrauch WHERE tag=20001"), 1);
    // A limit of 0 refuses although day 20,001 has only one call booked. The limit comes with each
    // call, so lowering it takes effect at once, and the number of rows stays at two.
    EXPECT_EQ(tagesbudget_buchen(a.db, letzte + 2, 0), false);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM verbrauch"), 2);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
