// A chat turn from the send command to the state report: the message goes
// in through the body of `agent_senden`, the cycle hands its job to job
// processing against npm @dwmkerr/mock-llm, and the answer is in the
// conversation's state as the chat polls it.

#include <gtest/gtest.h>

#include "agent/mock_llm.hpp"
#include "mitarbeiter/chat/senden.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

TEST(Chatrunde, GesendetBeantwortetImStand) {
    test::Werkstatt w;
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter "
            "innerhalb Fenra Kelvo. Sprich Deutsch. Stil: ')",
            test::im_text(test::schritt("Gern, hier ist der Überblick."))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    auto gespraech = gespraech_anlegen(w.ablage.db, "Neues Gespräch", w.uhr);
    ASSERT_TRUE(gespraech);

    auto r = chatnachricht_senden(
        w.anwendung,
        {.text = "Hallo Kel, gib mir bitte einen Überblick über heute.", .gespraech = *gespraech},
        [&]() -> Ergebnis<Modellgriff> { return w.modell; }, {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["conversationId"], *gespraech);

    const auto antwort = [&]() -> std::optional<std::string> {
        auto stand = chat_stand_bauen({.betrieb = w.anwendung, .gespraech = *gespraech}, {});
        EXPECT_TRUE(stand) << (stand ? "" : stand.error());
        if (!stand) return std::nullopt;
        for (const auto& n : (*stand)["nachrichten"])
            if (n["rolle"] == "assistent") return n["text"].get<std::string>();
        return std::nullopt;
    };
    EXPECT_FALSE(antwort());
    for (int i = 0; i < 3 && !antwort(); ++i) {
        w.zyklus();
        w.uhr += 2'000;
    }
    EXPECT_EQ(antwort(), "Gern, hier ist der Überblick.");
    EXPECT_EQ(w.ablage.text("SELECT titel FROM gespraeche WHERE id=" + std::to_string(*gespraech)),
              "Gib mir bitte einen Überblick über heute");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
