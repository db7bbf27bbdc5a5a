// The state report the chat polls hides the briefings of a mailbox no longer released.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// A briefing of Monday, 4 March 2024, 08:30 in Berlin.
struct Tagesbriefing : ::testing::Test, test::Arbeitsplanlage {
    // The timestamp is 07:30 UTC, which is 08:30 in Berlin's winter time. A failed build is
    // recorded and gives a null value, so the calling test runs on.
    json bauen() {
        auto r = tagesbriefing_erstellen(db, b, 1'709'537'400'000, "Europe/Berlin");
        EXPECT_TRUE(r) << r.error();
        return r ? *r : json();
    }
};

// Four messages cover the cases: a stored briefing, an answer whose job used a briefing, an answer
// whose job did not, and a briefing message that is not JSON. Only the first two depend on mailbox
// "a" and may change when its release does.
TEST_F(Tagesbriefing, EinHerabgestuftesPostfachBlendetFruehereBriefingsAus) {
    umfang("a", "voll");
    umfang("b", "aus");
    const auto briefing = nachricht_einfuegen(db, "briefing", bauen().dump(), 1);
    ASSERT_TRUE(briefing);
    const auto mit = auftrag(1, "chat", "erledigt");
    // A dialog holds the call and its result as two consecutive entries, and the result is JSON
    // kept as a string. The mailboxes a briefing drew on are named in that string under "konten".
    const json dialog =
        json::array({json{{"werkzeug", "buero.briefing"}, {"argumente", json::object()}},
                     json{{"ergebnis", R"({"konten":["a"],"termine":[],"aufgaben":[]})"}}});
    // The payload is placed between single quotes in the statement, so it must not contain one
    // itself.
    sql("UPDATE arbeit SET inhalt='" + json{{"dialog", dialog}}.dump() +
        "' WHERE id=" + std::to_string(mit));
    ASSERT_TRUE(nachricht_zur_arbeit_einfuegen(db, mit, "assistent", "Heute: Messe", 2));
    const auto ohne = auftrag(1, "chat", "erledigt");
    ASSERT_TRUE(nachricht_zur_arbeit_einfuegen(db, ohne, "assistent", "Erledigt.", 3));
    ASSERT_TRUE(nachricht_einfuegen(db, "briefing", "kein JSON", 4));
    // Reduces the report to role and text, so two reports can be compared directly without their
    // other fields.
    auto stand = [&] {
        auto s = chat_stand_bauen(Standanfrage{.betrieb = b});
        EXPECT_TRUE(s) << s.error();
        std::vector<std::pair<std::string, std::string>> n;
        for (const auto& m : (*s)["nachrichten"]) n.emplace_back(m["rolle"], m["text"]);
        return n;
    };
    const auto vorher = stand();
    ASSERT_EQ(vorher.size(), 4u);
    EXPECT_EQ(vorher[0].first, "briefing");
    // "knopf" is less than a full release, and that already hides what was built from the mailbox;
    // it need not be switched off.
    umfang("a", "knopf");
    const auto nachher = stand();
    const auto hinweis = veraltet_hinweistext();
    // The role changes together with the text: a hidden briefing is reported as an ordinary
    // assistant message, so the chat does not get the notice under the briefing role.
    EXPECT_EQ(nachher[0], (std::pair<std::string, std::string>{"assistent", hinweis}));
    EXPECT_EQ(nachher[1], (std::pair<std::string, std::string>{"assistent", hinweis}));
    EXPECT_EQ(nachher[2], vorher[2]);
    EXPECT_EQ(nachher[3], vorher[3]);
    EXPECT_NE(hinweis.find("\"title\":\"Arbeitsplan aktualisieren\""), std::string::npos);
    EXPECT_TRUE(
        hinweis.ends_with("```vorschlaege\n[\"Aktualisiere meinen Arbeitsplan nur aus den "
                          "Voll-Postfächern.\"]\n```"));
    // Surrounding spaces and upper case still count as "voll". That the earlier report returns in
    // full shows that hiding happens while reporting and leaves the stored messages as they are.
    umfang("a", " VOLL ");
    EXPECT_EQ(stand(), vorher);
    // A job's content that changes (as a refreshed result does) is judged anew each time.
    for (const auto& [konten, verborgen] : {std::pair{"[\"b\"]", true}, {"[\"a\"]", false}}) {
        // Only the result is replaced and the call stays. With "a" released and "b" off, ["b"]
        // must hide the answer and ["a"] must show it again.
        auto neu = dialog;
        neu[1]["ergebnis"] = std::string(R"({"konten":)") + konten + "}";
        sql("UPDATE arbeit SET inhalt='" + json{{"dialog", neu}}.dump() +
            "' WHERE id=" + std::to_string(mit));
        EXPECT_EQ(stand()[1].second == hinweis, verborgen) << konten;
    }
}

