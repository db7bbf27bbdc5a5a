// Xandikos as a second server: another discovery layout (home sets under /user/, prefixed
// namespaces), conditional writes, a DELETE of a gone entry, and multigets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/testdata/testordner.hpp"
#include "standards/dav/caldav.hpp"
#include "standards/dav/carddav.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/testdata/xandikos.hpp"
#include "standards/dav/testdata/zonenfaelle.hpp"
#include "standards/formats/vcard.hpp"

namespace kelvo::dav {
namespace {

using core::BackendError;
using test::Xandikos;

// Both refused writes in the first test must yield exactly this error, so a change to the
// user-facing text has to be made here too.
const BackendError kGeaendert = BackendError::other(
    "Dieser Eintrag wurde inzwischen an anderer Stelle geändert. Bitte neu synchronisieren und die "
    "Änderung "
    "erneut prüfen.");

TEST(Xandikos, ErkennungSchreibenLoeschenLaden) {
    // Declared before the server and therefore destroyed after it: the process is killed and
    // reaped while its storage folder is still held.
    platform::test::Testordner ordner;
    Xandikos x(ordner.pfad());
    // The second argument is the address book server and the third the calendar server, followed
    // by their passwords in the same order. Both halves use the bare root address here, so the
    // paths below have to come from discovery.
    auto teil = dav_teil_bauen("k", DavServer{x.basis() + "/", "user"},
                               DavServer{x.basis() + "/", "user"}, "g", "g");
    ASSERT_TRUE(teil);
    const auto kalender = dav_erkennung(*teil->caldav);
    ASSERT_TRUE(kalender) << kalender.error().message;
    ASSERT_EQ(kalender->size(), 1u);
    EXPECT_EQ((*kalender)[0].url.text(), x.basis() + "/user/calendars/calendar/");
    const auto buecher = dav_erkennung(*teil->carddav);
    ASSERT_TRUE(buecher) << buecher.error().message;
    ASSERT_EQ(buecher->size(), 1u);
    const auto buch = (*buecher)[0].url.text();

    std::vector<Kennung> kennungen;
    // Passing nullptr in place of a Kennung means that no earlier version is known, so each write
    // may only create. The returned Kennung carries the href and etag that the later steps need.
    for (int i = 0; i < 3; ++i) {
        const auto n = std::to_string(i);
        const auto k = dav_eintrag_schreiben(
            *core::Url::lesen(buch + "k" + n + ".vcf"), *teil->carddav,
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x" + n + "\r\nFN:P" + n + "\r\nEND:VCARD\r\n",
            "text/vcard; charset=utf-8", nullptr);
        ASSERT_TRUE(k) << k.error().message;
        kennungen.push_back(*k);
    }
    // If-None-Match over an entry, and a stale If-Match: 412.
    const auto adresse = *core::Url::lesen(kennungen[0].href);
    EXPECT_EQ(dav_eintrag_schreiben(adresse, *teil->carddav,
                                    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x0\r\nFN:Q\r\nEND:VCARD\r\n",
                                    "text/vcard", nullptr),
              std::unexpected(kGeaendert));
    // Only the etag of the copy changes, so the address still matches and the condition alone can
    // fail. The quotes belong to the ETag syntax. kennungen[0] keeps the real etag for the DELETE
    // further down, which still fits because both refused writes left the entry as it was.
    auto alt = kennungen[0];
    alt.etag = "\"veraltet\"";
    EXPECT_EQ(dav_eintrag_schreiben(adresse, *teil->carddav,
                                    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x0\r\nFN:Q\r\nEND:VCARD\r\n",
                                    "text/vcard", &alt),
              std::unexpected(kGeaendert));

    const auto kontakte = carddav_kontakte_laden(*teil, buch);
    ASSERT_TRUE(kontakte) << kontakte.error().message;
    EXPECT_EQ(kontakte->size(), 3u);

    // Xandikos answers 404 to a DELETE of a gone entry: deleting it again succeeds.
    EXPECT_TRUE(dav_eintrag_loeschen(*teil->carddav, adresse, kennungen[0], "text/vcard"));
    EXPECT_TRUE(dav_eintrag_loeschen(*teil->carddav, adresse, kennungen[0], "text/vcard"));
}

// A vCard 4.0 card edited through the form: the photo and every other line it does not edit come
// back as the server held them, and the card stays 4.0.
TEST(Xandikos, Vcard4BleibtBeimBearbeiten) {
    platform::test::Testordner ordner;
    Xandikos x(ordner.pfad());
    auto teil = dav_teil_bauen("k", DavServer{x.basis() + "/", "user"}, std::nullopt, "g", "");
    ASSERT_TRUE(teil);
    const auto buecher = dav_erkennung(*teil->carddav);
    ASSERT_TRUE(buecher && buecher->size() == 1u);
    const auto adresse = *core::Url::lesen((*buecher)[0].url.text() + "frida.vcf");
    // A data URI with a semicolon and a comma in its value, a birthday without a year and an
    // extension property with a parameter are lines that splitting or escaping anew would damage.
    ASSERT_TRUE(dav_eintrag_schreiben(
        adresse, *teil->carddav,
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:foto-1\r\nFN:Frida\r\nN:Foto;Frida;;;\r\n"
        "PHOTO:data:image/"
        "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
        "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\r\n"
        "BDAY:--0102\r\nX-EIGEN;TYPE=x:bleibt\r\nEND:VCARD\r\n",
        "text/vcard; charset=utf-8; version=4.0", nullptr));
    // Fetches the card from the server afresh and parses it, so the comparisons work on parsed
    // lines and not on raw text. It throws because the ASSERT macros cannot be used in a function
    // that returns a value; googletest reports the exception as a failure of the test.
    const auto lesen = [&] {
        auto t = dav_ressource_holen(*teil->carddav, adresse);
        if (!t) throw std::runtime_error(t.error().message);
        auto p = formats::vcard_lesen(t->text);
        if (!p) throw std::runtime_error(p.error().message);
        return std::move(*p);
    };
    const auto vorher = lesen();
    auto kontakte = carddav_kontakte_laden(*teil, "");
    ASSERT_TRUE(kontakte && kontakte->size() == 1u);
    auto k = (*kontakte)[0];
    k.display_name = "Frida Neu";
    ASSERT_TRUE(carddav_kontakt_speichern(*teil->carddav, k));
    const auto nachher = lesen();
    // Each earlier line is looked up by full equality of name, parameters and value, wherever it
    // now stands, so a reordered card passes. VERSION is among the compared lines, which shows
    // that the card stays 4.0. FN is skipped because it was edited, REV because saving may renew
    // it.
    for (const auto& p : vorher) {
        if (p.name == "FN" || p.name == "REV") continue;
        EXPECT_NE(std::find(nachher.begin(), nachher.end(), p), nachher.end()) << p.name;
    }
    // std::nullopt is not equal to an empty parameter list, so FN has to come back without
    // parameters altogether.
    EXPECT_NE(std::find(nachher.begin(), nachher.end(),
                        formats::Property{"FN", std::nullopt, "Frida Neu"}),
              nachher.end());
}

// Cards as older programs and phones write them, which Xandikos keeps byte for byte: bare
// parameters read as types, ORG's unit is shown, a card of version 2.1 comes marked by its file
// name and hides none of the others, and a later change of the book arrives.
TEST(Xandikos, EineUnlesbareKarteVerbirgtKeineAndere) {
    platform::test::Testordner ordner;
    Xandikos x(ordner.pfad());
    auto teil = dav_teil_bauen("k", DavServer{x.basis() + "/", "user"}, std::nullopt, "g", "");
    ASSERT_TRUE(teil);
    const auto buecher = dav_erkennung(*teil->carddav);
    ASSERT_TRUE(buecher && buecher->size() == 1u);
    const auto buch = (*buecher)[0].url.text();
    // An ASSERT inside this lambda leaves only the lambda: the failure is recorded, but the test
    // goes on with the next card.
    const auto ablegen = [&](const std::string& name, const std::string& karte) {
        auto k = dav_eintrag_schreiben(*core::Url::lesen(buch + name), *teil->carddav, karte,
                                       "text/vcard; charset=utf-8", nullptr);
        ASSERT_TRUE(k) << name << ": " << k.error().message;
    };
    ablegen("a-gut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:gut\r\nFN:Gut\r\nEND:VCARD\r\n");
    ablegen("b-alt.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:alt\r\nFN:Anna Alt\r\nORG:Beispiel "
            "GmbH;Vertrieb\r\nTEL;HOME:+49 30 555\r\nEMAIL;INTERNET;PREF:anna@example.org\r\n"
            "END:VCARD\r\n");
    ablegen("c-android.vcf",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Droid;Dan;;;\r\nFN:Dan Droid\r\nTEL;CELL:+49 "
            "170 1\r\nEND:VCARD\r\n");
    // With a readable card before and after the 2.1 one by name, a load that stopped at the bad
    // card would come up short.
    ablegen("d-gut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:gut2\r\nFN:Gut2\r\nEND:VCARD\r\n");

    auto kontakte = carddav_kontakte_laden(*teil, buch);
    ASSERT_TRUE(kontakte) << kontakte.error().message;
    std::map<std::string, core::Contact> nach_name;
    // emplace keeps the first entry of a name, so two contacts with the same name would leave
    // fewer than four keys. The key is copied before the contact is moved, because a pair builds
    // its first member first.
    for (auto& k : *kontakte) nach_name.emplace(k.display_name, std::move(k));
    ASSERT_EQ(nach_name.size(), 4u);
    const auto& alt = nach_name.at("Anna Alt");
    EXPECT_EQ(alt.phones, (std::vector<std::string>{"+49 30 555"}));
    EXPECT_EQ(alt.emails, (std::vector<std::string>{"anna@example.org"}));
    EXPECT_EQ(alt.organization, "Beispiel GmbH, Vertrieb");
    // The unreadable card does carry FN:Dan Droid, but its contact is named after the resource,
    // and the reason sits in an extension.
    const auto& android = nach_name.at("c-android.vcf");
    EXPECT_EQ(android.extensions.at(std::string(core::kKarteUnlesbarErweiterung)),
              "Das Adressbuch muss vCard 3.0 oder 4.0 liefern.");
    EXPECT_FALSE(
        nach_name.at("Gut").extensions.contains(std::string(core::kKarteUnlesbarErweiterung)));

    // The types stay on the card: its parameters read as TYPE values.
    auto karte = formats::vcard_lesen(alt.extensions.at("dav.raw"));
    ASSERT_TRUE(karte) << karte.error().message;
    const auto tel =
        std::find_if(karte->begin(), karte->end(), [](const auto& p) { return p.name == "TEL"; });
    ASSERT_NE(tel, karte->end());
    EXPECT_EQ(tel->params, (std::vector<formats::Parameter>{{"TYPE", {"HOME"}}}));

    // Saving the contact keeps name and unit apart; a later change of the book arrives.
    auto neu = alt;
    neu.phones = {"+49 30 556"};
    ASSERT_TRUE(carddav_kontakt_speichern(*teil->carddav, neu));
    ablegen("e-spaeter.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:spaeter\r\nFN:Spaeter\r\nEND:VCARD\r\n");
    kontakte = carddav_kontakte_laden(*teil, buch);
    ASSERT_TRUE(kontakte) << kontakte.error().message;
    EXPECT_EQ(kontakte->size(), 5u);
    for (const auto& k : *kontakte) {
        if (k.display_name != "Anna Alt") continue;
        EXPECT_EQ(k.phones, (std::vector<std::string>{"+49 30 556"}));
        EXPECT_EQ(k.organization, "Beispiel GmbH, Vertrieb");
        // The line feeds on both sides pin the whole line, and they match only if dav.raw
        // separates its lines with a bare LF. The semicolon must survive although organization
        // shows the two parts joined by a comma.
        EXPECT_NE(k.extensions.at("dav.raw").find("\nORG:Beispiel GmbH;Vertrieb\n"),
                  std::string::npos)
            << k.extensions.at("dav.raw");
    }
}

// Zones as Xandikos stores them: a TZID escaped as TEXT, libical's prefix without VTIMEZONE; a
// resource with events of two UIDs shows the first and is named once.
TEST(Xandikos, ZonenWieDerServerSieAblegt) {
    platform::test::Testordner ordner;
    Xandikos x(ordner.pfad());
    auto teil = dav_teil_bauen("k", std::nullopt, DavServer{x.basis() + "/", "user"}, "", "g");
    ASSERT_TRUE(teil);
    const auto kalender = dav_erkennung(*teil->caldav);
    ASSERT_TRUE(kalender && kalender->size() == 1u);
    const auto faelle = test::zonenfaelle();
    for (const auto& f : faelle) {
        auto k =
            dav_eintrag_schreiben(*core::Url::lesen((*kalender)[0].url.text() + f.datei),
                                  *teil->caldav, f.text, "text/calendar; charset=utf-8", nullptr);
        ASSERT_TRUE(k) << f.datei << ": " << k.error().message;
    }
    const auto auszug =
        caldav_termine_laden(*teil->caldav, "k", test::kJanuar2024, test::kFebruar2024);
    ASSERT_TRUE(auszug) << auszug.error().message;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.datei);
        // maskiert.ics starts at 10:00 in a zone that is at +0100 in January, which is 09:00 UTC
        // or 1'705'309'200'000. libical.ics has the same wall-clock time in New York, five hours
        // behind UTC, which gives 1'705'330'800'000.
        EXPECT_EQ(test::termine_der_datei(auszug->events, f.datei), f.termine);
        const auto genannt = std::count_if(
            auszug->fehler.begin(), auszug->fehler.end(),
            [&](const std::string& z) { return z.find(f.datei) != std::string::npos; });
        // zwei.ics holds two events but must be named in exactly one message, the other resources
        // in none.
        EXPECT_EQ(genannt, f.genannt ? 1 : 0) << ::testing::PrintToString(auszug->fehler);
    }
}

}  // namespace
}  // namespace kelvo::dav
