#include "mitarbeiter/chateingang/eingang.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/internet/testdata/test_internet.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

// The answer to an internet question given in the chat: the text goes through the chat's intake.
namespace kelvo::mitarbeiter {
namespace {

using test::Antwort;
using test::kStand;
using test::T;

// "Ja, gerne!" at T through the intake: the consent for exactly the asked call, no new job.
TEST_F(Antwort, JaDurchDenEingang) {
    const auto id = frage_stellen();
    const auto vorher = auftraege();
    ASSERT_TRUE(nutzernachricht_verarbeiten(a.db, "Ja, gerne!", std::nullopt, T));
    EXPECT_EQ(auftraege(), vorher);
    EXPECT_EQ(status(id), "wartet");
    EXPECT_EQ(
        json_kompakt(gespeichert(id)["internetZusage"]),
        R"({"argumente":{"_kelvoKIStand":"00112233445566778899aabbccddeeff","frage":"Wetter Berlin"},"gelesen":[],"urls":[],"verbraucht":false,"werkzeug":"internet.suchen","zeit":1766000000000})");
    // The decision stays for the next run to resume.
    EXPECT_EQ(gespeichert(id)["ausstehend"]["werkzeug"], "internet.suchen");
    EXPECT_EQ(a.text("SELECT rolle FROM nachrichten ORDER BY id DESC LIMIT 1"), "nutzer");
}

TEST_F(Antwort, NeinImDialog) {
    const auto id = frage_stellen();
    ASSERT_TRUE(nutzernachricht_verarbeiten(a.db, "Nein, danke.", std::nullopt, T));
    const auto g = gespeichert(id);
    EXPECT_EQ(g["internetAbgelehnt"], true);
    EXPECT_FALSE(g.contains("ausstehend"));
    EXPECT_EQ(
        json_kompakt(g["dialog"]),
        R"([{"ergebnis":{"abgelehnt":true,"hinweis":"Der Nutzer möchte bei internen Quellen bleiben. Keine Internetrecherche, keine erneute Nachfrage für diesen Auftrag."},"werkzeug":"internet.suchen"}])");
    EXPECT_EQ(status(id), "wartet");
}

// Anything else drops the research; the message is a new request.
TEST_F(Antwort, UnbekanntSpaetOderNichtMehrOffen) {
    const std::pair<std::string, std::int64_t> faelle[] = {
        {"ja bitte recherchieren", T},
        {"Ja", T + 1'800'001},
        {"Ja", T - 1},
    };
    for (const auto& [text, wann] : faelle) {
        const auto id = frage_stellen();
        const auto vorher = auftraege();
        ASSERT_TRUE(nutzernachricht_verarbeiten(a.db, text, std::nullopt, wann));
        EXPECT_EQ(status(id), "abgebrochen") << text << " " << wann;
        EXPECT_EQ(auftraege(), vorher + 1) << text;
        EXPECT_EQ(a.text("SELECT art FROM arbeit ORDER BY id DESC LIMIT 1"), "chat");
    }
    // A message written after the question: the next one no longer answers it.
    const auto id = frage_stellen();
    ASSERT_TRUE(nachricht_einfuegen(a.db, "assistent", "Noch etwas", T));
    const auto r = internet_antwort_verarbeiten(a.db, "Ja", T);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(status(id), "abgebrochen");

    // Nothing waits: nothing is touched.
    const auto keiner = internet_antwort_verarbeiten(a.db, "Ja", T);
    ASSERT_TRUE(keiner);
    EXPECT_FALSE(*keiner);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
