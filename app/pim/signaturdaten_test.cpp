/*
 * Checks signaturdaten_einarbeiten on plain values, without a store. A table covers addresses,
 * numbers and both kinds of notes, including their exact wording and order. A second test follows
 * name, company and postal address through three states of one contact: free fields, filled
 * fields, and a signature with nothing but blanks.
 */
#include "app/pim/signaturdaten.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

// Sets a name but no company or postal address, so the table rows get no note about a name unless
// a test blanks it first.
core::Contact kontakt(std::vector<std::string> adressen, std::vector<std::string> telefone = {}) {
    core::Contact k;
    k.id = "k1";
    k.account = "a";
    k.display_name = "Anna Berg";
    k.emails = std::move(adressen);
    k.phones = std::move(telefone);
    return k;
}

using Liste = std::vector<std::string>;

TEST(Signaturdaten, Faelle) {
    // The four lists are the expected result; name and company are not among them and are checked
    // separately after the loop.
    struct Fall {
        std::string name;
        std::optional<core::Contact> kontakt;
        Signaturkontakt sig;
        std::string absender;
        Liste adressen, telefone, ergaenzt, uebergangen;
    };
    // Padding and capitals are deliberate input here: the name and company must come out trimmed,
    // the address normalised.
    Signaturkontakt neu;
    neu.name = " Anna ";
    neu.firma = " Firma ";
    neu.email = "ANNA@x.de";
    neu.telefon = "030 1";
    Signaturkontakt drei_nummern;
    drei_nummern.telefon = "1";
    drei_nummern.mobil = "2";
    drei_nummern.fax = "3";
    Signaturkontakt mit_mail;
    mit_mail.email = "sig@x.de";
    Signaturkontakt mobil;
    mobil.mobil = " 0171 5 ";
    // Phone and fax both have the digits 49301, as does the stored "+49 30 1", so neither is
    // added. The mobile value is not blank but has no digits, and must vanish without a note.
    Signaturkontakt gleiche_ziffern;
    gleiche_ziffern.telefon = "+49 (30) 1";
    gleiche_ziffern.fax = "49-30-1";
    gleiche_ziffern.mobil = " — ";
    Signaturkontakt rolle;
    rolle.rolle = " Leitung ";
    rolle.webseite = " x.de ";
    // One number above the limit of three, to show that stored numbers are not cut.
    auto vier_nummern = kontakt({"a@x.de"}, {"1", "2", "3", "4"});
    const Fall faelle[] = {
        {"neu_ohne_kontakt", std::nullopt, neu, "anna@X.de", {"anna@x.de"}, {"030 1"}, {}, {}},
        {"neu_drei_nummern", std::nullopt, drei_nummern, "", {}, {"1", "2", "3"}, {}, {}},
        {"drei_adressen_neuer_absender",
         kontakt({"a@x.de", "b@x.de", "c@x.de"}),
         {},
         "neu@x.de",
         {"a@x.de", "b@x.de", "c@x.de"},
         {},
         {},
         {"Mailadresse neu@x.de — ein Kontakt fuehrt hoechstens 3."}},
        {"absender_vor_signaturadresse",
         kontakt({"a@x.de", "b@x.de"}),
         mit_mail,
         "neu@x.de",
         {"a@x.de", "b@x.de", "neu@x.de"},
         {},
         {"Mailadresse neu@x.de"},
         {"Mailadresse sig@x.de — ein Kontakt fuehrt hoechstens 3."}},
        {"vier_nummern_und_mobil",
         vier_nummern,
         mobil,
         "",
         {"a@x.de"},
         {"1", "2", "3", "4"},
         {},
         {"Mobil 0171 5 — ein Kontakt fuehrt hoechstens 3 Rufnummern."}},
        {"gleiche_ziffern_einmal",
         kontakt({}, {"+49 30 1"}),
         gleiche_ziffern,
         "",
         {},
         {"+49 30 1"},
         {},
         {}},
        {"fuehrende_null_ist_andere_nummer",
         kontakt({}, {"+49 30 1"}),
         [] {
             // The digits 0301 differ from the stored 49301. No country prefix is worked out, so
             // the number counts as new and is added as written.
             Signaturkontakt s;
             s.telefon = "030 1";
             return s;
         }(),
         "",
         {},
         {"+49 30 1", "030 1"},
         {"Telefon 030 1"},
         {}},
        {"rolle_und_webseite",
         std::nullopt,
         rolle,
         "",
         {},
         {},
         {},
         {"Funktion „Leitung“ — dafuer gibt es am Kontakt kein Feld.",
          "Webseite x.de — dafuer gibt es am Kontakt kein Feld."}},
    };
    // The same call serves rows with and without a contact; for those without one, ergaenzt is
    // expected to be empty even where values were taken over.
    for (const auto& f : faelle) {
        auto e = signaturdaten_einarbeiten(f.kontakt, f.sig, f.absender);
        EXPECT_EQ(e.adressen, f.adressen) << f.name;
        EXPECT_EQ(e.telefone, f.telefone) << f.name;
        EXPECT_EQ(e.ergaenzt, f.ergaenzt) << f.name;
        EXPECT_EQ(e.uebergangen, f.uebergangen) << f.name;
    }
    // Repeats the first row's input to look at the two fields the table leaves out.
    auto e = signaturdaten_einarbeiten(std::nullopt, neu, "anna@X.de");
    EXPECT_EQ(e.name, "Anna");
    EXPECT_EQ(e.firma, "Firma");
}

