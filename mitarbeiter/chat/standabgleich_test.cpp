#include "mitarbeiter/chat/standabgleich.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/kalender_chat/test_kalender.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The page's side (ui/src/mitarbeiter/stand.ts, `standEinarbeiten`), written again here so that
// an answer of changes is checked against the report it stands for.
json einarbeiten(const json& gehalten, const json& antwort) {
    if (!antwort.contains("seit")) return antwort;
    EXPECT_EQ(antwort["seit"], gehalten["stand"]);
    json neu = gehalten;
    for (const auto& [name, wert] : antwort.items())
        if (name != "seit" && name != "listen") neu[name] = wert;
    const json listen = antwort.value("listen", json::object());
    for (const auto& [name, aenderung] : listen.items()) {
        std::set<std::int64_t> weg, bekannt;
        for (const auto& id : aenderung["weg"]) weg.insert(id.get<std::int64_t>());
        std::map<std::int64_t, json> geaendert;
        for (const auto& e : aenderung["neu"]) geaendert[e["id"].get<std::int64_t>()] = e;
        json bleibt = json::array(), dazu = json::array();
        for (const auto& e : neu[name]) {
            const auto id = e["id"].get<std::int64_t>();
            bekannt.insert(id);
            if (weg.contains(id)) continue;
            bleibt.push_back(geaendert.contains(id) ? geaendert[id] : e);
        }
        for (const auto& e : aenderung["neu"])
            if (!bekannt.contains(e["id"].get<std::int64_t>())) dazu.push_back(e);
        json liste = aenderung["vorne"].get<bool>() ? dazu : bleibt;
        for (const auto& e : aenderung["vorne"].get<bool>() ? bleibt : dazu) liste.push_back(e);
        neu[name] = std::move(liste);
    }
    return neu;
}

json ohne_stand(json j) {
    j.erase("stand");
    return j;
}

json eintrag(std::int64_t id, std::string text) { return {{"id", id}, {"text", std::move(text)}}; }

// Each kind of change, from one report to the next: what the answer carries, and that the page
// builds the new report from it.
TEST(Standabgleich, JedeArtDerAenderungKommtAlsAenderungAn) {
    const json basis = {{"status", "bereit"},
                        {"wartend", 0},
                        {"nachrichten", {eintrag(1, "a"), eintrag(2, "b"), eintrag(3, "c")}},
                        {"aktionen", {eintrag(9, "offen"), eintrag(8, "erledigt")}},
                        {"wissen", json::array()}};
    struct Fall {
        const char* name;
        std::function<void(json&)> aendern;
        json erwartet;  // the answer without `seit` and `stand`
    };
    const std::vector<Fall> faelle{
        {"nichts", [](json&) {}, json::object()},
        {"ein Feld", [](json& r) { r["wartend"] = 1; }, {{"wartend", 1}}},
        {"Nachricht dazu",
         [](json& r) { r["nachrichten"].push_back(eintrag(4, "d")); },
         {{"listen",
           {{"nachrichten",
             {{"weg", json::array()}, {"neu", {eintrag(4, "d")}}, {"vorne", false}}}}}}},
        {"älteste fällt heraus, neue dazu",
         [](json& r) {
             r["nachrichten"].erase(0);
             r["nachrichten"].push_back(eintrag(4, "d"));
         },
         {{"listen",
           {{"nachrichten", {{"weg", {1}}, {"neu", {eintrag(4, "d")}}, {"vorne", false}}}}}}},
        {"Aktion vorn dazu, eine geändert",
         [](json& r) {
             r["aktionen"][0]["text"] = "bestaetigt";
             r["aktionen"].insert(r["aktionen"].begin(), eintrag(10, "offen"));
         },
         {{"listen",
           {{"aktionen",
             {{"weg", json::array()},
              {"neu", {eintrag(10, "offen"), eintrag(9, "bestaetigt")}},
              {"vorne", true}}}}}}},
        {"eine aus der Mitte fort",
         [](json& r) { r["nachrichten"].erase(1); },
         {{"listen", {{"nachrichten", {{"weg", {2}}, {"neu", json::array()}, {"vorne", false}}}}}}},
        {"kleinere Kennung hinten dazu",
         [](json& r) { r["nachrichten"].push_back(eintrag(0, "z")); },
         {{"listen",
           {{"nachrichten",
             {{"weg", json::array()}, {"neu", {eintrag(0, "z")}}, {"vorne", false}}}}}}},
        {"Neueste zuerst: vorderste fällt heraus, ältere hinten dazu",
         [](json& r) {
             r["aktionen"].erase(0);
             r["aktionen"].push_back(eintrag(7, "alt"));
         },
         {{"listen",
           {{"aktionen", {{"weg", {9}}, {"neu", {eintrag(7, "alt")}}, {"vorne", false}}}}}}},
        {"neue Reihenfolge: ganz",
         [](json& r) { std::swap(r["nachrichten"][0], r["nachrichten"][2]); },
         {{"nachrichten", {eintrag(3, "c"), eintrag(2, "b"), eintrag(1, "a")}}}},
        {"Liste ohne Kennungen: ganz",
         [](json& r) { r["wissen"] = json::array({"frei"}); },
         {{"wissen", {"frei"}}}},
        {"Feld fort: ganz", [](json& r) { r.erase("status"); }, json()},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Standabgleich abgleich("t");
        const json erste = abgleich.abgleichen(basis, "1/knapp", std::nullopt);
        EXPECT_EQ(ohne_stand(erste), basis);
        json danach = basis;
        f.aendern(danach);
        const json antwort =
            abgleich.abgleichen(danach, "1/knapp", erste["stand"].get<std::string>());
        EXPECT_NE(antwort["stand"], erste["stand"]);
        if (f.erwartet.is_null()) {
            EXPECT_FALSE(antwort.contains("seit"));
        } else {
            json ohne = ohne_stand(antwort);
            ohne.erase("seit");
            EXPECT_EQ(ohne, f.erwartet);
        }
        EXPECT_EQ(ohne_stand(einarbeiten(erste, antwort)), danach);
    }
}

