/*
 * Runs the model check and the comparison of both thinking modes against a scripted local server
 * and pins their texts, token counts and bookings. The fixture first installs a real setting
 * through modell_setzen and only then loads the answer under test. Bookings are read back by SQL
 * from llm_verbrauch. The last test sends the probe, the check and the comparison through mock-llm
 * instead.
 */
#include "app/modell/modellvergleich.hpp"

#include <gtest/gtest.h>

#include "agent/mock_llm.hpp"
#include "app/modell/modellwahl.hpp"
#include "app/modell/testdata/modellbetrieb.hpp"

namespace kelvo::app {
namespace {

using agent::EinbettTestserver;
using test::chatantwort;
using test::kGruss;

constexpr std::string_view kEinschaetzung =
    R"({"priority":"hoch","bullets":["Position 4 prüfen","Termin Dienstag 14 Uhr"],"needs_reply":true})";

class ModellPruefen : public ::testing::Test, protected test::Modellbetrieb {
  protected:
    // The server has to greet first, because modell_setzen stores nothing unless its probe
    // succeeds. The answer under test replaces the greeting afterwards, so it meets only the call
    // being tested.
    void einrichten(EinbettTestserver::Antwort antwort) {
        fake.antworten(chatantwort(std::string(kGruss)));
        ASSERT_TRUE(modell_setzen(b, ablage, fake.basis(), "qwen3", "geheim"));
        fake.antworten(std::move(antwort));
    }
    EinbettTestserver fake;
};

TEST_F(ModellPruefen, OhneEndpunktUndKernBesetzt) {
    EXPECT_EQ(modell_pruefen(b, ablage).error(), "Es ist noch kein Modell eingerichtet.");
    EXPECT_EQ(modell_vergleichen(b, ablage).error(), "Es ist kein Endpunkt eingerichtet.");
    // Two spaces count as no endpoint, just like a missing row.
    sql("INSERT INTO meta(key, value) VALUES ('llm_url', '  ')");
    EXPECT_EQ(modell_pruefen(b, ablage).error(), "Es ist noch kein Modell eingerichtet.");

    // Held to the end of the test, so both calls meet a core that is in use and must return their
    // busy text.
    auto gehalten = b.kern->sperren();
    EXPECT_EQ(modell_pruefen(b, ablage).error(),
              "Der Kern gleicht gerade ab — gleich noch einmal versuchen.");
    EXPECT_EQ(modell_vergleichen(b, ablage).error(), kModellAbgleichLaeuft);
    EXPECT_TRUE(fake.anfragen().empty());
}

// The check answers with the tokens it cost and books nothing.
TEST_F(ModellPruefen, PruefenNenntDieToken) {
    // With a main account present a booking would be possible; without one the count of 0 below
    // would prove nothing about the check.
    sql("INSERT INTO meta(key, value) VALUES ('ms_konto', 'a@example.org')");
    einrichten(chatantwort(std::string(kGruss), {{40, 12}}));
    // The setup's own probe has booked a row for this account, which must not be counted here.
    sql("DELETE FROM llm_verbrauch");
    // 40 tokens in and 12 out give the 52 in the text.
    EXPECT_EQ(modell_pruefen(b, ablage).value(), "qwen3 antwortet (52 Token).");
    EXPECT_EQ(fake.anfragen().back().authorization, "Bearer geheim");
    EXPECT_EQ(text("SELECT count(*) FROM llm_verbrauch"), "0");

    fake.antworten(EinbettTestserver::mit_status(500, "weg"));
    EXPECT_EQ(modell_pruefen(b, ablage).error(),
              agent::ModellFehler::mit_status(500, "weg").text());
}

// An endpoint that takes only thinking mode: the first row fails, the second
// answers, and both runs' tokens are booked as one comparison.
TEST_F(ModellPruefen, VergleichNurMitDenkmodus) {
    sql("INSERT INTO meta(key, value) VALUES ('ms_konto', 'a@example.org')");
    // The stored setting still has thinking off, since the setup's probe saw the plain greeting
    // and not this 422.
    einrichten(test::nur_mit_denken(422, chatantwort(std::string(kEinschaetzung), {{300, 40}})));
    sql("DELETE FROM llm_verbrauch");
    const auto zeilen = modell_vergleichen(b, ablage);
    ASSERT_TRUE(zeilen) << zeilen.error();
    ASSERT_EQ(zeilen->size(), 2u);
    const auto& ohne = (*zeilen)[0];
    const auto& mit = (*zeilen)[1];
    EXPECT_EQ(ohne.name, "Ohne Denkmodus");
    EXPECT_FALSE(ohne.denken);
    ASSERT_TRUE(ohne.fehler);
    EXPECT_TRUE(ohne.fehler->starts_with("Modell meldet einen Fehler (422)")) << *ohne.fehler;
    EXPECT_EQ(ohne.probe, std::nullopt);
    EXPECT_EQ(mit.name, "Mit Denkmodus");
    EXPECT_TRUE(mit.denken);
    // The priority "hoch" and the two bullets of kEinschaetzung are condensed into this one line.
    EXPECT_EQ(mit.probe, "Hoch · 2 Stichpunkte");
    EXPECT_EQ(mit.fehler, std::nullopt);
    EXPECT_EQ(mit.eingabeToken, 300u);
    EXPECT_EQ(mit.ausgabeToken, 40u);
    // The refused run adds nothing, so the sums are 300 and 40. A second row would show up in
    // group_concat after a comma, so the match also proves that there is one row.
    EXPECT_EQ(text("SELECT group_concat(konto || '|' || anlass || '|' || eingabe_token || '|' || "
                   "ausgabe_token) FROM llm_verbrauch"),
              "a@example.org|vergleich|300|40");
    // The sample mail went out, and the setting in use is untouched.
    EXPECT_NE(fake.anfragen().back().body.find("Angebot 2024-118"), std::string::npos);
    // The run with thinking succeeded, yet the stored mode stays at 0: the comparison does not
    // choose a mode.
    EXPECT_EQ(meta("llm_denken"), "0");
}

// An answer of the wrong shape still reports what it cost.
TEST_F(ModellPruefen, FalscheFormKostetTrotzdem) {
    // The JSON is well formed and has all three fields, but its only bullet is a blank, which
    // counts as an empty summary.
    einrichten(chatantwort(R"({"priority":"hoch","bullets":[" "],"needs_reply":false})", {{9, 3}}));
    const auto zeilen = modell_vergleichen(b, ablage).value();
    for (const auto& z : zeilen) {
        EXPECT_EQ(z.fehler, "Antwort passt nicht zur erwarteten Form: Kurzfassung ist leer");
        EXPECT_EQ(z.eingabeToken, 9u);
        EXPECT_EQ(z.ausgabeToken, 3u);
    }
    // No main account: nothing booked.
    EXPECT_EQ(text("SELECT count(*) FROM llm_verbrauch"), "0");
}

// npm @dwmkerr/mock-llm, an independent OpenAI-compatible server, for the
// probe of the setting, the check and the comparison.
TEST(ModellMockLlm, SetzenPruefenVergleichen) {
    test::Modellbetrieb m;
    // The second rule recognises the probe by the text "Sage hallo" in the message at index 1 and
    // answers with the field its schema asks for.
    agent::test::MockLlm mock(
        m.testordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "@",
            R"({\"priority\":\"niedrig\",\"bullets\":[\"Angebot prüfen\"],\"needs_reply\":false})") +
            agent::test::mock_llm_antwortregel("contains(body.messages[1].content, 'Sage hallo')",
                                               R"({\"grus\":\"hallo\"})"),
        5);
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    const auto url = mock.basis();

    ASSERT_TRUE(modell_setzen(m.b, m.ablage, url, "qwen3", std::nullopt));
    EXPECT_EQ(m.meta("llm_denken"), "0");
    // A token sum of 0 is still a success and is spelled out in the text.
    EXPECT_EQ(modell_pruefen(m.b, m.ablage).value(), "qwen3 antwortet (0 Token).");
    const auto zeilen = modell_vergleichen(m.b, m.ablage);
    ASSERT_TRUE(zeilen) << zeilen.error();
    // One bullet keeps the plural word, and both modes must give the same line.
    for (const auto& z : *zeilen) EXPECT_EQ(z.probe, "Niedrig · 1 Stichpunkte") << z.name;
}

}  // namespace
}  // namespace kelvo::app
