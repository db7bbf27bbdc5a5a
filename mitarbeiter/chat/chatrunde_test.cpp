// A chat turn from the send command to the state report: the message goes
// in through the body of `agent_senden`, the cycle hands its job to job
// processing against npm @dwmkerr/mock-llm, and the answer is in the
// conversation's state as the chat polls it; also while a sync pass holds
// tarvex.db's write lock.

#include <gtest/gtest.h>

#include "agent/mock_llm.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "mitarbeiter/chat/senden.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {
namespace {

constexpr std::string_view kAntwort = "Gern, hier ist der Überblick.";

agent::test::MockLlm kel_mock(test::Werkstatt& w) {
    return agent::test::MockLlm(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter "
            "innerhalb Fenra Kelvo. Sprich Deutsch. Stil: ')",
            test::im_text(test::schritt(std::string(kAntwort)))));
}

// Kel's first answer in the conversation's state as the chat polls it.
std::optional<std::string> kel_antwort(test::Werkstatt& w, std::int64_t gespraech) {
    auto stand = chat_stand_bauen({.betrieb = w.anwendung, .gespraech = gespraech}, {});
    EXPECT_TRUE(stand) << (stand ? "" : stand.error().text);
    if (!stand) return std::nullopt;
    for (const auto& n : (*stand)["nachrichten"])
        if (n["rolle"] == "assistent") return n["text"].get<std::string>();
    return std::nullopt;
}

TEST(Chatrunde, GesendetBeantwortetImStand) {
    test::Werkstatt w;
    auto mock = kel_mock(w);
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

    const auto antwort = [&] { return kel_antwort(w, *gespraech); };
    EXPECT_FALSE(antwort());
    for (int i = 0; i < 3 && !antwort(); ++i) {
        w.zyklus();
        w.uhr += 2'000;
    }
    EXPECT_EQ(antwort(), kAntwort);
    EXPECT_EQ(w.ablage.text("SELECT titel FROM gespraeche WHERE id=" + std::to_string(*gespraech)),
              "Gib mir bitte einen Überblick über heute");
}

// The first sync writes tarvex.db page by page, each page one write
// transaction: the step must answer while such a transaction is open (the
// latch here), not wait for it, and its token row must follow once the
// writer is done instead of being lost to the busy timeout.
TEST(Chatrunde, BeantwortetWaehrendEinAbgleichSchreibt) {
    test::Werkstatt w;
    auto mock = kel_mock(w);
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    auto r = chatnachricht_senden(w.anwendung, {.text = "Was steht heute an?"},
                                  [&]() -> Ergebnis<Modellgriff> { return w.modell; }, {});
    ASSERT_TRUE(r) << r.error();

    auto abgleich = store::store_open_in_data_dir(w.ablage.ordner.pfad());
    ASSERT_TRUE(abgleich);
    ASSERT_TRUE(abgleich->db().stapel("BEGIN IMMEDIATE"));
    w.zyklus();
    EXPECT_EQ(kel_antwort(w, 1), kAntwort);
    ASSERT_TRUE(abgleich->db().stapel("COMMIT"));

    app::verbrauch_nachtragen(w.anwendung);
    EXPECT_EQ(w.verbrauch("desktop-agent").size(), 1u);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
