/*
 * Drives `kontakt_aus_signatur` against a provider double that records its calls and a store that
 * already holds one contact, its form of address and one mail. Each test looks at up to three
 * things: the answer, what reached the provider in `anbieter.gespeicherte_kontakte`, and which
 * rows `zeilen` finds in the local table. Failures are set on the double per call name, or by the
 * id it answers with, so one test can walk through several refusals in turn.
 */
#include "app/pim/signaturuebernahme.hpp"

#include "app/pim/test_pim.hpp"
#include "store/mail/adressen.hpp"
#include "store/pim/anreden.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {
namespace {

// Mail m1 comes from the address that k1 holds; that is the path by which a signature without an
// address of its own reaches k1.
struct Signaturuebernahme : test::PimTest {
    void SetUp() override {
        ASSERT_TRUE(store::store_upsert_kontaktordner(s, {"buch", "a", "Kontakte", true}));
        core::Contact k;
        k.id = "k1";
        k.account = "a";
        k.display_name = "Anna";
        k.emails = {"anna@x.de"};
        ASSERT_TRUE(store::store_upsert_kontakt(s, k));
        // The form of address is stored under the mail address, not under the contact's id.
        ASSERT_TRUE(store::store_set_anrede(s, "a", "anna@x.de", store::Anrede::du, 1));
        auto m = store::test::nachricht("m1", 1);
        m.from = core::Address{"Anna", "anna@x.de"};
        test::nachricht_speichern(s, m);
    }
};

TEST_F(Signaturuebernahme, LeereSignaturAendertNichts) {
    auto r = kontakt_aus_signatur(kern, std::nullopt, "m1", {}, "");
    EXPECT_EQ(r.error().text(),
              "In dieser Signatur steht nichts, was sich in einen Kontakt uebernehmen liesse.");
    // The refusal comes before the provider is asked for anything.
    EXPECT_TRUE(anbieter.aufrufe.empty());
}

TEST_F(Signaturuebernahme, BestehenderKontaktDesAbsendersWirdErgaenzt) {
    Signaturkontakt sig;
    sig.email = "anna.b@firma.de";
    sig.mobil = "0171 2";
    sig.rolle = "Leitung";
    // The blanks around account and mail id are deliberate: both must be trimmed before they are
    // looked up.
    auto r = kontakt_aus_signatur(kern, " a ", " m1 ", sig, "");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_FALSE(r->angelegt);
    EXPECT_EQ(r->kontakt.id, "k1");
    EXPECT_EQ(r->kontakt.adressen, (std::vector<std::string>{"anna@x.de", "anna.b@firma.de"}));
    EXPECT_EQ(r->kontakt.telefone, std::vector<std::string>{"0171 2"});
    EXPECT_EQ(r->kontakt.anrede, "du");
    EXPECT_EQ(r->ergaenzt,
              (std::vector<std::string>{"Mailadresse anna.b@firma.de", "Mobil 0171 2"}));
    EXPECT_EQ(r->uebergangen, std::vector<std::string>{
                                  "Funktion „Leitung“ — dafuer gibt es am Kontakt kein Feld."});
    // `at` throws when nothing was saved, so a missing call fails the test instead of reading past
    // the end.
    EXPECT_EQ(anbieter.gespeicherte_kontakte.at(0).id, "k1");
    EXPECT_EQ(zeilen("kontakte"), "a/k1");
}

TEST_F(Signaturuebernahme, NeuerKontaktOhneNachricht) {
    Signaturkontakt sig;
    sig.name = "Bernd";
    sig.email = " bernd@y.de ";
    anbieter.neue_id_je_speichern = true;
    auto r = kontakt_aus_signatur(kern, std::nullopt, "  ", sig, "");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(r->angelegt);
    EXPECT_EQ(r->kontakt.adressen, std::vector<std::string>{"bernd@y.de"});
    EXPECT_EQ(r->kontakt.ordner, "buch");
    // For a new contact nothing counts as added, although name and address both came from the
    // signature.
    EXPECT_TRUE(r->ergaenzt.empty());
    EXPECT_EQ(anbieter.gespeicherte_kontakte.at(0).id, "");

    // Saved again through the signature: the contact is found by its address
    // and keeps one row under the provider's newest id.
    auto wieder = kontakt_aus_signatur(kern, std::nullopt, "", sig, "");
    ASSERT_TRUE(wieder) << wieder.error().text();
    EXPECT_FALSE(wieder->angelegt);
    // k1 from the set-up stays, and the second save leaves one further row, not two.
    EXPECT_EQ(zeilen("kontakte"), "a/k1,a/" + wieder->kontakt.id);
}

// The signature's address finds its contact before the sender's does; the
// sender is then added to that contact.
TEST_F(Signaturuebernahme, SignaturadresseVorAbsender) {
    core::Contact k;
    k.id = "k2";
    k.account = "a";
    k.display_name = "Bernd";
    k.emails = {"bernd@y.de"};
    ASSERT_TRUE(store::store_upsert_kontakt(s, k));
    Signaturkontakt sig;
    // The upper-case spelling must match the stored one, which is kept and not listed as an
    // addition.
    sig.email = "BERND@y.de";
    auto r = kontakt_aus_signatur(kern, std::nullopt, "m1", sig, "");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_FALSE(r->angelegt);
    EXPECT_EQ(r->kontakt.id, "k2");
    EXPECT_EQ(r->kontakt.adressen, (std::vector<std::string>{"bernd@y.de", "anna@x.de"}));
    EXPECT_EQ(r->ergaenzt, std::vector<std::string>{"Mailadresse anna@x.de"});
}

TEST_F(Signaturuebernahme, FehlerDerSpeicherungUnveraendert) {
    // Role and web page pass the check for an empty signature but do not make a contact; with no
    // mail named, no sender can supply an address either.
    Signaturkontakt nur_rolle;
    nur_rolle.rolle = "Leitung";
    nur_rolle.webseite = "x.de";
    EXPECT_EQ(kontakt_aus_signatur(kern, std::nullopt, "", nur_rolle, "").error().text(),
              "Ein Kontakt braucht mindestens einen Namen, eine Adresse, eine Nummer oder eine "
              "Firma.");

    Signaturkontakt sig;
    sig.name = "X";
    anbieter.fehler["save_contact"] = core::BackendError::network("aus");
    EXPECT_EQ(kontakt_aus_signatur(kern, std::nullopt, "m1", sig, "").error().text(),
              "Postfach: Netzwerkfehler: aus");

    // The provider answers an empty id, which the store refuses.
    anbieter.fehler.clear();
    anbieter.antwort_id = "";
    EXPECT_EQ(kontakt_aus_signatur(kern, std::nullopt, "", sig, "").error().kind,
              AppError::Kind::Store);

    // A contact that already holds four numbers is refused by the save.
    core::Contact voll;
    voll.id = "k1";
    voll.account = "a";
    voll.display_name = "Anna";
    voll.emails = {"anna@x.de"};
    // Written straight to the store, which accepts four numbers. The message still counts 4 after
    // the signature's number, so that number did not lengthen the list.
    voll.phones = {"1", "2", "3", "4"};
    ASSERT_TRUE(store::store_upsert_kontakt(s, voll));
    Signaturkontakt mobil;
    mobil.mobil = "5";
    EXPECT_EQ(kontakt_aus_signatur(kern, std::nullopt, "m1", mobil, "").error().text(),
              "Ein Kontakt fuehrt hoechstens 3 Rufnummern (geschaeftlich, mobil, privat); dieser "
              "hat 4. Entferne eine, dann laesst er sich speichern.");
    // None of the refused saves left a row behind.
    EXPECT_EQ(zeilen("kontakte"), "a/k1");
}

}  // namespace
}  // namespace kelvo::app
