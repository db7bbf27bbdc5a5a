// Against a real Radicale: discovery, conditional writes, deletions, contact loading and the
// clock-change behaviour of a series, with Radicale's own time-range filter as the judge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/dav/caldav.hpp"
#include "standards/dav/carddav.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/dav/pruefen.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/dav/testdata/zonenfaelle.hpp"
#include "standards/formats/ical_schreiben.hpp"
#include "standards/formats/vcard.hpp"

namespace kelvo::dav {
namespace {

using core::BackendError;

// Two layers are opened, the result and the access inside it, both unchecked, so the url must be a
// valid one. User and password are fixed, as the fixture's server takes any login.
DavZugang zugang(const std::string& url, DavArt art) {
    auto z = dav_zugang_bauen(DavServer{url, "anna"}, "geheim", art);
    return std::move(**z);
}

// Read in binary, so that two readings can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string lesen(const std::filesystem::path& p) {
    std::ifstream ein(p, std::ios::binary);
    std::stringstream s;
    s << ein.rdbuf();
    return s.str();
}

// Gives each test its own Radicale with an empty storage folder, a calendar without a name and an
// address book called "Privat", both owned by anna. Tests can therefore add, change and delete
// entries without affecting each other.
class RadicaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a collection that could
        // not be made shows up here and not as a puzzling discovery result.
        ASSERT_EQ(r.senden("MKCALENDAR", "/anna/kal/").status, 201);
        ASSERT_EQ(
            r.senden(
                 "MKCOL", "/anna/buch/",
                 R"(<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:A="urn:ietf:params:xml:ns:carddav"><set><prop>)"
                 R"(<resourcetype><collection/><A:addressbook/></resourcetype><displayname>Privat</displayname>)"
                 R"(</prop></set></mkcol>)")
                .status,
            201);
    }
    // Declared before the server because r is built from its path; members are destroyed in
    // reverse order, so the server stops while its folder still exists.
    platform::test::Testordner ordner;
    test::Radicale r{ordner.pfad()};
};

TEST_F(RadicaleTest, ErkennungVonDerWurzel) {
    // The search begins at the server's root, not at a collection. Both collections lie under
    // /anna/, yet each mode must return just the one of its kind.
    const auto kal = dav_erkennung(zugang(r.basis() + "/", DavArt::kalender));
    ASSERT_TRUE(kal) << kal.error().message;
    ASSERT_EQ(kal->size(), 1u);
    EXPECT_EQ((*kal)[0].url.text(), r.basis() + "/anna/kal/");
    // Radicale names a calendar without a name after its path.
    EXPECT_EQ((*kal)[0].name, "anna/kal");
    const auto buch = dav_erkennung(zugang(r.basis() + "/", DavArt::adressbuch));
    ASSERT_TRUE(buch) << buch.error().message;
    ASSERT_EQ(buch->size(), 1u);
    EXPECT_EQ((*buch)[0].url.text(), r.basis() + "/anna/buch/");
    EXPECT_EQ((*buch)[0].name, "Privat");
    // The collection itself as address, without its "/".
    const auto direkt = dav_erkennung(zugang(r.basis() + "/anna/kal", DavArt::kalender));
    ASSERT_TRUE(direkt);
    // The result carries the closing slash that the given address lacked.
    EXPECT_EQ((*direkt)[0].url.text(), r.basis() + "/anna/kal/");

    auto teil = dav_teil_bauen("k", DavServer{r.basis() + "/", "anna"},
                               DavServer{r.basis() + "/", "anna"}, "geheim", "geheim");
    ASSERT_TRUE(teil);
    EXPECT_TRUE(dav_zugang_pruefen(*teil));
    // An address that holds no address book fails the check with the service's name.
    auto leer = dav_teil_bauen("k", DavServer{r.basis() + "/", "bert"},
                               DavServer{r.basis() + "/", "anna"}, "geheim", "geheim");
    // The server accepts bert, but he owns no collections. Anna's CalDAV access would pass, so the
    // error also shows that CardDAV is checked first and ends the check.
    EXPECT_EQ(dav_zugang_pruefen(*leer), std::unexpected(BackendError::other(
                                             "CardDAV: kein Adressbuch oder Kalender gefunden. "
                                             "Bitte Dienst- oder Sammlungsadresse prüfen.")));
}

