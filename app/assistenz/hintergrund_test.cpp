#include "app/assistenz/hintergrund.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/assistenz/testdata/assistenzbetrieb.hpp"
#include "core/testdata/abwarten.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {
namespace {

using agent::EinbettTestserver;
using test::chatantwort;
using test::kHauptkonto;

constexpr std::string_view kAntwort =
    R"({"priority":"mittel","bullets":["Bitte prüfen."],"needs_reply":false})";

class Hintergrund : public ::testing::Test, protected test::Assistenzbetrieb {
  protected:
    void SetUp() override {
        **b.modell_bereit->sperren() = true;
        core::Folder eingang{
            "INBOX", std::string(kHauptkonto), {}, "Posteingang", core::FolderRole::inbox};
        core::Folder archiv{
            "Archiv", std::string(kHauptkonto), {}, "Archiv", core::FolderRole::archive};
        ASSERT_TRUE(store::store_replace_folders(**b.leser->sperren(), kHauptkonto,
                                                 std::vector{archiv, eingang}));
        fake.antworten(chatantwort(std::string(kAntwort), {{10, 2}}));
    }
    // Five unread mails m1..m5 (m5 newest), with a read one m6, newest of all.
    void posteingang_fuellen(bool mit_gelesener = true) {
        for (int i = 1; i <= (mit_gelesener ? 6 : 5); ++i) {
            auto m = mail("m" + std::to_string(i), "p" + std::to_string(i) + "@kunde.example",
                          "Frage " + std::to_string(i),
                          "Guten Tag, zum Angebot " + std::to_string(i) + " habe ich eine Frage.");
            m.folder = "INBOX";
            m.received_at = 1000 * i;
            m.is_read = i == 6;
            speichern(m);
        }
    }
    std::string bewertet() {
        return text(
            "SELECT ifnull(group_concat(id, ','), '') FROM (SELECT id FROM assist_ergebnis "
            "ORDER BY id)");
    }
    // The mails asked about, by the subject in each request.
    std::vector<std::string> gefragt() {
        std::vector<std::string> r;
        for (const auto& a : fake.anfragen()) {
            const auto p = a.body.find("Frage ");
            if (p != std::string::npos) r.push_back("m" + a.body.substr(p + 6, 1));
        }
        return r;
    }

    AutomatischeEinschaetzung aufgabe{b, {std::chrono::milliseconds(1), 6, 3}};
};

// Three per cycle, unread and newest first; then the clean-up and six idle ticks.
TEST_F(Hintergrund, DreiProRundeDannAufraeumenUndRuhe) {
    posteingang_fuellen(false);
    aufgabe.takt({});
    EXPECT_EQ(gefragt(), (std::vector<std::string>{"m5", "m4", "m3"}));
    aufgabe.takt({});
    EXPECT_EQ(gefragt(), (std::vector<std::string>{"m5", "m4", "m3", "m2", "m1"}));
    EXPECT_EQ(text("SELECT count(*) FROM llm_verbrauch WHERE anlass = 'einschaetzung'"), "5");

    // Nothing left: orphans go, then six ticks of rest.
    sql("INSERT INTO assist_ergebnis VALUES ('a@example.org', 'weg', 'einschaetzung/2', 's', "
        "'{}', 'm', 1)");
    ::testing::internal::CaptureStderr();
    aufgabe.takt({});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "1 verwaiste Assistenten-Ergebnisse ausgemistet\n");
    auto neu = mail("m7", "p7@kunde.example", "Frage 7", "Guten Tag, noch eine Frage zum Angebot.");
    neu.folder = "INBOX";
    speichern(neu);
    for (int i = 0; i < 6; ++i) aufgabe.takt({});
    EXPECT_EQ(gefragt().size(), 5u);
    aufgabe.takt({});
    EXPECT_EQ(gefragt().size(), 6u);
    EXPECT_EQ(gefragt().back(), "m7");
}

// A sync pass's transaction holds tarvex.db while a result is stored: the
// reader stays free for everyone else meanwhile (the co-worker's step needs
// it for its card), and the result is stored once the pass commits.
TEST_F(Hintergrund, SpeichernNebenDemAbgleichHaeltDenLeserNicht) {
    posteingang_fuellen(false);
    auto kern = b.kern->sperren();
    auto& pass = (*kern)->api.haupt.speicher;
    ASSERT_TRUE(pass.db().stapel("BEGIN IMMEDIATE"));
    ::testing::internal::CaptureStderr();
    std::jthread runde([this] { aufgabe.takt({}); });
    // The first answer's booking is kept aside while the file is busy: its
    // result is being stored now.
    const auto gebucht = [this] {
        std::lock_guard l(b.verbrauch_nachtrag->m);
        return !b.verbrauch_nachtrag->zeilen.empty();
    };
    core::test::abwarten_bis(gebucht, "die beiseitegelegte Buchung der ersten Antwort");
    {
        auto leser = b.leser->sperren();
        ASSERT_TRUE(leser);
        EXPECT_TRUE(pass.db().in_transaktion());
    }
    ASSERT_TRUE(pass.db().stapel("COMMIT"));
    runde.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gefragt(), (std::vector<std::string>{"m5", "m4", "m3"}));
    EXPECT_EQ(bewertet(), "m3,m4,m5");
}