// A field or an entry counts as changed exactly when its text changed: values that read alike but
// are written differently (1 and 1.0, 0.0 and -0.0, a text and a number, a value moved between
// keys or arrays) come as changes; values written alike (a signed and an unsigned 5, a number
// that is not finite and null) do not.
TEST(Standabgleich, GeaendertHeisstAndererText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<json, json>> paare{
        {1, 1.0},
        {0.0, -0.0},
        {1, "1"},
        {true, 1},
        {false, nullptr},
        {"", nullptr},
        {json::array(), json::object()},
        {json::array({json::array({1}), 2}), json::array({json::array({1, 2})})},
        {json::array({"ab", "c"}), json::array({"a", "bc"})},
        {{{"a", "bc"}}, {{"ab", "c"}}},
        {{{"a", 1}, {"b", 2}}, {{"a", 2}, {"b", 1}}},
        {{{"a", 1}}, {{"a", 1}, {"b", nullptr}}},
        {0.1, std::nextafter(0.1, 1.0)},
        {json(std::int64_t{-1}), json(std::numeric_limits<std::uint64_t>::max())},
        {json(std::int64_t{5}), json(std::uint64_t{5})},
        {json(nan), nullptr},
        {json(std::numeric_limits<double>::infinity()), nullptr},
        {"Grüße", "Gruesse"},
        {std::string("a\0b", 3), std::string("a\0c", 3)},
    };
    for (const auto& [a, b] : paare) {
        SCOPED_TRACE(a.dump() + " → " + b.dump());
        const bool anders = a.dump() != b.dump();
        for (const bool in_liste : {false, true}) {
            Standabgleich abgleich("t");
            const auto bericht = [&](const json& v) {
                return in_liste ? json{{"liste", {{{"id", 1}, {"v", v}}, eintrag(2, "fest")}}}
                                : json{{"feld", v}, {"fest", 1}};
            };
            const json erste = abgleich.abgleichen(bericht(a), "1/knapp", std::nullopt);
            const json antwort =
                abgleich.abgleichen(bericht(b), "1/knapp", erste["stand"].get<std::string>());
            ASSERT_TRUE(antwort.contains("seit"));
            if (!in_liste) {
                EXPECT_EQ(antwort.contains("feld"), anders);
                EXPECT_FALSE(antwort.contains("fest"));
            } else if (anders) {
                EXPECT_EQ(antwort["listen"]["liste"]["neu"].dump(),
                          json::array({{{"id", 1}, {"v", b}}}).dump());
            } else {
                EXPECT_FALSE(antwort.contains("listen"));
            }
            EXPECT_EQ(ohne_stand(einarbeiten(erste, antwort)).dump(), bericht(b).dump());
        }
    }
}

