/*
 * Runs the comparison against a real store holding one contact and one mail from that contact. The
 * first test reaches the contact through the mail's sender and the main account, the second
 * through the signature's address without any mail. Expected rows are compared as one string,
 * which checks their order as well.
 */
#include "app/pim/signaturkontakt.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/mail/adressen.hpp"
#include "store/pim/anreden.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {
namespace {

// gtest builds a new fixture for each test, so the main account set in one does not carry over to
// the other.
struct Signatur : ::testing::Test {
    store::Store s = store::test::speicher_mit_konten();
    void SetUp() override {
        core::Contact k;
        k.id = "k1";
        k.account = "a";
        k.display_name = " Anna Berg ";
        // The second address is also stored as one's own below, which is what binIch is expected
        // to reflect.
        k.emails = {"anna@firma.de", "ich@x.de"};
        k.phones = {"+49 (30) 123-45"};
        // The postcode is left empty on purpose for the rows: its state must still be "vorhanden".
        k.address =
            core::Anschrift{core::Anschriftsart::geschaeftlich, "Weg 1", "", "Berlin", "", "DE"};
        ASSERT_TRUE(store::store_upsert_kontakt(s, k));
        ASSERT_TRUE(store::store_set_anrede(s, "a", "anna@firma.de", store::Anrede::du, 1));
        ASSERT_TRUE(store::store_add_eigene_adresse(s, "ich@x.de", 1));
        auto m = store::test::nachricht("m1", 1);
        m.from = core::Address{"Anna", "anna@firma.de"};
        test::nachricht_speichern(s, m);
    }
    // Leaves out wert, so the tests look at that member separately.
    static std::string felder(const SignaturkontaktAbgleichDto& d) {
        std::string r;
        for (const auto& f : d.felder) r += f.schluessel + "=" + f.vorhanden + "/" + f.lage + ";";
        return r;
    }
};

TEST_F(Signatur, VergleichMitGefundenemKontakt) {
    Signaturkontakt sig;
    sig.name = "Anna Berg";
    sig.rolle = "Leitung";
    // Same digits as the stored number, 493012345, despite the other spacing. The mobile number
    // below gives 03012345 and is new.
    sig.telefon = "+49 30 12345";
    sig.mobil = "030 12345";
    sig.fax = "  ";
    sig.plz = " 10115 ";
    sig.webseite = "firma.de";
    auto r = signaturkontakt_abgleichen(s, " ", "m1", sig);  // blank account: none stored
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->kontakt);
    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    r = signaturkontakt_abgleichen(s, " ", "m1", sig);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_TRUE(r->kontakt);
    EXPECT_EQ(r->kontakt->anrede, "du");
    EXPECT_TRUE(r->kontakt->anredeGesetzt);
    EXPECT_TRUE(r->kontakt->binIch);
    EXPECT_EQ(felder(*r),
              "name=Anna Berg/vorhanden;rolle=/kein;telefon=+49 30 12345/vorhanden;"
              "mobil=/neu;webseite=/kein;plz=/vorhanden;");
    // The blank fax yields no row, so the website is at index 4 and the postcode at 5.
    EXPECT_EQ(r->felder[4].wert, "firma.de");
    EXPECT_EQ(r->felder[5].wert, "10115");
}

TEST_F(Signatur, SignaturadresseVorAbsenderOhneTrefferAllesNeu) {
    Signaturkontakt sig;
    sig.email = "Fremd@Andere.de";
    sig.firma = "Firma";
    auto r = signaturkontakt_vergleichen(s, "a", "", sig);  // no message: only the signature
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->kontakt);
    EXPECT_EQ(felder(*r), "firma=/neu;email=/neu;");

    // Differs from the stored address in case alone and must still find the contact.
    sig.email = "ANNA@firma.de";
    r = signaturkontakt_vergleichen(s, "a", "", sig);
    ASSERT_TRUE(r->kontakt);
    EXPECT_EQ(felder(*r), "firma=/neu;email=ANNA@firma.de/vorhanden;");
}

}  // namespace
}  // namespace kelvo::app
