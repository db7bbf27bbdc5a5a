/*
 * Tests how a stored mail is reported to the relay, run against a fake relay over HTTPS. The
 * fixture joins a store holding the local mail, a provider that answers with a prepared copy, and
 * a relay that logs its requests, so a test calls the report and then reads the log or the error
 * text. One test checks the bodies that were sent, the other that failures before the copy is
 * there add nothing to the log.
 */
#include "app/relmora/melden.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/relmora/quarantaene.hpp"
#include "app/relmora/testdata/relmora_fake.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// A stored mail of account "a", the provider's copy with Message-ID and Return-Path, and the
// fake relay connected with a mailbox key.
struct RelmoraMelden : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(fake.bereit());
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(
            std::in_place, store::test::speicher_mit_konten());
        test::nachricht_speichern(**b.leser->sperren(), store::test::nachricht("m1", 5));
        // These milliseconds are 2025-03-04T05:06:07.089 UTC, the received_at the preview test
        // expects. The local mail has 5 instead, so a time taken from the store would show.
        auto kopie = store::test::nachricht("m1", 1'741'064'767'089);
        kopie.extensions["mail.message_id"] = " <m1@firma.de> ";
        kopie.extensions["mail.return_path"] = "<bounce@x.de>";
        anbieter->abruf_antwort = {kopie};
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{test::kern_mit(anbieter), nullptr, std::nullopt, nullptr});
        // Connecting with a key already sends a test request, so the relay's log is not empty when
        // a test begins.
        auto v = quarantaene_werkzeug_ausfuehren(
            r, Quarantaeneaktion::Verbinden,
            {{"server", fake.basis()}, {"token", test::kFakeSchluessel}});
        ASSERT_TRUE(v) << v.error();
    }
    Relmoraergebnis melden(Meldeweg weg, std::string id, std::string aktion = "report-spam") {
        return relmora_mail_melden(b, r, laufzeit, weg, "main", id, aktion, std::string("a"));
    }

    test::RelmoraFake fake;
    Relmorabetrieb r{std::make_shared<platform::SchluesselbundImSpeicher>()};
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    Betrieb b;
    core::Laufzeit laufzeit{2};
};

TEST_F(RelmoraMelden, VorschauMitDerKopieDesAnbietersUndEinstufigeMeldung) {
    auto v = melden(Meldeweg::Vorschau, "m1");
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ((*v)["ok"], true);
    auto body = fake.anfragen("/api/mailbox/v1/messages/preview").back()["body"];
    EXPECT_EQ(
        body.dump(),
        R"({"action":"report-spam","envelope_sender":"bounce@x.de","mailbox":"a","message_id":"m1@firma.de","received_at":"2025-03-04T05:06:07.089+00:00","sender":"absender@x.de","subject":"Betreff m1"})");

    auto direkt = melden(Meldeweg::Direkt, "m1", "block-sender");
    ASSERT_TRUE(direkt) << direkt.error();
    EXPECT_EQ(direkt->dump(), R"({"action":"block-sender","ok":true})");
    auto post = fake.anfragen("/api/mailbox/v1/messages/block-sender").back();
    // Passes for a null and for an absent member alike, because operator[] on a non-const JSON
    // object creates a missing key as null.
    EXPECT_EQ(post["version"], nullptr);
    EXPECT_EQ(post["body"]["message_id"], "m1@firma.de");

    auto f = relmora_faehigkeiten_fuer_fenster(b, r, "main", std::string("a"));
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ((*f)["vertrag"], 2);
}

TEST_F(RelmoraMelden, NichtsErreichtDasRelaisVorDerKopie) {
    const auto vorher = fake.anfragen().size();
    EXPECT_EQ(melden(Meldeweg::Vorschau, "m2").error(), "Nachricht nicht gefunden.");
    // An id the store does not hold ends the report before the provider is called.
    EXPECT_TRUE(anbieter->abrufe.empty());
    {
        // The guard lives until the closing brace. Reporting has to refuse instead of waiting, or
        // this thread would block on its own lock.
        auto belegt = b.kern->sperren();  // a sync pass holds the core
        EXPECT_EQ(melden(Meldeweg::Vorschau, "m1").error(),
                  "Das Postfach wird gerade abgeglichen. Bitte die Spam-Meldung gleich noch "
                  "einmal versuchen; es wurde noch nichts gemeldet.");
        EXPECT_EQ(melden(Meldeweg::Direkt, "m1").error(),
                  "Das Postfach wird gerade abgeglichen. Bitte die Spam-Meldung gleich noch "
                  "einmal versuchen; es wurde noch nichts gemeldet.");
    }
    anbieter->fehler["fetch_message"] = core::BackendError::network("weg");
    EXPECT_EQ(melden(Meldeweg::Direkt, "m1").error(), "Postfach: Netzwerkfehler: weg");
    EXPECT_EQ(fake.anfragen().size(), vorher);
    (*b.kern->sperren()).vergiften();
    EXPECT_EQ(melden(Meldeweg::Vorschau, "m1").error(),
              "Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.");
}

}  // namespace
}  // namespace kelvo::app