// A marker that names no kept report of this request is answered whole: another conversation,
// another start, one pushed out by newer reports.
TEST(Standabgleich, UnbekannterStandBekommtAllesGanz) {
    const json r = {{"status", "bereit"}, {"nachrichten", {eintrag(1, "a")}}};
    Standabgleich abgleich("t", 4);
    const auto erste = abgleich.abgleichen(r, "1/knapp", std::nullopt)["stand"].get<std::string>();
    EXPECT_FALSE(abgleich.abgleichen(r, "2/knapp", erste).contains("seit"));
    EXPECT_FALSE(abgleich.abgleichen(r, "1/voll", erste).contains("seit"));
    EXPECT_FALSE(abgleich.abgleichen(r, "1/knapp", "anderer-1").contains("seit"));
    // Four kept: the first one still, then pushed out by the fifth.
    EXPECT_TRUE(abgleich.abgleichen(r, "1/knapp", erste).contains("seit"));
    EXPECT_FALSE(abgleich.abgleichen(r, "1/knapp", erste).contains("seit"));
    EXPECT_NE(Standabgleich().abgleichen(r, "1/knapp", std::nullopt)["stand"],
              Standabgleich().abgleichen(r, "1/knapp", std::nullopt)["stand"]);
}

// A report is kept with its mark for the newest few requests only, and answers only under it.
TEST(Standabgleich, NurDieNeuestenAnfragenBehaltenIhrenBericht) {
    Standabgleich abgleich("t");
    for (int g = 1; g <= 5; ++g)
        (void)abgleich.abgleichen({{"gespraech", g}}, std::to_string(g) + "/knapp", std::nullopt,
                                  "m");
    EXPECT_FALSE(abgleich.aus_vorrat("1/knapp", "m", std::nullopt));
    EXPECT_FALSE(abgleich.aus_vorrat("5/knapp", "n", std::nullopt));
    const auto fuenf = abgleich.aus_vorrat("5/knapp", "m", std::nullopt);
    ASSERT_TRUE(fuenf);
    EXPECT_EQ(ohne_stand(*fuenf), json({{"gespraech", 5}}));
    const auto zwei = abgleich.aus_vorrat("2/knapp", "m", (*fuenf)["stand"].get<std::string>());
    ASSERT_TRUE(zwei);
    EXPECT_FALSE(zwei->contains("seit"));
    EXPECT_EQ(ohne_stand(*zwei), json({{"gespraech", 2}}));
}

// Random edits of two lists over many rounds, two pages polling side by side: every answer
// worked into what that page holds gives the report, byte for byte. With a mark each report
// takes the fingerprints of what stayed the same from the one before: values json holds equal
// whose texts differ (1 and 1.0, 0.0 and -0.0) must still count as changes.
TEST(Standabgleich, ZweiSeitenUeberVieleRundenHaltenDenBericht) {
    const std::vector<json> werte{
        1, 1.0, 0.0, -0.0, 1u, "1", nullptr, json::array({1}), json::array({1.0})};
    for (const bool mit_marke : {false, true}) {
        SCOPED_TRACE(mit_marke ? "mit Marke" : "ohne Marke");
        std::mt19937 zufall(7);
        json bericht = {{"zahl", 0}, {"nachrichten", json::array()}, {"aktionen", json::array()}};
        std::int64_t naechste = 1;
        Standabgleich abgleich("t");
        std::array<json, 2> seiten{json(), json()};
        for (int runde = 0; runde < 600; ++runde) {
            switch (zufall() % 9) {
                case 0:
                    bericht["nachrichten"].push_back(eintrag(naechste++, "n"));
                    break;
                case 1:
                    bericht["aktionen"].insert(bericht["aktionen"].begin(),
                                               eintrag(naechste++, "a"));
                    break;
                case 2:
                    if (!bericht["nachrichten"].empty()) bericht["nachrichten"].erase(0);
                    break;
                case 3:
                    if (!bericht["aktionen"].empty())
                        bericht["aktionen"][zufall() % bericht["aktionen"].size()]["text"] =
                            std::to_string(runde);
                    break;
                case 4:
                    bericht["zahl"] = runde;
                    break;
                case 5:
                    if (!bericht["aktionen"].empty())
                        bericht["aktionen"][zufall() % bericht["aktionen"].size()]["wert"] =
                            werte[zufall() % werte.size()];
                    break;
                case 6:
                    bericht["zahl"] = werte[zufall() % werte.size()];
                    break;
                case 7:
                    // An entry without an id: the list goes whole until it is gone again.
                    if (auto& n = bericht["nachrichten"]; !n.empty() && n.back().contains("id"))
                        n.push_back({{"text", "ohne"}});
                    else if (!n.empty())
                        n.erase(n.size() - 1);
                    break;
                default:
                    break;
            }
            auto& seite = seiten[zufall() % 2];
            const auto seit =
                seite.is_null() ? std::nullopt : std::optional(seite["stand"].get<std::string>());
            const json antwort = abgleich.abgleichen(
                bericht, "1/knapp", seit,
                mit_marke ? std::optional(std::to_string(runde)) : std::nullopt);
            EXPECT_EQ(antwort.contains("seit"), seit.has_value()) << runde;
            seite = einarbeiten(seite, antwort);
            ASSERT_EQ(ohne_stand(seite).dump(), bericht.dump()) << runde;
        }
    }
}

