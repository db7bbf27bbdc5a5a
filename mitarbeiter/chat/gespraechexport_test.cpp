/*
 * Fills one conversation with valid, deleted and unreadable rows, adds an empty second one, and
 * checks what the export keeps, in which order and under which keys.
 */
#include "mitarbeiter/chat/gespraechexport.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(Gespraechexport, AllesEinesGespraechsInFesterOrdnung) {
    test::Ablage a;
    a.sql(
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(1,'nutzer','Hallo',10,1),"
        "(2,'geloescht','weg',11,1),(3,'assistent','Hi',12,1)");
    // Job 2 is cut-off JSON and job 4 has text after a complete object. Both must stay in the
    // export with null content, while the deleted job 3 disappears.
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{\"text\":\"Hallo\"}',10,'erledigt',1),(2,'chat','{kaputt',11,'fehler',1),"
        "(3,'geloescht','{}',12,'erledigt',1),(4,'chat','{} x',13,'wartet',1)");
    // Action 2 names no tool and is left out. Action 3 has unreadable arguments and is kept with
    // null in their place.
    a.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES"
        "(1,1,'mail.lesen','{\"id\":1}','erledigt',10,1),(2,1,'','{}','erledigt',11,1),"
        "(3,1,'kalender.lesen','kein json','erledigt',12,1)");
    auto g = gespraech_anlegen(a.db, "Leer", 1);
    ASSERT_TRUE(g);

    auto b = test::leserbetrieb(a.ordner.pfad());
    auto r = gespraech_exportieren(b, std::nullopt);
    ASSERT_TRUE(r) << r.error();
    const auto text = json_kompakt(*r);
    // The keys are checked in the serialized text, because lookups in the parsed object would not
    // show their order.
    EXPECT_EQ(text.find(R"({"aktionen":[)"), 0u);
    const auto pos = [&](std::string_view s) { return text.find(s); };
    EXPECT_LT(pos(R"(],"conversation":1,"formatVersion":2,"generatedAtUtc":")"),
              pos(R"(,"jobs":[)"));
    EXPECT_LT(pos(R"(,"jobs":[)"), pos(R"(],"nachrichten":[)"));
    const auto zeit = (*r)["generatedAtUtc"].get<std::string>();
    EXPECT_TRUE(zeit.ends_with("+00:00")) << zeit;
    EXPECT_EQ(zeit.find('Z'), std::string::npos);
    // Index 10 is the first character after the ten of the date, as in 2024-03-04T.
    EXPECT_EQ(zeit[10], 'T');

    std::vector<std::int64_t> ids;
    for (const auto& x : (*r)["aktionen"]) ids.push_back(x["id"]);
    // Actions run newest first, whereas messages and jobs below run in ascending order.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ((*r)["aktionen"][0]["argumente"], nullptr);
    ids.clear();
    for (const auto& x : (*r)["nachrichten"]) ids.push_back(x["id"]);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(json_kompakt((*r)["jobs"]),
              R"([{"content":{"text":"Hallo"},"id":1,"kind":"chat","status":"erledigt","time":10},)"
              R"({"content":null,"id":2,"kind":"chat","status":"fehler","time":11},)"
              R"({"content":null,"id":4,"kind":"chat","status":"wartet","time":13}])");

    // An existing conversation without content succeeds with empty arrays, while an unknown id is
    // an error.
    auto leer = gespraech_exportieren(b, *g);
    ASSERT_TRUE(leer);
    EXPECT_EQ((*leer)["conversation"], *g);
    EXPECT_EQ((*leer)["jobs"], json::array());
    EXPECT_EQ((*leer)["aktionen"], json::array());
    EXPECT_EQ(gespraech_exportieren(b, 99).error().text, kGespraechFehlt);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