TEST_F(RadicaleTest, BedingtesSchreibenUndLoeschen) {
    const auto z = zugang(r.basis() + "/", DavArt::kalender);
    core::CalendarEvent t;
    t.title = "Planung";
    // Times are milliseconds since 1970 in UTC: this is 2024-05-01 08:00, and the end lies
    // 3,600,000 ms or one hour later.
    t.starts_at = 1'714'550'400'000;
    t.ends_at = 1'714'554'000'000;
    const auto text = formats::termin_als_ical(t, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(text);
    const auto adresse = *core::Url::lesen(r.basis() + "/anna/kal/planung.ics");
    // The last argument decides the condition of the write: nullptr demands that nothing exists at
    // the address yet, while a known id demands that the stored version is still that one.
    const auto neu =
        dav_eintrag_schreiben(adresse, z, *text, "text/calendar; charset=utf-8", nullptr);
    ASSERT_TRUE(neu) << neu.error().message;
    // Later writes are tied to this ETag, which works only with a strong one.
    EXPECT_TRUE(ist_starke_etag(neu->etag));
    EXPECT_EQ(neu->href, adresse.text());
    // A second new entry at the same address is refused (If-None-Match: *).
    EXPECT_EQ(dav_eintrag_schreiben(adresse, z, *text, "text/calendar; charset=utf-8", nullptr)
                  .error()
                  .kind,
              BackendError::Kind::Other);

    // Changed elsewhere: the stale id is refused and the stored file stays as it is.
    const auto datei = r.ablage() / "collection-root/anna/kal/planung.ics";
    // This write and the next both pass the id from the first one. It is still current here, so
    // the write succeeds and returns dort; from then on neu is stale.
    t.title = "Anderswo";
    const auto dort =
        dav_eintrag_schreiben(adresse, z, *formats::termin_als_ical(t, *text, std::nullopt, false),
                              "text/calendar; charset=utf-8", &*neu);
    ASSERT_TRUE(dort);
    // Read after "Anderswo" is stored and before "Hier" is tried, so equality afterwards proves
    // that the refused write left no trace.
    const auto vorher = lesen(datei);
    t.title = "Hier";
    EXPECT_EQ(
        dav_eintrag_schreiben(adresse, z, *formats::termin_als_ical(t, *text, std::nullopt, false),
                              "text/calendar; charset=utf-8", &*neu),
        std::unexpected(BackendError::other("Dieser Eintrag wurde inzwischen an anderer Stelle "
                                            "geändert. Bitte neu synchronisieren und "
                                            "die Änderung erneut prüfen.")));
    EXPECT_EQ(lesen(datei), vorher);

    // Deleted behind our back: deleting it here succeeds.
    const auto geprueft =
        dav_eintrag_adresse_pruefen(z, dav_kennung_lesen(dav_kennung_als_text(*dort))->href);
    // The id went through its text form and back before its address was checked against the
    // access, the way an id kept as text has to go before a deletion.
    ASSERT_TRUE(geprueft) << geprueft.error().message;
    ASSERT_EQ(r.senden("DELETE", "/anna/kal/planung.ics").status, 200);
    // The id dort was current until the raw DELETE, so the one obstacle left is the missing file,
    // and that counts as already deleted.
    EXPECT_TRUE(dav_eintrag_loeschen(z, *geprueft, *dort, "text/calendar"));
}

// 85 cards: one listing and multigets of 40, 40 and 5; photo and birthday pass through.
TEST_F(RadicaleTest, KontakteLaden) {
    for (int i = 0; i < 85; ++i) {
        const auto n = std::to_string(i);
        const std::string karte = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:k" + n + "\r\nN:Name" + n +
                                  ";;;;\r\nFN:Person " + n + "\r\nEMAIL:p" + n +
                                  "@example.org\r\nBDAY:1980-01-02\r\nPHOTO;ENCODING=b;TYPE=PNG:"
                                  "iVBORw0KGgo=\r\nEND:VCARD\r\n";
        ASSERT_EQ(
            r.senden("PUT", "/anna/buch/k" + n + ".vcf", karte, {{"Content-Type", "text/vcard"}})
                .status,
            201);
    }
    // CalDAV stays unconfigured; its password is then left empty.
    auto teil =
        dav_teil_bauen("konto", DavServer{r.basis() + "/", "anna"}, std::nullopt, "geheim", "");
    ASSERT_TRUE(teil);
    const auto kontakte = carddav_kontakte_laden(*teil, "");
    ASSERT_TRUE(kontakte) << kontakte.error().message;
    // The full count shows that no multiget was lost, including the short last one.
    ASSERT_EQ(kontakte->size(), 85u);
    const auto& k = kontakte->front();
    EXPECT_EQ(k.collection, r.basis() + "/anna/buch/");
    EXPECT_EQ(k.account, "konto");
    // A contact's id is the text form of address and ETag together, so it is enough for a later
    // conditional write.
    const auto kennung = dav_kennung_lesen(k.id);
    ASSERT_TRUE(kennung);
    // The number is left open, as the test does not rely on which card comes first.
    EXPECT_TRUE(kennung->href.starts_with(r.basis() + "/anna/buch/k"));
    EXPECT_TRUE(ist_starke_etag(kennung->etag));

    // The card's original text travels with the contact. Writing on top of it keeps properties
    // such as photo and birthday, which are searched here as complete lines with their CRLF.
    const auto& roh = k.extensions.at("dav.raw");
    auto zurueck = formats::kontakt_als_vcard(k, roh);
    ASSERT_TRUE(zurueck);
    for (const char* zeile : {"BDAY:1980-01-02\r\n", "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n"})
        EXPECT_NE(zurueck->find(zeile), std::string::npos) << *zurueck;
    // The ETag from the load is the condition, so this succeeds only if the card has not changed
    // since.
    const auto geschrieben =
        dav_eintrag_schreiben(*core::Url::lesen(kennung->href), *teil->carddav, *zurueck,
                              "text/vcard; charset=utf-8", &*kennung);
    ASSERT_TRUE(geschrieben) << geschrieben.error().message;
    // Fetched anew, so the check covers what the server stored and not just what was sent. The
    // line ends are left out of the search this time, since Radicale rewrites what it stores.
    const auto wieder = dav_ressource_holen(*teil->carddav, *core::Url::lesen(kennung->href));
    ASSERT_TRUE(wieder);
    EXPECT_NE(wieder->text.find("BDAY:1980-01-02"), std::string::npos);
    EXPECT_NE(wieder->text.find("PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo="), std::string::npos);
}
// The events' listing names every calendar it read, as the server names it, in address order.
TEST_F(RadicaleTest, TerminlisteNenntDieKalender) {
    // The fixture's calendar has no name and this one has, so both ways of naming appear in the
    // result.
    ASSERT_EQ(
        r.senden(
             "MKCALENDAR", "/anna/zwei/",
             R"(<?xml version="1.0"?><C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">)"
             R"(<D:set><D:prop><D:displayname>Büro Anna</D:displayname></D:prop></D:set></C:mkcalendar>)")
            .status,
        201);
    // The window is the first day of 1970, where no event lies: a calendar is named because it was
    // read, not because it contributed events.
    const auto auszug =
        caldav_termine_laden(zugang(r.basis() + "/", DavArt::kalender), "k", 0, 86'400'000);
    ASSERT_TRUE(auszug) << auszug.error().message;
    // This is the order of the addresses, /anna/kal/ before /anna/zwei/. Sorted by name in byte
    // order, "Büro Anna" would come first.
    EXPECT_EQ(auszug->kalender, (std::vector<std::string>{"anna/kal", "Büro Anna"}));
}

