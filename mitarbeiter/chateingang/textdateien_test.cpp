/*
 * Tests the attachment limits and the storing of a message with files as one unit. The first test
 * runs a table of file lists through the check alone. The second sends messages through a real
 * test database with a stand-alone document callback, and its steps build on each other: one
 * success, one failure in the middle, one archived conversation, with the row counts carried over
 * from the first step.
 */
#include "mitarbeiter/chateingang/textdateien.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Makes n files with the same name and content size; duplicate names are therefore part of the
// accepted cases too.
std::vector<ChatTextFile> dateien(int n, std::size_t groesse, const char* name = "a.txt") {
    return std::vector<ChatTextFile>(static_cast<std::size_t>(n),
                                     ChatTextFile{name, std::string(groesse, 'x')});
}

// Each case sits at an edge: 5 times 1,048,576 bytes is the full total and the lambda adds a
// single byte to it. A name of 196 letters plus ".txt" has the permitted 200 bytes, one of 197 has
// 201. The bytes c2 85 are the control character U+0085 in UTF-8.
TEST(Textdateien, Grenzen) {
    constexpr std::string_view kZahl = "Höchstens fünf Textdateien mit zusammen 5 MiB anhängen.";
    constexpr std::string_view kName =
        "Bitte einen gültigen Namen für die HTML- oder Textdatei verwenden.";
    const struct {
        std::vector<ChatTextFile> d;
        std::optional<std::string_view> fehler;
    } faelle[] = {
        {dateien(6, 1), kZahl},
        {{}, kZahl},
        {dateien(5, 1'048'576), std::nullopt},
        {[] {
             auto d = dateien(5, 1'048'576);
             d[4].text += 'x';
             return d;
         }(),
         kZahl},
        {dateien(1, 1, "A.TXT"), std::nullopt},
        {dateien(1, 1, "seite.HTML"), std::nullopt},
        {dateien(1, 1, "txt"), std::nullopt},
        {dateien(1, 1, "liesmich"), kName},
        {dateien(1, 1, "a.txt."), kName},
        {dateien(1, 0, "a.txt"), kName},
        {dateien(1, 1, "ordner/a.txt"), kName},
        {dateien(1, 1, "ordner\\a.txt"), kName},
        {dateien(1, 1, "a\tb.txt"), kName},
        {dateien(1, 1, "a\xc2\x85.txt"), kName},
        {{{std::string(197, 'a') + ".txt", "x"}}, kName},
        {{{std::string(196, 'a') + ".txt", "x"}}, std::nullopt},
        {dateien(1, 1, "bild.png"), kName},
    };
    // The name is printed on a failure to tell the cases apart; the empty list has no first
    // element to read.
    for (const auto& f : faelle)
        EXPECT_EQ(textdateien_pruefen(f.d), f.fehler) << (f.d.empty() ? "" : f.d[0].name);
}

TEST(Textdateien, AllesOderNichts) {
    test::Ablage a;
    int abgelegt = 0;
    // Writes into `meta` through the connection it is handed, so its rows share the fate of the
    // caller's transaction. The counter lives outside the database and is not rolled back; ids
    // start at 101.
    const Dokumentablage ablage = [&](MitarbeiterDb& db, std::string_view name,
                                      std::string_view bytes,
                                      const json& quelle) -> Ergebnis<std::int64_t> {
        EXPECT_EQ(quelle, json({{"art", "chat_text"}}));
        auto r = db.verbindung.ausfuehren("INSERT INTO meta VALUES(?,?)",
                                          "dok:" + std::string(name), std::string(bytes));
        if (!r) return kontext::aus_speicher(r.error());
        return 100 + ++abgelegt;
    };
    const std::vector<ChatTextFile> zwei{{"a.txt", "A"}, {"b.html", "<p>B</p>"}};
    // Two blanks are trimmed to nothing, so the default sentence has to appear in both the message
    // and the job.
    auto r = nachricht_mit_textdateien_senden(a.db, "  ", json({{"k", 1}}), zwei, ablage);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, json({{"conversationId", 1}, {"awaitingTopic", false}}));
    // The row holds the words; the files' names stand beside them.
    EXPECT_EQ(a.text("SELECT text||'|'||anhaenge FROM nachrichten"),
              "Bitte sieh dir die angehängten Dateien an.|"
              R"([{"id":101,"name":"a.txt"},{"id":102,"name":"b.html"}])");
    // Parsed before comparing, so the order of keys in the stored text does not matter.
    EXPECT_EQ(json::parse(a.text("SELECT inhalt FROM arbeit")),
              json({{"text", "Bitte sieh dir die angehängten Dateien an."},
                    {"kontext", {{"k", 1}}},
                    {"nachricht", a.zahl("SELECT id FROM nachrichten")},
                    {"attachedDocuments",
                     {{{"id", 101}, {"name", "a.txt"}}, {{"id", 102}, {"name", "b.html"}}}}}));
    EXPECT_EQ(a.zahl("SELECT arbeit FROM nachrichten"), a.zahl("SELECT id FROM arbeit"));
    // The third of three fails: nothing stays.
    int n = 0;
    const Dokumentablage dritte = [&](MitarbeiterDb& db, std::string_view name, std::string_view b,
                                      const json& q) -> Ergebnis<std::int64_t> {
        // The first two files really are inserted before this failure, which is what makes the
        // count below a test of the rollback: it stays at the 2 rows of the first send.
        if (++n == 3) return kontext::ohne_art("Ablage voll");
        return ablage(db, name, b, q);
    };
    const std::vector<ChatTextFile> drei{{"c.txt", "C"}, {"d.txt", "D"}, {"e.txt", "E"}};
    EXPECT_EQ(nachricht_mit_textdateien_senden(a.db, "x", std::nullopt, drei, dritte).error().text,
              "Ablage voll");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id LIKE 'dok:%'"), 2);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeit"), 1);
    // An archived conversation stores nothing.
    a.sql("UPDATE gespraeche SET archiviert=1");
    EXPECT_EQ(nachricht_mit_textdateien_senden(a.db, "x", std::nullopt, zwei, ablage).error().text,
              "Bitte das Gespräch vor dem Fortsetzen wieder öffnen.");
    // Still the one message from the successful send: neither the failed nor the archived attempt
    // added a row.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 1);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
