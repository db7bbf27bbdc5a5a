/*
 * Checks, against a scratch database, which stored tool actions reach the feed built for a job and
 * when an answer gets a question about a recently created folder appended. Feed seeds the jobs and
 * inserts actions as raw rows, so each test controls the time, owner, status and stored JSON of an
 * action exactly. The current time is passed in as a fixed value, which makes the window limits
 * testable to the millisecond. The later tests first form the folder question by itself and then
 * run it through the finishing of an answer, which adds conditions of its own.
 */
#include "mitarbeiter/chat/aktivitaeten.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::int64_t kJetzt = 1'000'000'000'000;
// 24 hours in milliseconds: 24 * 60 * 60 * 1000 = 86,400,000.
constexpr std::int64_t kTag = 86'400'000;

struct Feed : test::Ablage {
    // Jobs 1 (current), 2 and 3 of conversation 1, job 4 of conversation 2,
    // job 5 cleaned up.
    Feed() {
        sql("INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Zwei',0);"
            "INSERT INTO arbeit(id,art,inhalt,zeit,gespraech) VALUES(1,'chat','{}',0,1),"
            "(2,'chat','{\"bereinigt\":0}',0,1),(3,'chat','{}',0,1),(4,'chat','{}',0,2),"
            "(5,'chat','{\"bereinigt\":1}',0,1)");
    }
    // The tool name and arguments are put in quotes here, but the result is inserted as a bare SQL
    // expression. A text result must therefore bring its own single quotes, while the default NULL
    // stays a real SQL NULL. The conversation is set independently of the job's, so a row can
    // contradict its job.
    void aktion(std::int64_t id, std::int64_t arbeit, const std::string& werkzeug,
                std::int64_t zeit, const std::string& argumente = "{}",
                const std::string& ergebnis = "NULL", std::int64_t gespraech = 1,
                const std::string& status = "erledigt") {
        sql("INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "VALUES(" +
            std::to_string(id) + "," + std::to_string(arbeit) + ",'" + werkzeug + "','" +
            argumente + "','" + status + "'," + ergebnis + "," + std::to_string(zeit) + "," +
            std::to_string(gespraech) + ")");
    }
    // Loads the feed as job 1 sees it and keeps the order of the entries, so callers check
    // selection and sorting at once.
    std::vector<std::int64_t> ids() {
        auto f = aktivitaeten_laden(db, 1, kJetzt);
        EXPECT_TRUE(f) << f.error();
        std::vector<std::int64_t> r;
        for (const auto& i : *f) r.push_back(i["actionId"]);
        return r;
    }
};

// The window is inclusive at exactly 24 hours; own, foreign, cleaned-up and
// non-tool actions stay out.
TEST(Aktivitaeten, FensterUndAusschluesse) {
    Feed f;
    f.aktion(1, 1, "mail.lesen", kJetzt);  // the current job's own
    EXPECT_TRUE(f.ids().empty());
    f.aktion(2, 2, "mail.lesen", kJetzt - kTag);            // exactly 24 h
    f.aktion(3, 2, "mail.lesen", kJetzt - kTag - 1);        // a millisecond older
    f.aktion(4, 2, "", kJetzt);                             // no tool call
    f.aktion(5, 4, "mail.lesen", kJetzt, "{}", "NULL", 2);  // other conversation
    f.aktion(6, 4, "mail.lesen", kJetzt);                   // job of another conversation
    f.aktion(7, 5, "mail.lesen", kJetzt);                   // cleaned-up job
    f.aktion(8, 3, "mail.lesen", kJetzt);
    // Only 8 and 2 pass every condition; 8 comes first because the higher id leads.
    EXPECT_EQ(f.ids(), (std::vector<std::int64_t>{8, 2}));
}

TEST(Aktivitaeten, HoechstensZwanzigNeuesteZuerst) {
    Feed f;
    // A higher id gets an earlier time here, so sorting by id and sorting by time would give
    // opposite results.
    for (int i = 1; i <= 25; ++i) f.aktion(i, 3, "mail.lesen", kJetzt - i);
    std::vector<std::int64_t> erwartet;
    // Ids 25 down to 6 are expected: the order follows the id, and the limit of twenty drops 1 to
    // 5 although they have the latest times.
    for (int i = 25; i > 5; --i) erwartet.push_back(i);
    EXPECT_EQ(f.ids(), erwartet);
}

// The filters copy whole values of the named keys; unreadable stored JSON
// gives empty objects without failing the feed.
TEST(Aktivitaeten, GefilterteFelder) {
    Feed f;
    f.aktion(10, 3, "mail.ordner_anlegen", 5,
             R"({"konto":"a@x.de","betreff":"B","ordner":{"name":"R","tief":{"x":1}}})",
             R"('{"ordner":{"name":"R"},"geheim":1,"receipt":{"state":"queued"}}')");
    // Neither text parses as JSON. The next action stores valid JSON that is an array, which must
    // also end as an empty object.
    f.aktion(2, 3, "mail.lesen", 4, "kaputt", "'nur Text'");
    f.aktion(3, 3, "mail.lesen", 3, "[1]", "'[1,2]'");
    // With 10 as the current time the window reaches below zero, so the small times 2 to 5 all lie
    // inside it.
    auto feed = aktivitaeten_laden(f.db, 1, 10);
    ASSERT_TRUE(feed) << feed.error();
    ASSERT_EQ(feed->size(), 3u);
    // "betreff" is dropped, while "ordner" is taken over with its nested object untouched. In the
    // result "geheim" is dropped in the same way.
    EXPECT_EQ((*feed)[0]["arguments"],
              json::parse(R"({"konto":"a@x.de","ordner":{"name":"R","tief":{"x":1}}})"));
    EXPECT_EQ((*feed)[0]["result"],
              json::parse(R"({"ordner":{"name":"R"},"receipt":{"state":"queued"}})"));
    // The size counts UTF-8 bytes, not characters, so rewording the hint changes this number.
    EXPECT_EQ((*feed)[0]["hint"].get<std::string>().size(), 173u);
    EXPECT_EQ((*feed)[0]["jobId"], 3);
    EXPECT_EQ((*feed)[0]["tool"], "mail.ordner_anlegen");
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ((*feed)[i]["arguments"], json::object());
        EXPECT_EQ((*feed)[i]["result"], json::object());
    }
    // Id 1 is the lowest, so this action is appended at index 3 and the entries checked above keep
    // their places.
    f.aktion(1, 3, "mail.lesen", 2);  // NULL result
    EXPECT_EQ((*aktivitaeten_laden(f.db, 1, 10))[3]["result"], json::object());
}