// No model, or the user's own call running: no cycle and no clean-up.
TEST_F(Hintergrund, WeichtDemNutzerAus) {
    posteingang_fuellen();
    sql("INSERT INTO assist_ergebnis VALUES ('a@example.org', 'weg', 'einschaetzung/2', 's', "
        "'{}', 'm', 1)");
    **b.modell_bereit->sperren() = false;
    aufgabe.takt({});
    **b.modell_bereit->sperren() = true;
    b.ki_anfragen->store(1);
    aufgabe.takt({});
    EXPECT_TRUE(fake.anfragen().empty());
    EXPECT_EQ(text("SELECT count(*) FROM assist_ergebnis"), "1");

    // A user's call starting during a cycle ends it before its next mail.
    b.ki_anfragen->store(0);
    fake.antworten([this](const nlohmann::json& a, httplib::Response& res) {
        b.ki_anfragen->store(1);
        chatantwort(std::string(kAntwort))(a, res);
    });
    aufgabe.takt({});
    EXPECT_EQ(gefragt(), std::vector<std::string>{"m5"});
}

// Only a mailbox in full scope with an inbox has candidates.
TEST_F(Hintergrund, Kandidaten) {
    posteingang_fuellen();
    auto& s = **b.leser->sperren();
    EXPECT_EQ(einschaetzung_offene_laden(s, 2).value(), (std::vector<std::string>{"m5", "m4"}));
    EXPECT_EQ(einschaetzung_offene_laden(s, 9).value().back(), "m6");  // read, though newest
    ASSERT_TRUE(store::store_set_meta(s, "ki_automatisch", "0"));
    EXPECT_TRUE(einschaetzung_offene_laden(s, 3).value().empty());
    ASSERT_TRUE(store::store_set_account_setting(s, kHauptkonto, "ki_umfang", "voll"));
    EXPECT_EQ(einschaetzung_offene_laden(s, 1).value(), std::vector<std::string>{"m5"});
    ASSERT_TRUE(store::store_replace_folders(s, kHauptkonto, std::vector<core::Folder>{}));
    EXPECT_TRUE(einschaetzung_offene_laden(s, 3).value().empty());
}

// A mail the model cannot answer for is asked once, the mails behind it are
// assessed; a changed body or another connection asks it again.
TEST_F(Hintergrund, ScheiterndeMailHaeltNichtAuf) {
    posteingang_fuellen();
    fake.antworten([](const nlohmann::json& a, httplib::Response& res) {
        const bool m5 = a.dump().find("Frage 5") != std::string::npos;
        chatantwort(m5 ? R"({"priority":"hoch","bullets":[" "],"needs_reply":true})"
                       : std::string(kAntwort),
                    {{10, 2}})(a, res);
    });
    ::testing::internal::CaptureStderr();
    aufgabe.takt({});
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with(
        "Warteschlange (m5): Antwort passt nicht zur erwarteten Form: "));
    aufgabe.takt({});
    aufgabe.takt({});
    EXPECT_EQ(gefragt(), (std::vector<std::string>{"m5", "m4", "m3", "m2", "m1", "m6"}));

    // Another connection (as after `modell_setzen`) gives it another chance.
    modell_einsetzen();
    ::testing::internal::CaptureStderr();
    aufgabe.takt({});
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gefragt().back(), "m5");
    const auto nach_neuer_verbindung = gefragt().size();
    // A changed body does too.
    auto m5 = mail("m5", "p5@kunde.example", "Frage 5", "Guten Tag, jetzt anders gefragt.");
    m5.folder = "INBOX";
    m5.received_at = 5000;
    speichern(m5);
    ::testing::internal::CaptureStderr();
    aufgabe.takt({});
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gefragt().size(), nach_neuer_verbindung + 1);

    // An endpoint failure is the endpoint's: the mail stays first in line.
    fake.antworten(EinbettTestserver::mit_status(503, "besetzt"));
    auto m4 = mail("m8", "p8@kunde.example", "Frage 8", "Guten Tag, noch eine Frage dazu.");
    m4.folder = "INBOX";
    m4.received_at = 9000;
    speichern(m4);
    ::testing::internal::CaptureStderr();
    aufgabe.takt({});
    aufgabe.takt({});
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("Warteschlange (m8)"), 0u);
    EXPECT_EQ(gefragt().back(), "m8");
    EXPECT_EQ(gefragt()[gefragt().size() - 2], "m8");
}

// The first tick comes only after the wait, on the runtime.
TEST_F(Hintergrund, ErsterTaktNachDemWarten) {
    posteingang_fuellen();
    core::Laufzeit laufzeit{2};
    const auto anfang = std::chrono::steady_clock::now();
    auto uhr = automatische_einschaetzung(b, laufzeit, {std::chrono::milliseconds(300), 6, 3});
    core::test::abwarten_bis([&] { return !fake.anfragen().empty(); },
                             "die erste Anfrage der Einschätzung");
    const auto erste = std::chrono::steady_clock::now() - anfang;
    uhr.stoppen();
    ASSERT_FALSE(fake.anfragen().empty());
    EXPECT_GE(erste, std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace kelvo::app
