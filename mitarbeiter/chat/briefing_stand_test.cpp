// The state report the chat polls hides the briefings of a mailbox no longer released.

#include <gtest/gtest.h>

#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// A briefing of Monday, 4 March 2024, 08:30 in Berlin.
struct Tagesbriefing : ::testing::Test, test::Arbeitsplanlage {
    json bauen() {
        auto r = tagesbriefing_erstellen(db, b, 1'709'537'400'000, "Europe/Berlin");
        EXPECT_TRUE(r) << r.error();
        return r ? *r : json();
    }
};

TEST_F(Tagesbriefing, EinHerabgestuftesPostfachBlendetFruehereBriefingsAus) {
    umfang("a", "voll");
    umfang("b", "aus");
    const auto briefing = nachricht_einfuegen(db, "briefing", bauen().dump(), 1);
    ASSERT_TRUE(briefing);
    const auto mit = auftrag(1, "chat", "erledigt");
    const json dialog =
        json::array({json{{"werkzeug", "buero.briefing"}, {"argumente", json::object()}},
                     json{{"ergebnis", R"({"konten":["a"],"termine":[],"aufgaben":[]})"}}});
    sql("UPDATE arbeit SET inhalt='" + json{{"dialog", dialog}}.dump() +
        "' WHERE id=" + std::to_string(mit));
    ASSERT_TRUE(nachricht_zur_arbeit_einfuegen(db, mit, "assistent", "Heute: Messe", 2));
    const auto ohne = auftrag(1, "chat", "erledigt");
    ASSERT_TRUE(nachricht_zur_arbeit_einfuegen(db, ohne, "assistent", "Erledigt.", 3));
    ASSERT_TRUE(nachricht_einfuegen(db, "briefing", "kein JSON", 4));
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
    umfang("a", "knopf");
    const auto nachher = stand();
    const auto hinweis = veraltet_hinweistext();
    EXPECT_EQ(nachher[0], (std::pair<std::string, std::string>{"assistent", hinweis}));
    EXPECT_EQ(nachher[1], (std::pair<std::string, std::string>{"assistent", hinweis}));
    EXPECT_EQ(nachher[2], vorher[2]);
    EXPECT_EQ(nachher[3], vorher[3]);
    EXPECT_NE(hinweis.find("\"title\":\"Arbeitsplan aktualisieren\""), std::string::npos);
    EXPECT_TRUE(
        hinweis.ends_with("```vorschlaege\n[\"Aktualisiere meinen Arbeitsplan nur aus den "
                          "Voll-Postfächern.\"]\n```"));
    umfang("a", " VOLL ");
    EXPECT_EQ(stand(), vorher);
    // A job's content that changes (as a refreshed result does) is judged anew each time.
    for (const auto& [konten, verborgen] : {std::pair{"[\"b\"]", true}, {"[\"a\"]", false}}) {
        auto neu = dialog;
        neu[1]["ergebnis"] = std::string(R"({"konten":)") + konten + "}";
        sql("UPDATE arbeit SET inhalt='" + json{{"dialog", neu}}.dump() +
            "' WHERE id=" + std::to_string(mit));
        EXPECT_EQ(stand()[1].second == hinweis, verborgen) << konten;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
