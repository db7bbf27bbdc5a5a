#include "mitarbeiter/chateingang/eingang.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/freigabe/test_freigabe.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

// An approval answered in the chat: the text goes through the chat's intake to the approval.
namespace kelvo::mitarbeiter {
namespace {

using test::Ablage;
using test::Freigabelage;

TEST(FreigabeImChat, JaAllesoEntscheidetNichtsNurDieBenannteFreigabe) {
    Freigabelage l;
    // A bare yes — also an answer button the model wrote — approves nothing.
    ASSERT_TRUE(nutzernachricht_verarbeiten(l.db, "ja", std::nullopt, 1000 + 10));
    EXPECT_EQ(l.letzte_antwort(), kWelcheFreigabe);
    EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=7"), "freigabe");
    EXPECT_EQ(l.freigabejobs(), 0);
    EXPECT_EQ(l.zahl("SELECT count(*) FROM arbeit WHERE art='chat' AND id!=3"), 0);
}

TEST(FreigabeImChat, ZeitfensterGenauBis900000) {
    {
        Freigabelage l;
        // The newest entry must not matter for a named approval.
        ASSERT_TRUE(nachricht_einfuegen(l.db, "assistent", "Zwischenstand", 1500));
        ASSERT_TRUE(nutzernachricht_verarbeiten(l.db, "Freigabe 7: Ja, bitte senden.", std::nullopt,
                                                1000 + 900'000, l.karte(7)));
        EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=7"), "bestaetigt");
        EXPECT_EQ(l.freigabejobs(), 1);
        // The approval carries the fingerprint of the card it answers.
        EXPECT_EQ(l.text("SELECT inhalt FROM arbeit WHERE art='freigabe'"),
                  "{\"aktion\":7,\"fingerabdruck\":\"" +
                      l.text("SELECT fingerabdruck FROM aktionen WHERE id=7") + "\"}");
        // The thank-you waits for the run that queues it.
        EXPECT_EQ(l.zahl("SELECT count(*) FROM nachrichten WHERE text LIKE 'Danke%'"), 0);
        // Twice is refused: the action is no longer open.
        ASSERT_TRUE(nutzernachricht_verarbeiten(l.db, "Freigabe 7: Ja, bitte senden.", std::nullopt,
                                                1000 + 900'000, l.karte(7)));
        EXPECT_EQ(l.letzte_antwort(), kFreigabeNichtOffen);
        EXPECT_EQ(l.freigabejobs(), 1);
    }
    {
        Freigabelage l;
        ASSERT_TRUE(nutzernachricht_verarbeiten(l.db, "Freigabe 7: Ja, bitte senden.", std::nullopt,
                                                1000 + 900'001, l.karte(7)));
        EXPECT_EQ(l.letzte_antwort(), kFreigabeAbgelaufen);
        EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=7"), "freigabe");
        EXPECT_EQ(l.freigabejobs(), 0);
        EXPECT_EQ(l.zahl("SELECT count(*) FROM arbeit WHERE art='chat' AND id!=3"), 0);
    }
}

TEST(FreigabeImChat, AblehnenMitUndOhneNummer) {
    const struct {
        const char* text;
        std::int64_t jetzt;
    } faelle[] = {{"Freigabe 7: Nein, bitte nicht.", 1000 + 3'600'000}, {"nein", 1000 + 5}};
    for (const auto& f : faelle) {
        Freigabelage l;
        ASSERT_TRUE(nutzernachricht_verarbeiten(l.db, f.text, std::nullopt, f.jetzt));
        EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=7"), "abgelehnt") << f.text;
        EXPECT_EQ(l.letzte_antwort(), "Alles klar, ich schicke die Nachricht nicht ab.");
        // The waiting job has the rejection in its dialog and waits again.
        EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "wartet");
        EXPECT_EQ(l.zahl("SELECT json_extract(inhalt,'$.dialog[1].ergebnis.abgelehnt') FROM arbeit "
                         "WHERE id=3"),
                  1);
        EXPECT_EQ(l.freigabejobs(), 0);
    }
}

TEST(FreigabeImChat, OhneVorschauOderOhneWartendeAktion) {
    {
        Freigabelage l;
        ASSERT_TRUE(nutzernachricht_verarbeiten(l.db, "Freigabe 6: ja", std::nullopt, 1001));
        EXPECT_EQ(l.letzte_antwort(),
                  "Für diese Freigabe liegt keine Vorschau im Chat vor. Bitte neu vorbereiten "
                  "lassen.");
    }
    {
        // Nothing waits: "ja" is an ordinary message and becomes a chat job.
        Ablage a;
        ASSERT_TRUE(nutzernachricht_verarbeiten(a.db, "ja", nlohmann::json({{"k", 1}}), 5));
        EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeit WHERE art='chat'"), 1);
        EXPECT_EQ(a.zahl("SELECT arbeit FROM nachrichten WHERE rolle='nutzer'"),
                  a.zahl("SELECT id FROM arbeit"));
        EXPECT_EQ(a.text("SELECT inhalt FROM arbeit"),
                  "{\"kontext\":{\"k\":1},\"nachricht\":1,\"text\":\"ja\"}");
    }
}

TEST(FreigabeBefehl, ZweiVerbindungenZugleichOhneZufaelligeSperrfehler) {
    // A decision reads, then writes. Another connection that commits in
    // between must not make it fail with "database is locked".
    Freigabelage l;
    auto andere = l.oeffnen();
    auto t = store::Transaktion::beginnen(l.db.verbindung, store::Transaktion::Art::Immediate);
    ASSERT_TRUE(t);
    ASSERT_TRUE(nachricht_einfuegen(l.db, "assistent", "schreibt gerade", 1));
    std::thread schreiber([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(t->commit());
    });
    auto r = nutzernachricht_verarbeiten(andere, "Freigabe 7: ja", std::nullopt, 1001, l.karte(7));
    schreiber.join();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=7"), "bestaetigt");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
