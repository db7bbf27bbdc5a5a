/*
 * Checks the path from card text through a contact and back to card text. One group of tests reads
 * small cards into properties or contacts and compares fields and exact error texts; the other
 * changes a contact and writes it over the stored card, then looks for whole lines in the result.
 * The stored text matters as much as the contact, because the writer takes from it whatever the
 * contact does not model. Without stored text a new card is built. The list operation behind
 * repeated properties such as EMAIL and TEL is also tested on its own.
 */
#include "standards/formats/vcard.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "standards/formats/werte.hpp"

namespace kelvo::formats {
namespace {

using core::BackendError;

// `rumpf` has to end each of its lines with CRLF itself, since END:VCARD is joined on directly. An
// empty body gives a card with nothing but its version.
std::string karte(std::string_view rumpf, std::string_view version = "3.0") {
    return "BEGIN:VCARD\r\nVERSION:" + std::string(version) + "\r\n" + std::string(rumpf) +
           "END:VCARD\r\n";
}

TEST(Vcard, LesenFehler) {
    EXPECT_EQ(vcard_lesen(""), std::unexpected(BackendError::protocol("Leere vCard.")));
    // Two complete cards in one text are refused instead of the first being picked, because one
    // resource stands for one contact.
    EXPECT_EQ(vcard_lesen(karte("") + karte("")),
              std::unexpected(BackendError::protocol("Mehrere Kontakte in einer DAV-Ressource.")));
    EXPECT_EQ(vcard_lesen("BEGIN:VCARD\r\nFN:x\r\n"),
              std::unexpected(BackendError::protocol("vCard: incomplete object")));
    // The version is compared exactly: "3.0 " with a trailing blank fails just as an empty one
    // does.
    for (const char* v : {"2.1", "3.0 ", ""})
        EXPECT_EQ(vcard_lesen(karte("", v)),
                  std::unexpected(
                      BackendError::unsupported("Das Adressbuch muss vCard 3.0 oder 4.0 liefern.")))
            << v;
    EXPECT_TRUE(vcard_lesen(karte("", "4.0")));
}

// vCard 2.1's bare parameters, which Android and older programs write into 3.0 cards, read as
// values of the line's first TYPE; iCalendar stays strict.
TEST(Vcard, ParameterOhneNamenSindTypen) {
    const auto k = kontakt_aus_vcard(
        karte("TEL;HOME:+49 30 555\r\nEMAIL;INTERNET;TYPE=work;PREF:a@example.org\r\n"
              "ADR;HOME:;;Weg 1;Berlin;;10115;DE\r\n"),
        "", "", "");
    ASSERT_TRUE(k) << k.error().message;
    EXPECT_EQ(k->phones, (std::vector<std::string>{"+49 30 555"}));
    EXPECT_EQ(k->emails, (std::vector<std::string>{"a@example.org"}));
    ASSERT_TRUE(k->address);
    EXPECT_EQ(k->address->art, core::Anschriftsart::privat);
    // The same line at property level: PREF stands after TYPE=work but still joins INTERNET in the
    // parameter begun by the first bare word, and the written TYPE stays a parameter of its own.
    const auto p = vcard_lesen(karte("EMAIL;INTERNET;TYPE=work;PREF:a@example.org\r\n"));
    ASSERT_TRUE(p);
    const auto email =
        std::find_if(p->begin(), p->end(), [](const auto& e) { return e.name == "EMAIL"; });
    ASSERT_NE(email, p->end());
    EXPECT_EQ(email->params,
              (std::vector<Parameter>{{"TYPE", {"INTERNET", "PREF"}}, {"TYPE", {"work"}}}));
    // An empty parameter stays an error; a line without any ":" holds nothing and is passed
    // over, as other readers do.
    EXPECT_FALSE(vcard_lesen(karte("TEL;;HOME:x\r\n")));
    const auto ohne = kontakt_aus_vcard(karte("TEL;HOME\r\nNOTE=x\r\nTEL:1\r\n"), "", "", "");
    ASSERT_TRUE(ohne);
    EXPECT_EQ(ohne->phones, (std::vector<std::string>{"1"}));
}

TEST(Vcard, KontaktLesen) {
    // The input packs several rules together: the first FN wins over the second, the group prefix
    // "item1." does not hide an EMAIL, an empty EMAIL is dropped, and equal addresses are kept
    // twice.
    const auto text = karte(
        "FN:Vireva\\, Hans\r\nFN:Zweiter\r\nitem1.EMAIL;TYPE=WORK:hans@example.org\r\nEMAIL:\r\n"
        "EMAIL:a@b\r\nEMAIL:a@b\r\nTEL;VALUE=uri:tel:+49 30 1\r\nTEL:TEL:+49 2\r\nTEL:tel:\r\n"
        "ORG:Firma\\; GmbH;Einkauf\r\nADR;TYPE=home,work:;;Weg "
        "1;Berlin;;10115;DE\r\nADR:;;Zweit;;;;\r\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n");
    const auto k = kontakt_aus_vcard(text, "konto", "https://h/buch/", "id");
    ASSERT_TRUE(k) << k.error().message;
    EXPECT_EQ(k->display_name, "Vireva, Hans");
    EXPECT_EQ(k->emails, (std::vector<std::string>{"hans@example.org", "a@b", "a@b"}));
    // The "tel:" prefix comes off in lower case, with or without VALUE=uri, while "TEL:" stays
    // part of the number. "tel:" alone leaves an empty number that is still listed, unlike an
    // empty EMAIL.
    EXPECT_EQ(k->phones, (std::vector<std::string>{"+49 30 1", "TEL:+49 2", ""}));
    EXPECT_EQ(k->organization, "Firma; GmbH, Einkauf");  // the unit after the name
    ASSERT_TRUE(k->address);
    // With TYPE=home,work the first value decides, so the address is private. The second ADR is
    // not read into the contact.
    EXPECT_EQ(k->address->art, core::Anschriftsart::privat);
    EXPECT_EQ(k->address->strasse, "Weg 1");
    EXPECT_EQ(k->address->ort, "Berlin");
    EXPECT_EQ(k->address->plz, "10115");
    EXPECT_EQ(k->address->land, "DE");
    // The whole card travels along unchanged, including PHOTO, which has no field among those
    // checked here.
    EXPECT_EQ(k->extensions.at("dav.raw"), text);
    EXPECT_EQ(k->collection, "https://h/buch/");

    // An address whose parts are all empty counts as no address, even though the line and its TYPE
    // are there.
    EXPECT_EQ(kontakt_aus_vcard(karte("ADR;TYPE=HOME:;;;;;;\r\n"), "", "", "")->address,
              std::nullopt);
    // Text in the first two parts alone gives no address either, whereas the street in ";;x" below
    // is enough.
    EXPECT_EQ(kontakt_aus_vcard(karte("ADR:a;b\r\n"), "", "", "")->address, std::nullopt);
    EXPECT_EQ(kontakt_aus_vcard(karte("ADR;TYPE=HOME:;;x\r\n"), "", "", "")->address->art,
              core::Anschriftsart::privat);
    // "pref" comes first here, so the "home" behind it does not make the address private.
    EXPECT_EQ(kontakt_aus_vcard(karte("ADR;TYPE=pref,home:;;x\r\n"), "", "", "")->address->art,
              core::Anschriftsart::geschaeftlich);
    EXPECT_EQ(kontakt_aus_vcard(karte("ORG:\r\n"), "", "", "")->organization, std::nullopt);
    EXPECT_EQ(kontakt_aus_vcard(karte(""), "", "", "")->display_name, "");
}

TEST(Vcard, MehrfacheigenschaftErsetzen) {
    std::vector<Property> liste{
        {"N", std::nullopt, ";;;;"},
        {"item1.EMAIL", std::vector<Parameter>{{"TYPE", {"WORK"}}}, "alt@x"},
        {"NOTE", std::nullopt, "n"},
        {"TEL", std::vector<Parameter>{{"VALUE", {"uri"}}}, "tel:1"}};
    // Two values meet one EMAIL line. The first value takes over that line's group and TYPE, the
    // second becomes a plain EMAIL line with its ";" escaped.
    mehrfacheigenschaft_ersetzen(liste, "EMAIL", {"a@x", "b;c@x"});
    mehrfacheigenschaft_ersetzen(liste, "TEL", {"+49\r\n 30"});
    ASSERT_EQ(liste.size(), 5u);
    // The rewritten lines move behind the untouched ones: NOTE rises from index 2 to 1 and both
    // EMAIL lines follow it.
    EXPECT_EQ(liste[1].name, "NOTE");
    EXPECT_EQ(liste[2],
              (Property{"item1.EMAIL", std::vector<Parameter>{{"TYPE", {"WORK"}}}, "a@x"}));
    EXPECT_EQ(liste[3], (Property{"EMAIL", std::nullopt, "b\\;c@x"}));
    // The kept VALUE=uri makes the writer put "tel:" in front, and the CRLF inside the number is
    // removed so that it cannot start a new line in the card.
    EXPECT_EQ(liste[4].value, "tel:+49 30");
    // An empty list of values removes the property altogether.
    mehrfacheigenschaft_ersetzen(liste, "TEL", {});
    EXPECT_EQ(eigenschaft_finden(liste, "TEL"), nullptr);
}

// What the contact does not carry passes through: photo, birthday, N, UID.
TEST(Vcard, SchreibenUeberGespeicherteKarte) {
    const auto gespeichert = karte(
        "UID:karte-1\r\nN:Vireva;Hans;;;\r\nFN:Hans\r\nORG:Alt;Einkauf\r\nEMAIL;TYPE=WORK:alt@x\r\n"
        "ADR:;;A;;;;\r\nADR:;;B;;;;\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nBDAY:1980-01-02\r\n");
    auto k = *kontakt_aus_vcard(gespeichert, "", "", "");
    k.display_name = "Hans Vireva";
    k.organization = "Neu; AG";
    k.emails = {"eins@x", "zwei@x"};
    // The contact carried just the first ADR, so dropping its address removes line A, and B must
    // survive.
    k.address.reset();
    const auto text = kontakt_als_vcard(k, gespeichert);
    ASSERT_TRUE(text) << text.error().message;
    for (const char* zeile :
         {"UID:karte-1\r\n", "N:Vireva;Hans;;;\r\n", "FN:Hans Vireva\r\n",
          "ORG:Neu\\; AG;Einkauf\r\n", "EMAIL;TYPE=WORK:eins@x\r\nEMAIL:zwei@x\r\n",
          "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n", "BDAY:1980-01-02\r\n", "ADR:;;B;;;;\r\n", "REV:"})
        EXPECT_NE(text->find(zeile), std::string::npos) << zeile << "\n" << *text;
    EXPECT_EQ(text->find("ADR:;;A"), std::string::npos);
    // Reading the result again shows that the edit is stable: the unit "Einkauf" came from the
    // stored ORG line although the contact held only "Neu; AG".
    const auto wieder = kontakt_aus_vcard(*text, "", "", "");
    ASSERT_TRUE(wieder);
    EXPECT_EQ(wieder->emails, k.emails);
    EXPECT_EQ(wieder->organization, "Neu; AG, Einkauf");
    // The name and unit as read and shown write back as they were, a new name keeps the unit.
    for (const auto& [gezeigt, zeile] :
         {std::pair<std::string, std::string>{"Neu; AG, Einkauf", "ORG:Neu\\; AG;Einkauf\r\n"},
          {"Anders, Einkauf", "ORG:Anders;Einkauf\r\n"},
          {"Anders", "ORG:Anders;Einkauf\r\n"}}) {
        auto w = *wieder;
        w.organization = gezeigt;
        const auto t = kontakt_als_vcard(w, *text);
        ASSERT_TRUE(t);
        EXPECT_NE(t->find(zeile), std::string::npos) << gezeigt << "\n" << *t;
    }

    // Clearing the organization removes the ORG line together with any unit, unlike changing its
    // name.
    auto ohne_firma = k;
    ohne_firma.organization.reset();
    EXPECT_EQ(kontakt_als_vcard(ohne_firma, karte("ORG:Alt\r\n"))->find("ORG"), std::string::npos);
}

// A vCard 4.0 card keeps every line the form does not edit byte for byte (after unfolding):
// quoted and grouped parameters, data: URIs, escapes, a lower-case property name. (Parameter
// names, which RFC 6350 compares without case, are read in upper case.)
TEST(Vcard, UnberuehrteZeilenBleibenGleich) {
    const std::string zeilen[] = {
        "PHOTO:data:image/"
        "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
        "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
        "item1.URL;TYPE=\"home,pref\":https://example.org/a;b",
        "X-SOCIALPROFILE;TYPE=twitter;X-USER=\"a:b\":https://x.example/a",
        "NOTE:Zeile eins\\nZeile zwei\\, mit Komma",
        "BDAY;VALUE=date:--0102",
        "x-eigen;PARAM=1:wert",
        "KEY;MEDIATYPE=application/pgp-keys:data:application/pgp-keys;base64,AAAA",
    };
    std::string rest;
    for (const auto& z : zeilen) rest += z + "\r\n";
    // Version 4.0 is used so that the check on VERSION further down shows that writing keeps the
    // stored version.
    const std::string gespeichert =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:1\r\nFN:Alt\r\n" + rest + "END:VCARD\r\n";
    auto k = *kontakt_aus_vcard(gespeichert, "", "", "");
    k.display_name = "Neu";
    const auto text = kontakt_als_vcard(k, gespeichert);
    ASSERT_TRUE(text) << text.error().message;
    // Undoes line folding before comparing, since the long PHOTO line may come back in pieces.
    // CRLF plus a blank are three bytes: two are skipped here and the third by the loop's own
    // step.
    std::string entfaltet;
    for (std::size_t i = 0; i < text->size(); ++i) {
        if (text->compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        entfaltet += (*text)[i];
    }
    // The CRLF on both sides makes this a match of whole lines, so a line with something added in
    // front or behind would fail.
    for (const auto& z : zeilen)
        EXPECT_NE(entfaltet.find("\r\n" + z + "\r\n"), std::string::npos) << z << "\n" << entfaltet;
    EXPECT_NE(entfaltet.find("\r\nVERSION:4.0\r\n"), std::string::npos);
    EXPECT_NE(entfaltet.find("\r\nFN:Neu\r\n"), std::string::npos);
}

TEST(Vcard, NeueKarte) {
    core::Contact k;
    const auto text = kontakt_als_vcard(k, std::nullopt);
    ASSERT_TRUE(text);
    // Without a stored card the result is version 3.0 and gets a UID, although the contact brings
    // none.
    EXPECT_TRUE(text->starts_with("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:")) << *text;
    // N and FN are written even when empty, because vCard 3.0 requires both.
    EXPECT_NE(text->find("\r\nN:;;;;\r\nFN:\r\nREV:"), std::string::npos) << *text;
    // The struct takes the postcode before the town, the card the other way round, so swapped
    // parts would show up here. A private address is written as TYPE=HOME.
    k.address = core::Anschrift{core::Anschriftsart::privat, "Weg 1", "10115", "Berlin", "", "DE"};
    EXPECT_NE(
        kontakt_als_vcard(k, std::nullopt)->find("ADR;TYPE=HOME:;;Weg 1;Berlin;;10115;DE\r\n"),
        std::string::npos);
}

// A new card's N splits the display name into family and given names.
TEST(Vcard, NeueKarteTeiltDenNamen) {
    // Without a comma the last word is the family name and the rest are given names; with a comma
    // the part before it is the family name. A single word counts as family name, outer blanks go,
    // and escaping follows the split: "A;B C" gives "C" and "A\;B".
    const std::pair<const char*, const char*> faelle[] = {
        {"Claudia Meyer-Özdemir", "N:Meyer-Özdemir;Claudia;;;"},
        {"  Anna Lena Berg ", "N:Berg;Anna Lena;;;"},
        {"Meyer-Özdemir, Claudia", "N:Meyer-Özdemir;Claudia;;;"},
        {"Cher", "N:Cher;;;;"},
        {"A;B C", "N:C;A\\;B;;;"},
    };
    for (const auto& [anzeige, n] : faelle) {
        core::Contact k;
        k.display_name = anzeige;
        const auto text = kontakt_als_vcard(k, std::nullopt);
        ASSERT_TRUE(text) << anzeige;
        EXPECT_NE(text->find(std::string("\r\n") + n + "\r\n"), std::string::npos) << *text;
    }
}

}  // namespace
}  // namespace kelvo::formats