TEST(Signaturdaten, NameFirmaAnschriftNurWoFrei) {
    auto k = kontakt({});
    // A single space stands for a field that is present but blank; it must count as free and be
    // filled from the signature.
    k.display_name = " ";
    k.organization = " ";
    Signaturkontakt sig;
    sig.name = " Anna ";
    sig.firma = "Firma";
    sig.ort = " Berlin ";
    sig.strasse = "Weg 1";
    sig.plz = "10115";
    auto e = signaturdaten_einarbeiten(k, sig, "");
    EXPECT_EQ(e.name, "Anna");
    EXPECT_EQ(e.firma, "Firma");
    // Town and street are trimmed, the kind is set to geschaeftlich, and region and country stay
    // empty because the signature gives none.
    EXPECT_EQ(e.anschrift, (core::Anschrift{core::Anschriftsart::geschaeftlich, "Weg 1", "10115",
                                            "Berlin", "", ""}));
    // The notes follow the order of the merge: name, company, postal address. The empty sender
    // adds no address, so no note comes between them.
    EXPECT_EQ(e.ergaenzt,
              (Liste{"Name „Anna“", "Firma „Firma“", "Anschrift Weg 1, 10115, Berlin"}));

    // What the contact holds stays, without a note.
    k.display_name = " Anna Berg ";
    k.organization = "Alt GmbH";
    // A town alone is enough to keep the signature's street and postcode out, and the kind privat
    // must survive unchanged.
    k.address = core::Anschrift{core::Anschriftsart::privat, "", "", "Bonn", "", ""};
    e = signaturdaten_einarbeiten(k, sig, "");
    EXPECT_EQ(e.name, "Anna Berg");
    EXPECT_EQ(e.firma, "Alt GmbH");
    EXPECT_EQ(e.anschrift, k.address);
    EXPECT_TRUE(e.ergaenzt.empty());

    // Only blank address fields: no address, no note.
    k.address.reset();
    Signaturkontakt leer;
    leer.ort = "  ";
    // The contact still has its name and company from the previous step, so the blank town is the
    // one thing under test here.
    e = signaturdaten_einarbeiten(k, leer, "");
    EXPECT_EQ(e.anschrift, std::nullopt);
    EXPECT_TRUE(e.ergaenzt.empty());
}

}  // namespace
}  // namespace kelvo::app
