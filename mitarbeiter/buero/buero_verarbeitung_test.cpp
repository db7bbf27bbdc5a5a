// An office request on the model's road: mock-llm calls office.write_range in a chat job, the job
// waits while the editor window's page fetches and confirms the request, then goes on with an
// office.action_status entry; a request no window fetches ends the wait as expired.

#include <gtest/gtest.h>

#include "agent/mock_llm.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::schritt;

struct Bueroverarbeitung : ::testing::Test {
    test::Werkstatt w;
    std::shared_ptr<app::Bueroablage> buero = std::make_shared<app::Bueroablage>();
    Werkzeugdelegaten delegaten;
    Schalendienste schale;
    const Aufruferfenster fenster{"bearbeiten-k",
                                  "http://editor.localhost/bearbeiten.html?schluessel=k"};

    void SetUp() override {
        // The office tools take the system clock; the job's clock starts there.
        w.uhr = core::jetzt_ms();
        delegaten.office = office_delegat(buero);
        w.umgebung->delegaten = &delegaten;
        w.umgebung->schale = &schale;
        w.umgebung->buero = buero;
        w.betrieb.belegquellen.office_auftrag_nachschlagen = office_auftragssuche(buero);
        json faehig = json::array();
        for (const auto& d : office_werkzeugdefinitionen()) faehig.push_back(d["name"]);
        ASSERT_TRUE(office_anmelden(*buero, fenster, "k", "Quartal.xlsx", faehig, true, w.uhr));
    }
    static std::string regeln() {
        const auto schreiben = schritt("", "office.write_range",
                                       {{"session", "k"},
                                        {"expectedRevision", "r1"},
                                        {"range", "A1:B1"},
                                        {"values", {{1, 2}}}});
        return test::sequenzregel(
                   0, agent::test::mock_llm_antwortregel("@", test::im_text(schreiben))) +
               test::sequenzregel(
                   1, agent::test::mock_llm_antwortregel("@", test::im_text(schritt("Erledigt."))));
    }
    // The office.action_status entry the wait added, parsed.
    json statuseintrag(std::int64_t job) {
        const auto dialog = w.inhalt(job)["dialog"];
        for (std::size_t i = 0; i + 1 < dialog.size(); ++i)
            if (dialog[i].value("werkzeug", "") == "office.action_status") {
                EXPECT_EQ(dialog[i]["argumente"], (json{{"requestId", 1}}));
                return json::parse(dialog[i + 1]["ergebnis"].get<std::string>());
            }
        ADD_FAILURE() << dialog.dump();
        return json();
    }
};

TEST_F(Bueroverarbeitung, JobWartetAufDieBestaetigung) {
    agent::test::MockLlm mock(w.ablage.ordner.pfad(), regeln());
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Trag 1 und 2 in A1:B1 ein.");
    w.zyklus();
    ASSERT_EQ(w.status(job), "wartet") << w.inhalt(job).dump();
    EXPECT_EQ(w.inhalt(job)["pendingOfficeRequest"], 1);
    // Still open a second later: parked again.
    w.uhr += 1'001;
    w.zyklus();
    EXPECT_EQ(w.status(job), "wartet");
    EXPECT_EQ(w.inhalt(job)["pendingOfficeRequest"], 1);

    // The editor window's page fetches, carries out and confirms the request.
    auto geholt = office_auftraege_holen(*buero, fenster, "k", core::jetzt_ms());
    ASSERT_TRUE(geholt);
    ASSERT_EQ(geholt->size(), 1U);
    EXPECT_EQ((*geholt)[0]["tool"], "office.write_range");
    ASSERT_TRUE(office_auftrag_abschliessen(*buero, fenster, "k", 1, {{"revision", "r2"}},
                                            w.ablage.ordner.pfad(), core::jetzt_ms()));
    for (int i = 0; i < 6 && w.status(job) != "erledigt"; ++i) {
        w.uhr += 1'001;
        w.zyklus();
    }
    EXPECT_EQ(w.status(job), "erledigt")
        << w.ablage.text("SELECT group_concat(rolle||':'||text, ' | ') FROM nachrichten") << " "
        << w.inhalt(job).dump();
    const auto eintrag = statuseintrag(job);
    EXPECT_EQ(eintrag["status"], "completed");
    EXPECT_EQ(eintrag["result"]["revision"], "r2");
    EXPECT_FALSE(w.inhalt(job).contains("pendingOfficeRequest"));
}

TEST_F(Bueroverarbeitung, NichtAbgeholterAuftragLaeuftAb) {
    agent::test::MockLlm mock(w.ablage.ordner.pfad(), regeln());
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Trag 1 und 2 in A1:B1 ein.");
    w.zyklus();
    ASSERT_EQ(w.status(job), "wartet") << w.inhalt(job).dump();
    // No window fetches it: more than a minute later the job goes on with the expired request.
    w.uhr += 70'000;
    for (int i = 0; i < 6 && w.status(job) != "erledigt"; ++i) {
        w.zyklus();
        w.uhr += 1'001;
    }
    EXPECT_EQ(w.status(job), "erledigt")
        << w.ablage.text("SELECT group_concat(rolle||':'||text, ' | ') FROM nachrichten") << " "
        << w.inhalt(job).dump();
    const auto eintrag = statuseintrag(job);
    EXPECT_EQ(eintrag["status"], "expired");
    EXPECT_EQ(eintrag["result"]["error"],
              "Das Editorfenster hat den Auftrag nicht rechtzeitig übernommen.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