// Polls keep what each job's briefings name by the job's row and its change marker: every change
// of the payload, the row, the answer's job or the released mailboxes, here or by another process,
// shows in the next report as a report built afresh shows it.
TEST_F(Tagesbriefing, JedeAenderungDesAuftragsZeigtSichImNaechstenStand) {
    umfang("a", "voll");
    umfang("b", "aus");
    const auto mit = auftrag(1, "chat", "erledigt");
    const auto ohne = auftrag(1, "chat", "erledigt");
    // Builds a job payload whose briefing names the given mailboxes, passed as the text of a JSON
    // array such as ["a","b"].
    const auto briefing = [](const std::string& konten) {
        return json{{"dialog", json::array({json{{"werkzeug", "buero.briefing"},
                                                 {"argumente", json::object()}},
                                            json{{"ergebnis", R"({"konten":)" + konten + "}"}}})}}
            .dump();
    };
    // The result mentions "b" too, but the tool is not the briefing, so this payload must not hide
    // the answer.
    const auto lesend =
        json{{"dialog", json::array({json{{"werkzeug", "mail.lesen"}}, json{{"ergebnis", "b"}}})}}
            .dump();
    sql("UPDATE arbeit SET inhalt='" + briefing(R"(["a"])") + "' WHERE id=" + std::to_string(mit));
    const auto antwort = nachricht_zur_arbeit_einfuegen(db, mit, "assistent", "Heute: Messe", 1);
    ASSERT_TRUE(antwort);
    // Another process: sqlite3, the statement in the shell's double quotes.
    const auto fremd = [&](const std::string& text) {
        // Inside the shell's double quotes these four characters keep a special meaning. Without
        // the backslash the JSON quotes would end the argument early.
        std::string sql;
        for (const char c : text) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') sql += '\\';
            sql += c;
        }
        // The timeout lets the shell wait up to five seconds for a lock held by the test's own
        // connection instead of failing at once.
        const auto befehl = "sqlite3 -cmd '.timeout 5000' '" +
                            (ordner.pfad() / "mitarbeiter.db").string() + "' \"" + sql + "\"";
        // The assertion leaves only this helper; the test goes on, and the failure is recorded.
        ASSERT_EQ(std::system(befehl.c_str()), 0);
    };
    const auto m = std::to_string(mit);
    const auto inhalt_setzen = [&](const std::string& inhalt) {
        return "UPDATE arbeit SET inhalt='" + inhalt + "' WHERE id=" + m;
    };
    // One step of the sequence: the change to make and whether the answer must be hidden after it.
    struct Fall {
        const char* name;
        std::function<void()> aendern;
        bool verborgen;
    };
    // The cases build on each other and must run in this order. "Postfach wieder frei", for
    // example, changes only the release of "b" and relies on the payload naming "b" from the case
    // before.
    const std::vector<Fall> faelle{
        {"hier: fremdes Postfach", [&] { sql(inhalt_setzen(briefing(R"(["b"])"))); }, true},
        {"anderer Prozess: freigegeben", [&] { fremd(inhalt_setzen(briefing(R"(["a"])"))); },
         false},
        {"anderer Prozess: fremd", [&] { fremd(inhalt_setzen(briefing(R"(["a","b"])"))); }, true},
        {"kein Briefing mehr", [&] { fremd(inhalt_setzen(lesend)); }, false},
        {"wieder ein Briefing", [&] { sql(inhalt_setzen(briefing(R"(["b"])"))); }, true},
        {"Postfach wieder frei", [&] { umfang("b", "voll"); }, false},
        {"Postfach wieder aus", [&] { umfang("b", "aus"); }, true},
        {"Nummer neu vergeben",
         [&] {
             // The row is replaced by a new one with the same id, so the id by itself cannot tell
             // that the content is different.
             fremd("DELETE FROM arbeit WHERE id=" + m +
                   "; INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(" + m +
                   ",'chat','" + briefing(R"(["a"])") + "','erledigt',1,1)");
         },
         false},
        {"gleiche Nummer, fremd", [&] { sql(inhalt_setzen(briefing(R"(["b"])"))); }, true},
        {"Antwort eines anderen Auftrags",
         [&] {
             // The job still names the unreleased "b", but the answer now belongs to a job without
             // a briefing and becomes visible.
             fremd("UPDATE nachrichten SET arbeit=" + std::to_string(ohne) +
                   " WHERE id=" + std::to_string(*antwort));
         },
         false},
        {"wieder dieses Auftrags",
         [&] {
             sql("UPDATE nachrichten SET arbeit=" + m + " WHERE id=" + std::to_string(*antwort));
         },
         true},
        {"Auftrag in ein anderes Gespräch",
         [&] { fremd("UPDATE arbeit SET gespraech=2 WHERE id=" + m); }, false},
        {"zurück", [&] { fremd("UPDATE arbeit SET gespraech=1 WHERE id=" + m); }, true},
    };
    const auto hinweis = veraltet_hinweistext();
    // True only if the report holds exactly one message and its text is the notice. A failed
    // report also gives false, but is recorded as a failure first.
    const auto verborgen = [&] {
        auto s = chat_stand_bauen(Standanfrage{.betrieb = b});
        EXPECT_TRUE(s) << s.error();
        return s && (*s)["nachrichten"].size() == 1 && (*s)["nachrichten"][0]["text"] == hinweis;
    };
    // The starting point is a visible answer, and this poll runs before the first change, so that
    // change already meets whatever a poll keeps.
    ASSERT_FALSE(verborgen());
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        f.aendern();
        // Twice: the first poll after the change, then one that may read only what it kept.
        EXPECT_EQ(verborgen(), f.verborgen);
        EXPECT_EQ(verborgen(), f.verborgen);
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