// A weekly series written in Europe/Berlin stays at 09:00 local after the change to summer
// time: Radicale's time-range filter finds it at 07:30 UTC in July, not at 08:30 UTC.
TEST_F(RadicaleTest, SerieUeberDieZeitumstellung) {
    ::setenv("TZ", "Europe/Berlin", 1);
    // The zone has to be set before the text is written, as the event itself holds no zone, only
    // milliseconds.
    core::CalendarEvent t;
    t.title = "Jour fixe";
    t.starts_at = 1'799'049'600'000;  // Monday 2027-01-04 09:00 in Berlin
    t.ends_at = t.starts_at + 3'600'000;
    t.recurrence = "FREQ=WEEKLY;BYDAY=MO";
    const auto text = formats::termin_als_ical(t, std::nullopt, std::nullopt, false);
    ::unsetenv("TZ");
    // Checked only after TZ is removed again, so a failure here cannot leave the zone set for
    // later tests.
    ASSERT_TRUE(text);
    // The start must be local time with a zone. Written as 08:00 UTC, the series would move to
    // 10:00 in Berlin once summer time begins.
    EXPECT_NE(text->find("DTSTART;TZID=Europe/Berlin:20270104T090000\r\n"), std::string::npos)
        << *text;
    const auto z = zugang(r.basis() + "/", DavArt::kalender);
    ASSERT_TRUE(dav_eintrag_schreiben(*core::Url::lesen(r.basis() + "/anna/kal/serie.ics"), z,
                                      *text, "text/calendar; charset=utf-8", nullptr));
    // Asks the server for events that touch the given span and reports whether the series' file is
    // named in the answer. The server expands the recurrence itself, independently of the code
    // that wrote it.
    const auto suche = [&](const std::string& von, const std::string& bis) {
        const auto a = r.senden(
            "REPORT", "/anna/kal/",
            R"(<?xml version="1.0"?><C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">)"
            R"(<D:prop><D:getetag/></D:prop><C:filter><C:comp-filter name="VCALENDAR"><C:comp-filter name="VEVENT">)"
            R"(<C:time-range start=")" +
                von + R"(" end=")" + bis +
                R"("/></C:comp-filter></C:comp-filter></C:filter></C:calendar-query>)",
            {{"Depth", "1"}, {"Content-Type", "application/xml"}});
        return a.body.find("serie.ics") != std::string::npos;
    };
    // 2027-07-05 is a Monday, 26 weeks after the start. At 09:00 summer time the hour runs from
    // 07:00 to 08:00 UTC, so 07:30 lies inside and 08:30 outside; with a fixed UTC start both
    // answers would be reversed.
    EXPECT_TRUE(suche("20270705T073000Z", "20270705T073100Z"));
    EXPECT_FALSE(suche("20270705T083000Z", "20270705T083100Z"));
}