// The chat's own report over a conversation of a hundred cards: the poll after the hundred-and-
// first card carries what the poll after the second one carried, and a poll with nothing new
// only the markers.
TEST(Standabgleich, NachHundertKartenKostetDieAbfrageWieNachEiner) {
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    Standabgleich abgleich("t");
    json seite;
    auto abfragen = [&] {
        auto bericht = chat_stand_bauen({.betrieb = b, .gespraech = 1, .lean = true});
        EXPECT_TRUE(bericht) << (bericht ? "" : bericht.error().text);
        const auto seit =
            seite.is_null() ? std::nullopt : std::optional(seite["stand"].get<std::string>());
        json antwort = abgleich.abgleichen(*bericht, "1/knapp", seit);
        seite = einarbeiten(seite, antwort);
        EXPECT_EQ(ohne_stand(seite), *bericht);
        return antwort.dump().size();
    };
    auto karte = [&](int i) {
        const auto id = std::to_string(i);
        ASSERT_TRUE(nachricht_einfuegen(a.db, "nutzer",
                                        "Schreib Bea, dass das Angebot " + id + " passt.", i));
        a.sql("INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES(" +
              id + ",1,'mail.senden','{\"an\":[\"bea@kelvo.test\"],\"text\":\"Angebot " + id +
              "\"}','freigabe'," + id + ",1)");
        ASSERT_TRUE(nachricht_einfuegen(a.db, "freigabe", "{\"id\":" + id + "}", i));
        // The card before is answered: its action is done.
        if (i > 1) a.sql("UPDATE aktionen SET status='erledigt' WHERE id=" + std::to_string(i - 1));
    };
    const auto leer = abfragen();
    karte(1);
    (void)abfragen();
    const auto ruhig_nach_einer = abfragen();
    karte(2);
    const auto nach_zweien = abfragen();
    for (int i = 3; i <= 100; ++i) {
        karte(i);
        if (i % 10 == 0) (void)abfragen();
    }
    (void)abfragen();
    const auto ruhig_nach_hundert = abfragen();
    karte(101);
    const auto nach_hundert = abfragen();
    EXPECT_GT(leer, 10 * ruhig_nach_einer);
    // Only the markers, a digit or two longer.
    EXPECT_LE(ruhig_nach_hundert, ruhig_nach_einer + 4);
    // The new card and the one before it answered, with longer ids and the two oldest messages
    // gone; nothing of the hundred cards before.
    EXPECT_LE(nach_hundert, nach_zweien + 48) << nach_zweien;
}

