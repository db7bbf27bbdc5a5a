#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/kalender_chat/test_kalender.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

// The calendar evidence against this build's registry: which stored job only read a calendar.
namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using namespace test::kalender;

// The chat history shows the evidence note in place of a wrong stored
// answer of a reading job; a job that changed the calendar is left alone.
TEST(Kalenderbelege, GespeicherteAntwortenPruefen) {
    test::Ablage a;
    const std::int64_t zehn = k21Okt + 10 * kStunde;
    const auto inhalt = [&](const char* werkzeug) {
        return json{{"dialog",
                     json::array({{{"werkzeug", werkzeug}, {"argumente", {{"konto", "k"}}}},
                                  {{"ergebnis",
                                    json::array({termin("Teammeeting", zehn, zehn + kStunde)})}}})}}
            .dump();
    };
    a.sql("INSERT INTO arbeit(id,art,inhalt,zeit,gespraech) VALUES (1,'chat','" +
          inhalt("kalender.termine") + "',1,1),(2,'chat','" + inhalt("kalender.anlegen") +
          "',1,1),(3,'chat','{}',1,1)");
    json nachrichten = json::array({
        {{"id", 1}, {"rolle", "assistent"}, {"text", "Donnerstag, 21.10.2026: Teammeeting"}},
        {{"id", 2}, {"rolle", "assistent"}, {"text", "Donnerstag, 21.10.2026: Teammeeting"}},
        {{"id", 3}, {"rolle", "nutzer"}, {"text", "Donnerstag, 21.10.2026: Teammeeting"}},
        {{"id", 4}, {"rolle", "assistent"}, {"text", "Donnerstag, 21.10.2026: Teammeeting"}},
    });
    a.sql(
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES "
        "(1,'assistent','x',1,1,1),(2,'assistent','x',1,1,2),(3,'nutzer','x',1,1,1),"
        "(4,'assistent','x',1,1,3)");
    ASSERT_TRUE(kalenderbelege_anhaengen(werkzeugregister(), a.db, nachrichten));
    EXPECT_TRUE(nachrichten[0]["text"].get<std::string>().starts_with("Diese Zeitangaben sind"));
    EXPECT_EQ(nachrichten[1]["text"], "Donnerstag, 21.10.2026: Teammeeting");
    EXPECT_EQ(nachrichten[2]["text"], "Donnerstag, 21.10.2026: Teammeeting");
    EXPECT_EQ(nachrichten[3]["text"], "Donnerstag, 21.10.2026: Teammeeting");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
