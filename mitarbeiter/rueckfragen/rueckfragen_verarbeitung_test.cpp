// The two settings-question tools on the model's road: proposed by mock-llm in a chat job,
// checked before they run, run at once on the user's own message.

#include <gtest/gtest.h>

#include "agent/mock_llm.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::abarbeiten;
using test::regeln;
using test::schritt;

TEST(Rueckfragenverarbeitung, ImChatEinstellenUndLesen) {
    test::Werkstatt w;
    // The second step answers only when the turn's context carries the wishes themselves.
    const auto mit_wuenschen = test::sequenzregel(
        1, agent::test::mock_llm_antwortregel(
               "contains(body.messages[-1].content, '\\\"rueckfragen\\\":{\\\"aktiv\\\":true')",
               test::im_text(schritt("", "rueckfragen.liste"))));
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        regeln({schritt("", "rueckfragen.einstellen",
                        {{"bereich", "briefing"}, {"modus", "spaeter"}, {"tage", 10}}),
                schritt("Falscher Kontext."), schritt("Erledigt.")}) +
            mit_wuenschen);
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    // Every area due: only the job's own change of the wishes keeps the question out.
    ASSERT_TRUE(rueckfragen_nutzung_erfassen(w.ablage.db, w.uhr));
    w.ablage.sql("UPDATE rueckfragen SET faellig=0");
    const auto job = w.chat("Frag mich zum Briefing erst in zehn Tagen wieder.");
    abarbeiten(w, job);
    EXPECT_EQ(w.status(job), "erledigt") << w.inhalt(job).dump();
    const auto dialog = w.inhalt(job)["dialog"];
    EXPECT_EQ(w.ablage.text("SELECT modus FROM rueckfragen WHERE bereich='briefing'"), "spaeter");
    const auto faellig = w.ablage.zahl("SELECT faellig FROM rueckfragen WHERE bereich='briefing'");
    EXPECT_EQ(faellig - w.uhr, 864'000'000) << dialog.dump();
    bool gelesen = false;
    for (std::size_t i = 0; i + 1 < dialog.size(); ++i) {
        auto r = dialog[i + 1].value("ergebnis", json());
        if (r.is_string()) r = json::parse(r.get<std::string>(), nullptr, false);
        if (dialog[i].value("werkzeug", "") == "rueckfragen.liste")
            gelesen =
                r.is_object() && r["bereiche"].size() == 4 && r["hinweis"] == kRueckfragenHinweis;
    }
    EXPECT_TRUE(gelesen) << dialog.dump();
    // A job that changed the wishes adds no settings question to its answer.
    const auto antwort = w.ablage.text(
        "SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" + std::to_string(job));
    EXPECT_FALSE(antwort.empty());
    EXPECT_EQ(antwort.find("```vorschlaege"), std::string::npos) << antwort;
}

// A quiet chat answer carries the question of the area due longest, with its four replies.
TEST(Rueckfragenverarbeitung, RuhigeAntwortBringtDieFaelligeFrage) {
    test::Werkstatt w;
    agent::test::MockLlm mock(w.ablage.ordner.pfad(),
                              regeln({schritt("Hier ist die Zusammenfassung.")}));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    ASSERT_TRUE(rueckfragen_nutzung_erfassen(w.ablage.db, w.uhr));
    w.ablage.sql(
        "UPDATE rueckfragen SET faellig=CASE bereich WHEN 'gedaechtnis' THEN 0 ELSE 1 END");
    const auto job = w.chat("Fasse mir den Stand zusammen.");
    abarbeiten(w, job);
    const auto antwort = w.ablage.text(
        "SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" + std::to_string(job));
    EXPECT_TRUE(
        antwort.starts_with("Hier ist die Zusammenfassung.\n\nDein Kontextfenster ist auf "))
        << antwort;
    EXPECT_TRUE(antwort.ends_with("\"Zu Kontext und Gedächtnis nie wieder fragen.\"]\n```"))
        << antwort;
    EXPECT_EQ(w.ablage.text("SELECT bereich FROM rueckfragen_fragen"), "gedaechtnis");
}

// A call against the rules goes back to the model as its correction; nothing is changed.
TEST(Rueckfragenverarbeitung, NieMitZeitraumWirdKorrigiert) {
    test::Werkstatt w;
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        regeln({schritt("", "rueckfragen.einstellen",
                        {{"bereich", "briefing"}, {"modus", "nie"}, {"tage", 3}}),
                schritt("Gut.")}));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Frag mich nie wieder zum Briefing, und zwar drei Tage lang.");
    abarbeiten(w, job);
    const auto dialog = w.inhalt(job)["dialog"];
    ASSERT_GE(dialog.size(), 2U) << w.inhalt(job).dump();
    EXPECT_NE(dialog[1].dump().find(kNieOhneZeitraum), std::string::npos) << dialog.dump();
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM rueckfragen WHERE modus='nie'"), 0);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