// The poll as the command runs it: a report is built only when the mark it is built from moved,
// and then from the parts kept of earlier builds whose stored bytes are the same. Over many
// random rounds of edits of the co-worker's rows (jobs, their actions and failure messages,
// rows whose bytes change under the same id, another process's writes, a work plan, ids used
// again after a delete, messages changed under their ids, answers of jobs that read a calendar
// or built a briefing,
// a file from before the change markers opened again, mails that actions refer to stored or
// changed in tarvex.db under the same action rows), each
// answer is byte for byte the one a build of the whole report anew on every poll gives, and a
// round with nothing new builds nothing.
TEST(Standabgleich, OhneNeuesWirdNichtsGebautUndJedeAntwortBleibtGleich) {
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    // As the program asks: the mark settles the receipts, the build after it does not again.
    const Standanfrage anfrage{
        .betrieb = b, .gespraech = 1, .lean = true, .belege_abgeglichen = true};
    const Standanfrage neu_gebaut{.betrieb = b, .gespraech = 1, .lean = true, .ganz = true};
    Standabgleich mit_vorrat("t"), ganz("t");
    int gebaut = 0;
    int mit_neuem = 0;  // rounds that wrote something
    static constexpr const char* kJournalanfaenge[] = {
        "Erledigt: ", "Wartet auf dich: ", "Keine Änderung", "Nicht ausgeführt: "};
    std::map<std::string, int> journalzeilen;
    int belegt = 0;        // answers that showed the calendar's evidence
    int verborgen = 0;     // answers hidden for a briefing of a mailbox not released
    int bezogen = 0;       // actions whose preview shows the mail they refer to
    int verschwunden = 0;  // actions whose mail is not in the store
    // The mails the actions refer to, written on a connection of the test's own.
    auto mails = store::store_open_in_data_dir(a.ordner.pfad());
    ASSERT_TRUE(mails) << mails.error().text();
    ASSERT_TRUE(mails->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')"));
    auto abfragen = [&](const std::optional<std::string>& seit) {
        auto marke = standmarke_lesen(anfrage);
        EXPECT_TRUE(marke) << (marke ? "" : marke.error().text);
        std::optional<json> antwort = mit_vorrat.aus_vorrat("1/knapp", *marke, seit);
        if (!antwort) {
            ++gebaut;
            auto bericht = chat_stand_stuecke(anfrage);
            EXPECT_TRUE(bericht) << (bericht ? "" : bericht.error().text);
            antwort = mit_vorrat.stuecke_abgleichen(std::move(*bericht), "1/knapp", seit, *marke);
        }
        auto bericht = chat_stand_bauen(neu_gebaut);
        EXPECT_TRUE(bericht) << (bericht ? "" : bericht.error().text);
        for (const auto& n : (*bericht)["nachrichten"]) {
            if (n.value("text", "").starts_with("Diese Zeitangaben sind")) ++belegt;
            if (n.value("text", "") == veraltet_hinweistext()) ++verborgen;
        }
        for (const auto& x : (*bericht)["aktionen"]) {
            bezogen += x.contains("references") && !x["references"].empty();
            verschwunden += x.contains("referenceErrors") && !x["referenceErrors"].empty();
        }
        for (const auto& n : (*bericht)["nachrichten"])
            for (const auto& zeile : n.value("journal", json::array()))
                for (const auto* anfang : kJournalanfaenge)
                    if (zeile.get<std::string>().starts_with(anfang)) ++journalzeilen[anfang];
        EXPECT_EQ(antwort->dump(), ganz.abgleichen(std::move(*bericht), "1/knapp", seit).dump());
        return *antwort;
    };
    std::mt19937 zufall(11);
    std::int64_t naechste = 1;
    std::vector<std::string> staende;
    std::vector<std::int64_t> auftraege{1};
    std::vector<std::int64_t> beantwortet{1};
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) "
        "VALUES(1,'chat','{}','wartet',1,1)");
    auto einer = [&](const auto& liste) { return liste[zufall() % liste.size()]; };
    auto fremd = [&](const std::string& sql) {
        const auto befehl = "sqlite3 -cmd '.timeout 5000' '" +
                            (a.ordner.pfad() / "mitarbeiter.db").string() + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(befehl.c_str()), 0);
    };
    const std::vector<std::string> zustaende{"wartet",   "laeuft",     "fehler",    "erledigt",
                                             "freigabe", "stage_wait", "rueckfrage"};
    const std::vector<std::string> aktionszustaende{"erledigt", "failed", "freigabe", "laeuft",
                                                    "abgelehnt"};
    const std::vector<std::string> ergebnisse{
        "NULL",
        "'{\"ok\":true}'",
        "'{\"ausgefuehrt\":0,\"failureKind\":\"validation\"}'",
        "'{\"fehler\":\"kaputt\"}'",
        "'kein json'",
        "'{\"receipt\":{\"state\":\"failed\"},\"fehler\":\"Postfach voll\"}'",
        "'{\"receipt\":{\"state\":\"running\"}}'",
        "''"};
    for (int runde = 0; runde < 400; ++runde) {
        const auto id = std::to_string(naechste);
        const auto art = zufall() % 24;
        const auto job = std::to_string(einer(auftraege));
        switch (art) {
            case 0:
                ASSERT_TRUE(nachricht_einfuegen(a.db, "nutzer", "Frage " + id, naechste++));
                break;
            case 1:
                a.sql(
                    "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
                    "VALUES(" +
                    id + "," + job + ",'" + (zufall() % 3 ? "mail.senden" : "mail.lesen") +
                    "','{\"an\":[\"bea@kelvo.test\"],\"text\":\"" + id + "\"}','freigabe'," + id +
                    ",1)");
                ASSERT_TRUE(
                    nachricht_einfuegen(a.db, "freigabe", "{\"id\":" + id + "}", naechste++));
                break;
            case 2:
                a.sql(
                    "UPDATE aktionen SET status='erledigt' WHERE id=(SELECT MIN(id) FROM aktionen "
                    "WHERE status='freigabe')");
                break;
            case 3:
                a.sql("DELETE FROM nachrichten WHERE id=(SELECT MIN(id) FROM nachrichten)");
                break;
            case 4:
                ASSERT_TRUE(meta_schreiben(a.db, "kontextStand:1", "{\"runde\":" + id + "}"));
                ++naechste;
                break;
            case 5: {
                // Another process, which none of the program's counts sees.
                const auto befehl = "sqlite3 -cmd '.timeout 5000' '" +
                                    (a.ordner.pfad() / "mitarbeiter.db").string() +
                                    "' \"INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES"
                                    "('nutzer','Von außen " +
                                    id + "'," + id + ",1)\"";
                ASSERT_EQ(std::system(befehl.c_str()), 0);
                ++naechste;
                break;
            }
            case 6: {
                // A job of some kind and state whose dialog names its action, done or not.
                const std::vector<std::string> arten{"chat",     "chat",     "chat",
                                                     "ereignis", "briefing", "freigabe"};
                const auto aktion = std::to_string(naechste + 1);
                a.sql("INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(" + id +
                      ",'" + einer(arten) + "','{\"text\":\"Auftrag " + id +
                      "\",\"dialog\":[{\"werkzeug\":\"mail.senden\",\"argumente\":{\"an\":["
                      "\"bea@kelvo.test\"],\"text\":\"" +
                      aktion + "\"},\"aktion\":" + aktion + "},{\"ergebnis\":{\"ok\":true}}]}','" +
                      einer(zustaende) + "'," + id + ",1)");
                a.sql(
                    "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,"
                    "gespraech) VALUES(" +
                    aktion + "," + id + ",'mail.senden','{\"an\":[\"bea@kelvo.test\"],\"text\":\"" +
                    aktion + "\"}','" +
                    (zufall() % 2 ? std::string("erledigt") : einer(aktionszustaende)) + "'," +
                    einer(ergebnisse) + "," + aktion + ",1)");
                auftraege.push_back(naechste);
                naechste += 2;
                break;
            }
            case 7: {
                // The job's bytes change, its id stays: a failure, a stage question, a new text.
                const std::vector<std::string> aenderungen{
                    "json_set(inhalt,'$.failure',json('{\"message\":\"Fehler " + id +
                        "\",\"kind\":\"model_format\",\"toolData\":false}'))",
                    "json_set(inhalt,'$.stageQuestion',json('{\"frage\":\"" + id + "\"}'))",
                    "json_set(inhalt,'$.text','Neu " + id + "')",
                    "json_set(inhalt,'$.text','Lösche die Mail von Bea " + id + "')",
                    "json_set(inhalt,'$.bereitMs'," + id + ")", "json_remove(inhalt,'$.failure')",
                    // What the chat shows of the job beside each of its messages.
                    "json_set(inhalt,'$.kontext',json('{\"mail\":" + id + "}'))",
                    "json_set(inhalt,'$.notificationSources',json('[" + id + "]'))",
                    "json_set(inhalt,'$.followUpTopics',json('[\"Thema " + id + "\"]'))",
                    // A job that read the calendar now changed it: its answers stay as written.
                    "json_set(inhalt,'$.dialog[0].werkzeug','kalender.anlegen')",
                    // A briefing naming a mailbox not released (its answers hidden), or none.
                    "json_set(inhalt,'$.dialog',json('[{\"werkzeug\":\"buero.briefing\"},{"
                    "\"ergebnis\":{\"konten\":[\"k" +
                        id + "\"]}}]'))",
                    "json_set(inhalt,'$.dialog',json('[{\"werkzeug\":\"buero.briefing\"},{"
                    "\"ergebnis\":{\"konten\":[]}}]'))"};
                a.sql("UPDATE arbeit SET inhalt=" + einer(aenderungen) + " WHERE id=" + job);
                ++naechste;
                break;
            }
            case 8:
                a.sql("UPDATE arbeit SET status='" + einer(zustaende) + "' WHERE id=" + job);
                break;
            case 9: {
                // An action whose state, result, arguments or fingerprint change under its id.
                const std::vector<std::string> aenderungen{
                    "status='" + einer(aktionszustaende) + "',ergebnis=" + einer(ergebnisse),
                    "ergebnis=" + einer(ergebnisse),
                    "status='erledigt',ergebnis=" + einer(ergebnisse),
                    "argumente=json_set(argumente,'$.text','Neu " + id + "')",
                    "argumente=json_set(argumente,'$.an',json_array('kunde" + id + "@kelvo.test'))",
                    "fingerabdruck=" + (zufall() % 2 ? "'f" + id + "'" : std::string("NULL")),
                    // The action goes over to another job.
                    "arbeit=" + job};
                // Some action, or one of a job whose answers show its journal.
                a.sql("UPDATE aktionen SET " + einer(aenderungen) +
                      " WHERE id=(SELECT id FROM aktionen" +
                      (zufall() % 2 ? " WHERE arbeit=" + std::to_string(einer(beantwortet))
                                    : std::string()) +
                      " ORDER BY (id*7+" + id + ")%13 LIMIT 1)");
                ++naechste;
                break;
            }
            case 10:
                // The list's own failure text of a job, or a text that only begins like one.
                ASSERT_TRUE(nachricht_einfuegen(
                    a.db, "assistent",
                    (zufall() % 3 ? "Auftrag " + job + ": Fehler " : "Auftrag " + job + " ") + id,
                    naechste++));
                break;
            case 11:
                // Another process changes a job's bytes and an action's state.
                fremd("UPDATE arbeit SET inhalt=json_set(inhalt,'$.text','Fremd " + id +
                      "') WHERE id=" + job +
                      "; UPDATE aktionen SET status='erledigt' WHERE arbeit=" + job);
                ++naechste;
                break;
            case 12:
                // Tidied away, or a work plan of the conversation comes and goes: its step of
                // the job is proven by an action of some job.
                if (const auto wahl = zufall() % 3; wahl == 0) {
                    a.sql("UPDATE arbeit SET inhalt=json_set(inhalt,'$.bereinigt',1) WHERE id=" +
                          job);
                } else if (wahl == 1) {
                    a.sql("INSERT INTO mitarbeiter_ablaeufe(id,gespraech,titel,ziel,zeit) VALUES(" +
                          id + ",1,'Plan " + id + "','Ziel'," + id +
                          "); INSERT INTO mitarbeiter_schritte(ablauf,nummer,titel,status,arbeit,"
                          "belege) VALUES(" +
                          id + ",1,'Schritt " + id + "','erledigt'," + job +
                          ",'[{\"art\":\"aktion\",\"id\":'||coalesce((SELECT MAX(id) FROM "
                          "aktionen),0)||'}]')");
                } else {
                    a.sql("DELETE FROM mitarbeiter_schritte; DELETE FROM mitarbeiter_ablaeufe");
                }
                ++naechste;
                break;
            case 13:
                if (const auto wahl = zufall() % 3; wahl == 0) {
                    // The result of an answered job's actions alone: a done send's receipt
                    // tells whether its journal line says done.
                    a.sql("UPDATE aktionen SET ergebnis=" + einer(ergebnisse) +
                          " WHERE arbeit=" + std::to_string(einer(beantwortet)));
                } else if (wahl == 1) {
                    a.sql(
                        "DELETE FROM aktionen WHERE id=(SELECT MAX(id) FROM aktionen WHERE "
                        "arbeit=" +
                        job + ")");
                } else {
                    // The recipient of an answered job's actions: its journal lines name it.
                    a.sql(
                        "UPDATE aktionen SET argumente=json_set(argumente,'$.an',json_array('"
                        "kunde" +
                        id + "@kelvo.test')) WHERE arbeit=" + std::to_string(einer(beantwortet)));
                    ++naechste;
                }
                break;
            case 14:
                // A job's answer: the job's journal goes under it. Some jobs built a briefing
                // first, here or by another process, naming a mailbox not released (the
                // answers are hidden) or none.
                if (zufall() % 3 == 0) {
                    const auto sql =
                        std::string(
                            "UPDATE arbeit SET inhalt=json_set(inhalt,'$.dialog',"
                            "json('[{\\\"werkzeug\\\":\\\"buero.briefing\\\"},{\\\"ergebnis\\\":{"
                            "\\\"konten\\\":[") +
                        (zufall() % 2 ? "\\\"k" + id + "\\\"" : "") + "]}}]')) WHERE id=" + job;
                    if (zufall() % 2) {
                        fremd(sql);
                    } else {
                        std::string hier;
                        for (const char c : sql)
                            if (c != '\\') hier += c;
                        a.sql(hier);
                    }
                }
                a.sql(
                    "INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) "
                    "VALUES('assistent','Antwort " +
                    id + "'," + id + ",1," + job + ")");
                beantwortet.push_back(std::stoll(job));
                ++naechste;
                break;
            case 15:
                if (zufall() % 2) {
                    // A job and its actions deleted and a job written again under the same id
                    // with other bytes, here or by another process.
                    const auto sql = "DELETE FROM aktionen WHERE arbeit=" + job +
                                     "; DELETE FROM arbeit WHERE id=" + job +
                                     "; INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) "
                                     "VALUES(" +
                                     job + ",'chat',json_object('text','" +
                                     (zufall() % 2 ? "Wieder " : "Lösche die Mail von Bea ") + id +
                                     "'),'" + einer(zustaende) + "'," + id + ",1)";
                    if (zufall() % 2)
                        a.sql(sql);
                    else
                        fremd(sql);
                } else {
                    // The newest action replaced under its id by one of another job.
                    a.sql(
                        "INSERT OR REPLACE INTO aktionen(id,arbeit,werkzeug,argumente,status,"
                        "ergebnis,zeit,gespraech) SELECT MAX(id)," +
                        job + ",'" + (zufall() % 2 ? "mail.senden" : "mail.lesen") +
                        "','{\"an\":[\"neu@kelvo.test\"]}','" + einer(aktionszustaende) + "'," +
                        einer(ergebnisse) + "," + id +
                        ",1 FROM aktionen HAVING MAX(id) IS NOT NULL");
                }
                ++naechste;
                break;
            case 16: {
                // The file as an older version left it, without the change markers, written to
                // by another process, then opened again by the program.
                std::string sql;
                for (const auto& [nummer, tabelle] : kZeilenstandTabellen)
                    for (const char* art : {"neu", "aendern", "weg"})
                        sql += "DROP TRIGGER zeilenstand_" + std::string(tabelle) + "_" + art + ";";
                fremd(sql + "DROP TABLE zeilenstaende; UPDATE arbeit SET status='" +
                      einer(zustaende) + "' WHERE id=" + job +
                      "; UPDATE aktionen SET status='erledigt' WHERE arbeit=" + job);
                ASSERT_TRUE(mitarbeiter_db_oeffnen(a.ordner.pfad()));
                break;
            }
            case 17: {
                // A message changes under its id: its words, its job, its files, blanked; here
                // or by another process.
                const std::vector<std::string> aenderungen{
                    "text='Geändert " + id + "'", "arbeit=" + job, "rolle='nutzer',arbeit=" + job,
                    "anhaenge=json_array(json_object('id',1,'name','" + id + ".pdf'))",
                    "rolle='geloescht'"};
                const auto sql = "UPDATE nachrichten SET " + einer(aenderungen) +
                                 " WHERE id=(SELECT id FROM nachrichten ORDER BY (id*7+" + id +
                                 ")%11 LIMIT 1)";
                if (zufall() % 2)
                    a.sql(sql);
                else
                    fremd(sql);
                ++naechste;
                break;
            }
            case 18: {
                // A job that read or changed a calendar and its answer, whose weekday the check
                // finds wrong (the answer shows the evidence) or right.
                using namespace test::kalender;
                const auto zehn = k21Okt + 10 * kStunde;
                const auto inhalt =
                    json{
                        {"dialog",
                         json::array(
                             {{{"werkzeug", zufall() % 3 ? "kalender.termine" : "kalender.anlegen"},
                               {"argumente", {{"konto", "k"}}}},
                              {{"ergebnis",
                                json::array({termin("Teammeeting", zehn, zehn + kStunde)})}}})}}
                        .dump();
                a.sql("INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(" + id +
                      ",'chat','" + inhalt + "','erledigt'," + id +
                      ",1); INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) "
                      "VALUES('assistent','" +
                      (zufall() % 2 ? "Donnerstag" : "Mittwoch") + ", 21.10.2026: Teammeeting'," +
                      id + ",1," + id + ")");
                auftraege.push_back(naechste);
                beantwortet.push_back(naechste);
                ++naechste;
                break;
            }
            case 19: {
                // A mail that actions refer to is stored, or stored again with another subject.
                auto m = store::test::nachricht("m" + std::to_string(zufall() % 3), 1000);
                m.subject = "Angebot " + id;
                ASSERT_TRUE(store::store_upsert_message(*mails, m));
                ++naechste;
                break;
            }
            case 20:
                // An action that answers one of those mails, stored or not.
                a.sql(
                    "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
                    "VALUES(" +
                    id + "," + job +
                    ",'mail.senden','{\"konto\":\"a\",\"an\":[\"bea@kelvo.test\"],"
                    "\"antwortAuf\":\"m" +
                    std::to_string(zufall() % 4) + "\"}','" + einer(aktionszustaende) + "'," + id +
                    ",1)");
                ++naechste;
                break;
            default:  // nothing new
                break;
        }
        // The newest marker (the page's), an older one still kept, an unknown one, or none.
        std::optional<std::string> seit;
        const auto wahl = zufall() % 4;
        if (wahl == 0 && !staende.empty()) seit = staende.back();
        if (wahl == 1 && !staende.empty()) seit = staende[zufall() % staende.size()];
        if (wahl == 2) seit = "t-0";
        const int vorher = gebaut;
        staende.push_back(abfragen(seit)["stand"].get<std::string>());
        if (art >= 21 && runde > 0) {
            EXPECT_EQ(gebaut, vorher) << runde;
        } else {
            ++mit_neuem;
        }
        if (staende.size() > 12) staende.erase(staende.begin());
    }
    // Only the first round and those that wrote something built a report.
    EXPECT_LE(gebaut, mit_neuem + 1);
    // The rounds walked the journals' kinds of lines, none of a change among them too.
    for (const auto* anfang : kJournalanfaenge) EXPECT_GT(journalzeilen[anfang], 0) << anfang;
    EXPECT_GT(belegt, 0);
    EXPECT_GT(verborgen, 0);
    EXPECT_GT(bezogen, 0);
    EXPECT_GT(verschwunden, 0);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