const std::string kRegel = "Bitte alle Rechnungen in den Ordner Finanzen";
// The single quotes belong to the value, because Feed::aktion inserts results as SQL.
const std::string kOrdner = R"('{"ordner":{"name":"Rechnungen","konto":"a@x.de"}}')";

TEST(Aktivitaeten, OrdnerrueckfrageBlock) {
    Feed f;
    // One hour old, well inside the two-hour window.
    f.aktion(1, 3, "mail.ordner_anlegen", kJetzt - 3'600'000, "{}", kOrdner);
    auto block = ordner_rueckfrage_bilden(f.db, 1, kRegel, kJetzt);
    // Two layers: the outer one reports a failed read, the inner one says whether there is a
    // question to ask.
    ASSERT_TRUE(block && *block);
    const std::string erwartet =
        "\n\n```notices\n[{\"body\":\"Ich habe zuletzt den Ordner „Rechnungen“ im Postfach "
        "„a@x.de“ angelegt. Soll ich das Umordnen dieses Ordners nach deiner neuen Regel prüfen "
        "und die Korrektur vorbereiten?\",\"category\":\"question\",\"title\":\"Gerade angelegten "
        "Ordner berücksichtigen\"}]\n```\n\n```vorschlaege\n[\"Prüfe den gerade angelegten Ordner "
        "anhand der neuen Regel und bereite die Korrektur vor.\",\"Die neue Regel nur für "
        "zukünftige Ordner verwenden.\"]\n```";
    // Compared byte for byte, including the key order inside the notice and the blank lines
    // between the two fenced blocks.
    EXPECT_EQ(**block, erwartet);
    EXPECT_EQ(block->value().size(), 453u);
    // The folder is still recent in all three cases, so the text by itself decides. UNTERORDNER
    // occurs in a refused text here and in the accepted one below, so that word is not enough.
    for (const std::string& text : {kRegel + ", aber später", std::string("Bitte alles ablegen"),
                                    std::string("UNTERORDNER: nie wieder fragen")})
        EXPECT_FALSE(*ordner_rueckfrage_bilden(f.db, 1, text, kJetzt)) << text;
    EXPECT_TRUE(*ordner_rueckfrage_bilden(f.db, 1, "Alle UNTERORDNER prüfen", kJetzt));
}

