/*
 * Checks the stored results, the exclusion list, the pre-check and the clean-up against a real
 * store instead of a mock. Each test gets its own fixture and so its own store, with "a" set as
 * the main account. Mails are built by `mail`, saved, and then read back through the functions
 * under test; no model is asked, the result texts are plain placeholders.
 */
#include "app/assistenz/ergebnisse.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// The helpers call `value()`, so an unexpected store error throws and fails the test instead of
// passing for an empty answer.
class Assistenzergebnisse : public ::testing::Test {
  protected:
    // Names the main account, which the calls without `konto` fall back to.
    void SetUp() override { ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a")); }

    core::Message mail(std::string id, std::string von, std::string betreff, std::string text) {
        auto m = store::test::nachricht(std::move(id), 1000);
        m.from = core::Address{std::nullopt, std::move(von)};
        m.subject = std::move(betreff);
        m.body_text = std::move(text);
        return m;
    }
    std::optional<std::string> lesen(std::string_view id, std::optional<std::string> konto = {}) {
        return assistenz_ergebnis_lesen(s, konto, id, kArtEinschaetzung).value();
    }
    // Saves the mail first, because the pre-check takes only an id and reads the mail from the
    // store.
    std::optional<std::string> grund(const core::Message& m) {
        test::nachricht_speichern(s, m);
        return mail_vorpruefen(s, std::nullopt, m.id).value();
    }

    store::Store s = store::test::speicher_mit_konten();
};

TEST_F(Assistenzergebnisse, SperrlisteZeilenweise) {
    EXPECT_EQ(ki_gesperrt_lesen(s).value(), std::vector<std::string>{});
    // Covers padding, CRLF ends, an empty line and one of blanks only: four lines, of which two
    // entries remain.
    ASSERT_TRUE(store::store_set_meta(s, "ki_gesperrt", " chef@x.de \r\n\r\n  \nbank.example\r\n"));
    EXPECT_EQ(ki_gesperrt_lesen(s).value(),
              (std::vector<std::string>{"chef@x.de", "bank.example"}));
}

// A result counts only for the body it was made from.
TEST_F(Assistenzergebnisse, ErgebnisGiltFuerDenStand) {
    test::nachricht_speichern(s, mail("m1", "p@x.de", "Frage", "Erster Text"));
    ASSERT_TRUE(
        assistenz_ergebnis_speichern(s, " a ", "m1", kArtEinschaetzung, "eins", "qwen3", 5));
    // Saved under " a " and found without an account as well as under "a": all three resolve to
    // the same account, while "b" has no such mail.
    EXPECT_EQ(lesen("m1"), "eins");
    EXPECT_EQ(lesen("m1", "a"), "eins");
    EXPECT_EQ(lesen("m1", "b"), std::nullopt);

    // Same id with a new body: the stand differs, so "eins" is no longer answered although nothing
    // has deleted it.
    test::nachricht_speichern(s, mail("m1", "p@x.de", "Frage", "Geänderter Text"));
    EXPECT_EQ(lesen("m1"), std::nullopt);
    ASSERT_TRUE(
        assistenz_ergebnis_speichern(s, std::nullopt, "m1", kArtEinschaetzung, "zwei", "qwen3", 6));
    EXPECT_EQ(lesen("m1"), "zwei");
    // Two saves for two stands leave one row: the newer result replaced the older one.
    EXPECT_EQ(store::test::text(s, "SELECT count(*) FROM assist_ergebnis"), "1");

    // No body: the stand of the empty text.
    auto ohne = mail("m2", "p@x.de", "Frage", "");
    // Resets the optional itself; the helper would otherwise leave an empty string, which is a
    // different case in `stand_von`.
    ohne.body_text.reset();
    test::nachricht_speichern(s, ohne);
    ASSERT_TRUE(
        assistenz_ergebnis_speichern(s, std::nullopt, "m2", kArtEinschaetzung, "leer", "qwen3", 7));
    EXPECT_EQ(lesen("m2"), "leer");

    // A missing mail stores nothing and is no error.
    ASSERT_TRUE(
        assistenz_ergebnis_speichern(s, std::nullopt, "weg", kArtEinschaetzung, "x", "m", 8));
    EXPECT_EQ(lesen("weg"), std::nullopt);
    EXPECT_EQ(mail_vorpruefen(s, std::nullopt, "weg").value(), std::nullopt);
}

TEST_F(Assistenzergebnisse, Vorpruefung) {
    ASSERT_TRUE(store::store_set_meta(s, "ki_gesperrt", "chef@bank.example"));
    const std::string text = "Guten Tag, bitte schicken Sie mir das Angebot bis Freitag.";
    EXPECT_EQ(grund(mail("m1", "p@kunde.example", "Angebot", text)), std::nullopt);
    // The list entry is a bare address, yet it matches a sender written with a display name.
    EXPECT_EQ(grund(mail("m2", "Chef <chef@bank.example>", "Angebot", text)),
              "chef@bank.example steht auf der Sperrliste");
    // The account is added only now, so its address counts as the user's own from here on. The
    // sender is written in upper case to show that the comparison ignores case.
    store::test::sql(s, "INSERT INTO accounts VALUES ('ich@x.de', 'Ich', 'ich@x.de', 'imap')");
    EXPECT_EQ(grund(mail("m3", "Ich <ICH@x.de>", "Angebot", text)),
              "Von dir selbst (ich@x.de) — an eigener Post ist nichts einzuschätzen");
    EXPECT_TRUE(grund(mail("m4", "p@kunde.example", "Abwesenheitsnotiz: Angebot", text))
                    ->starts_with("Automatische Antwort — "));

    auto termin = mail("m5", "p@kunde.example", "Besprechung Angebot", text);
    termin.anlass = core::anlass::Termin{2000, std::nullopt, std::nullopt,
                                         core::Einladung{core::Einladungsart::anfrage}};
    EXPECT_EQ(grund(termin), "Eine Besprechungsanfrage — die Angaben stehen im Balken darüber");
    // The same mail under a new id, now without an invitation: it must give the same reason as the
    // explicit request above.
    termin.id = "m6";
    termin.anlass = core::anlass::Termin{2000, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(grund(termin), "Eine Besprechungsanfrage — die Angaben stehen im Balken darüber");
    auto aufgabe = mail("m7", "p@kunde.example", "Angebot", text);
    // A task occasion is not a meeting, so `besprechungsart` yields none and the ordinary text
    // passes the pre-check.
    aufgabe.anlass = core::anlass::Aufgabe{};
    EXPECT_EQ(grund(aufgabe), std::nullopt);
}

TEST_F(Assistenzergebnisse, AufraeumenNachGeloeschtenMails) {
    for (const char* id : {"m1", "m2", "m3"})
        test::nachricht_speichern(s, mail(id, "p@x.de", "Frage", "Text"));
    // m1 gets one result of each kind. m3 is saved twice under the same kind; its mail stays, so
    // it does not enter the count below.
    for (const char* art : {"einschaetzung/2", "andere"}) {
        ASSERT_TRUE(assistenz_ergebnis_speichern(s, std::nullopt, "m1", art, "x", "m", 1));
        ASSERT_TRUE(
            assistenz_ergebnis_speichern(s, std::nullopt, "m3", kArtEinschaetzung, "x", "m", 1));
    }
    ASSERT_TRUE(
        assistenz_ergebnis_speichern(s, std::nullopt, "m2", kArtEinschaetzung, "x", "m", 1));
    ASSERT_TRUE(store::store_delete_message(s, "a", "m1"));
    ASSERT_TRUE(store::store_delete_message(s, "a", "m2"));
    // Two results of m1 and one of m2 have lost their mail, which makes 3. The second run finds
    // nothing more, so repeating the clean-up is harmless.
    EXPECT_EQ(assistenz_ergebnisse_aufraeumen(s).value(), 3);
    EXPECT_EQ(assistenz_ergebnisse_aufraeumen(s).value(), 0);
}

}  // namespace
}  // namespace kelvo::app
