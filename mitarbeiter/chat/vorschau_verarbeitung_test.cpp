// Previews on the road of job processing: the model's step against mock-llm,
// the stored action in mitarbeiter.db and the chat state that lists it.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "agent/mock_llm.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "graph/backend.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "graph/transport.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::schritt;
using test::Werkstatt;

// A prompt-injected mail could make the model write its own approval card;
// what is stored and listed must be only what the host computed.
TEST(VorschauVerarbeitung, ModellvorschauWirdNichtGespeichert) {
    Werkstatt w;
    const json argumente = {{"konto", "a"},
                            {"an", {"x@y.de"}},
                            {"betreff", "B"},
                            {"text", "T"},
                            {"_kelvoOperationPreview", {{"summary", "x"}}},
                            {"_kelvoMailPreview", {{"subject", "y"}}}};
    agent::test::MockLlm mock(w.ablage.ordner.pfad(),
                              agent::test::mock_llm_antwortregel(
                                  "@", test::im_text(schritt("", "mail.senden", argumente))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Schreib an x");
    w.zyklus();
    EXPECT_EQ(w.status(job), "freigabe");
    EXPECT_EQ(w.ablage.text("SELECT argumente FROM aktionen"),
              R"({"an":["x@y.de"],"betreff":"B","konto":"a","text":"T"})");
    auto stand = chat_stand_bauen({.betrieb = w.anwendung, .gespraech = 1}, {});
    ASSERT_TRUE(stand) << stand.error();
    ASSERT_EQ((*stand)["aktionen"].size(), 1u);
    EXPECT_FALSE((*stand)["aktionen"][0].contains("preview"));
    EXPECT_EQ((*stand)["aktionen"][0]["referenceErrors"], json::array());
}

// A refusal goes back to the model twice; the third ends the job and stores
// no action.
TEST(VorschauVerarbeitung, DritteAbweisungBeendetAuftrag) {
    Werkstatt w;
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "@", test::im_text(
                     schritt("", "mail.verschieben", {{"kennung", "m1"}, {"ordner", "archiv"}}))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Verschieb die Mail");
    for (int i = 1; i <= 2; ++i) {
        w.zyklus();
        EXPECT_EQ(w.status(job), "wartet");
        const auto inhalt = w.inhalt(job);
        EXPECT_EQ(inhalt["operationPreparationErrors"], i);
        EXPECT_EQ(inhalt["dialog"].back()["ergebnis"]["fehler"], "Postfach fehlt.");
        EXPECT_EQ(inhalt["dialog"].back()["ergebnis"]["recoverable"], true);
    }
    w.zyklus();
    EXPECT_EQ(w.status(job), "fehler");
    EXPECT_EQ(w.inhalt(job)["failure"]["message"],
              "Die Aktion konnte nach drei Korrekturversuchen nicht vorbereitet werden: Postfach "
              "fehlt. Es wurde nichts ausgeführt.");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM aktionen"), 0);
}

// The provider's state is read only under the core lock, tried without
// waiting: a held core defers the call by 1.5 s with the stripped arguments.
TEST(VorschauVerarbeitung, BelegterKernVerschiebtRegelvorschau) {
    Werkstatt w;
    auto kern = app::kern_oeffnen(std::nullopt);
    ASSERT_TRUE(kern);
    w.anwendung.kern =
        std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*kern));
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "@",
            test::im_text(schritt("", "mail.delete_rule",
                                  {{"konto", "a"}, {"id", "R1"}, {"_kelvoPreviousRule", 1}}))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Lösch die Regel");
    std::promise<void> gehalten;
    std::promise<void> freigeben;
    std::thread abgleich([&] {
        auto z = w.anwendung.kern->sperren();
        gehalten.set_value();
        freigeben.get_future().wait();
    });
    gehalten.get_future().wait();
    w.zyklus();
    freigeben.set_value();
    abgleich.join();
    const auto inhalt = w.inhalt(job);
    EXPECT_EQ(w.status(job), "wartet");
    EXPECT_EQ(inhalt["bereitMs"], w.uhr + 1'500);
    EXPECT_EQ(inhalt["ausstehend"]["werkzeug"], "mail.delete_rule");
    EXPECT_EQ(inhalt["ausstehend"]["argumente"], R"({"id":"R1","konto":"a"})");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM aktionen"), 0);
}

// The provider's rules are read at preparation: an id it does not list ends
// the job (not a correctable refusal), and no action waits for approval.
TEST(VorschauVerarbeitung, UnbekannteRegelBeendetAuftrag) {
    graph::test::GraphFake fake{"graph/testdata/pim.json"};
    ASSERT_TRUE(fake.bereit());
    platform::test::Testordner journal;
    auto t = graph::graph_transport_neu(
        [] { return std::expected<std::string, std::string>("kp-pim"); }, fake.wurzel());
    ASSERT_TRUE(t.has_value());
    Werkstatt w;
    w.anwendung.kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
        std::in_place,
        app::Kernzustand{.api = app::test::kern_mit(graph::graph_adapter_neu(
                             "max@example.com", std::nullopt, *t, journal.pfad() / "journal")),
                         .anhaenge = app::anhangsregister_neu(),
                         .datenordner = std::nullopt,
                         .modell = nullptr});
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "@", test::im_text(schritt("", "mail.delete_rule", {{"konto", "a"}, {"id", "R9"}}))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Lösch die Regel");
    w.zyklus();
    EXPECT_EQ(w.status(job), "fehler");
    EXPECT_EQ(w.inhalt(job)["failure"]["message"],
              "Diese Regel gehört nicht zu diesem Postfach oder ist nicht mehr vorhanden.");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM aktionen"), 0);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