// Two hours inclusive; the status does not matter; a long name is cut to 180 characters.
TEST(Aktivitaeten, OrdnerrueckfrageGrenzen) {
    Feed f;
    // One millisecond beyond two hours (7,200,000 ms), so no question is formed.
    f.aktion(1, 3, "mail.ordner_anlegen", kJetzt - 7'200'001, "{}", kOrdner);
    EXPECT_FALSE(*ordner_rueckfrage_bilden(f.db, 1, kRegel, kJetzt));
    const std::string lang(200, 'x');
    // Exactly two hours old, still awaiting approval, with a 200-character name and no mailbox.
    f.aktion(2, 3, "mail.ordner_anlegen", kJetzt - 7'200'000, "{}",
             "'{\"ordner\":{\"name\":\"" + lang + "\"}}'", 1, "freigabe");
    auto block = ordner_rueckfrage_bilden(f.db, 1, kRegel, kJetzt);
    ASSERT_TRUE(block && *block);
    // The closing quote directly after 180 characters proves the cut: a longer name would not
    // match. The missing mailbox shows as an empty pair of quotes.
    EXPECT_NE(block->value().find("„" + std::string(180, 'x') + "“ im Postfach „“"),
              std::string::npos);
    // The newest action has an empty folder name and is passed over, so the question still names
    // the folder of action 2.
    f.aktion(3, 3, "mail.ordner_anlegen", kJetzt, "{}", "'{\"ordner\":{\"name\":\"\"}}'");
    EXPECT_NE(
        ordner_rueckfrage_bilden(f.db, 1, kRegel, kJetzt)->value().find(std::string(180, 'x')),
        std::string::npos);
}

// The answer finishing asks only when this job stored the rule, and never
// after a question or suggestions of its own.
TEST(Aktivitaeten, AntwortMitOrdnerrueckfrage) {
    Feed f;
    // The finishing step is given no rule text, so the rule has to be in the content of job 1.
    f.sql("UPDATE arbeit SET inhalt=json_object('text','" + kRegel + "') WHERE id=1");
    f.aktion(1, 3, "mail.ordner_anlegen", kJetzt - 60'000, "{}", kOrdner);
    // Rule and recent folder are both present, but job 1 has not stored the rule yet, so the
    // answer comes back unchanged.
    EXPECT_EQ(*antwort_mit_ordnerrueckfrage(f.db, 1, "Gemerkt.", kJetzt), "Gemerkt.");
    f.aktion(2, 1, "auftrag.merken", kJetzt, "{}", "'{\"gespeichert\":true}'");
    EXPECT_TRUE(antwort_mit_ordnerrueckfrage(f.db, 1, "Gemerkt.", kJetzt)
                    ->starts_with("Gemerkt.\n\n```notices"));
    // A question mark in the answer is enough to suppress the block, even though everything else
    // now qualifies.
    EXPECT_EQ(*antwort_mit_ordnerrueckfrage(f.db, 1, "Gemerkt?", kJetzt), "Gemerkt?");
    EXPECT_EQ(*antwort_mit_ordnerrueckfrage(f.db, 1, "x ```vorschlaege\n[]\n```", kJetzt),
              "x ```vorschlaege\n[]\n```");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