// The same zones on Radicale, which rewrites what it stores: each event at its time; a
// resource of two UIDs Radicale refuses itself.
TEST_F(RadicaleTest, ZonenWieAndereProgrammeSieSchreiben) {
    const auto z = zugang(r.basis() + "/", DavArt::kalender);
    // Collects the cases that were really stored, since only those can be expected back from the
    // load.
    std::vector<test::Zonenfall> faelle;
    for (auto& f : test::zonenfaelle()) {
        auto k = dav_eintrag_schreiben(*core::Url::lesen(r.basis() + "/anna/kal/" + f.datei), z,
                                       f.text, "text/calendar; charset=utf-8", nullptr);
        if (f.genannt) {  // Radicale refuses a resource of two UIDs itself
            EXPECT_FALSE(k) << f.datei;
            continue;
        }
        ASSERT_TRUE(k) << f.datei << ": " << k.error().message;
        // Moved last, because the messages above still use the case's file name.
        faelle.push_back(std::move(f));
    }
    const auto auszug = caldav_termine_laden(z, "k", test::kJanuar2024, test::kFebruar2024);
    ASSERT_TRUE(auszug) << auszug.error().message;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.datei);
        // The load returns the events of all files in one list, so they are picked out by file
        // before comparing.
        EXPECT_EQ(test::termine_der_datei(auszug->events, f.datei), f.termine);
    }
    // A load can succeed and still report entries in fehler, so success alone would not show that
    // each resource was understood.
    EXPECT_TRUE(auszug->fehler.empty()) << ::testing::PrintToString(auszug->fehler);
}

// Does without the fixture, whose server takes any login. No collection is needed either: the
// refusal must come before discovery finds anything, and it must be an auth error, not an empty
// list.
TEST(RadicaleAnmeldung, FalschesKennwort) {
    platform::test::Testordner ordner;
    test::Radicale r{ordner.pfad(), {.mit_kennwort = true, .zertifikat = {}, .schluessel = {}}};
    auto z = dav_zugang_bauen(DavServer{r.basis() + "/", "anna"}, "falsch", DavArt::kalender);
    EXPECT_EQ(dav_erkennung(**z),
              std::unexpected(BackendError::auth("DAV-Anmeldung oder Zugriff abgelehnt.")));
}

// Over TLS the system's trust rule holds: the test certificate (trusted through SSL_CERT_FILE)
// names 127.0.0.1 only, so the same server under "localhost" is refused.
TEST(RadicaleTls, ZertifikatUndName) {
    // The order matters: the certificate is written into the folder, and the server is started
    // with the certificate's files.
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat z(ordner.pfad());
    test::Radicale r{
        ordner.pfad(),
        {.mit_kennwort = false, .zertifikat = z.zertifikat, .schluessel = z.schluessel}};
    platform::test::Umgebung umgebung;
    // Set before the first request, since the raw requests and the discovery below both go over
    // https and need the certificate to be trusted.
    umgebung.setzen("SSL_CERT_FILE", z.zertifikat.string());
    ASSERT_EQ(r.senden("MKCALENDAR", "/anna/kal/").status, 201);
    auto gut = dav_zugang_bauen(DavServer{r.basis() + "/", "anna"}, "geheim", DavArt::kalender);
    const auto liste = dav_erkennung(**gut);
    ASSERT_TRUE(liste) << liste.error().message;
    EXPECT_EQ(liste->size(), 1u);
    std::string falsch = r.basis();
    falsch.replace(falsch.find("127.0.0.1"), 9, "localhost");
    auto anders = dav_zugang_bauen(DavServer{falsch + "/", "anna"}, "geheim", DavArt::kalender);
    // A certificate for another name is reported as a failed connection, not as a refused login.
    EXPECT_EQ(dav_erkennung(**anders),
              std::unexpected(BackendError::network("DAV-Verbindung fehlgeschlagen.")));
}

}  // namespace
}  // namespace kelvo::dav
