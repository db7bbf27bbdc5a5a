// Calendars and contacts of a standard account against a real Radicale over TLS: Radicale's
// debug log shows every request the adapter sent, and its storage what it kept.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base64url.hpp"
#include "platform/testdata/privates_netz.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/dav/caldav.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/mail/adapter.hpp"

namespace kelvo::mail {
namespace {

using core::BackendError;

// What saving a contact under a stale id must answer. The tests compare whole error texts, so a
// changed wording in the backend has to be changed here too. Events have a text of their own
// below.
const std::string kGeaendert =
    "Dieser Eintrag wurde inzwischen an anderer Stelle geändert. Bitte neu synchronisieren und die "
    "Änderung "
    "erneut prüfen.";
const std::string kTerminGeaendert =
    "Dieser Termin wurde inzwischen anderswo geändert. Bitte neu synchronisieren und die Änderung "
    "erneut prüfen.";

// Settings with mail servers only. The DAV tests start from this and fill in `caldav` or
// `carddav`, so whatever differs between them comes from those two fields.
Einstellungen ohne_dav() {
    Einstellungen e;
    // Never contacted: building the adapter opens no connection.
    e.imap = Mailserver{"127.0.0.1", 1, Sicherheit::tls, "anna"};
    e.smtp = Mailserver{"127.0.0.1", 1, Sicherheit::tls, "anna"};
    return e;
}

// Builds an adapter from the settings, with the one DAV password in both DAV fields of
// `Geheimnisse`. A failed build is recorded as a test failure and gives a null pointer; EXPECT is
// used because ASSERT needs a function returning void.
std::shared_ptr<ImapAdapter> bauen(Einstellungen e, std::string dav_kennwort = "geheim") {
    auto a = imap_adapter_neu("konto", std::move(e),
                              Geheimnisse{"i", "s", dav_kennwort, dav_kennwort}, "/nirgends");
    EXPECT_TRUE(a) << (a ? "" : a.error().text());
    return a ? *a : nullptr;
}

// Takes any result type. Success gives a placeholder instead of reaching for an error that is not
// there, so an unexpected success shows up as a plain text mismatch.
std::string fehlertext(const auto& ergebnis) {
    return ergebnis ? "(kein Fehler)" : ergebnis.error().text();
}

// How often the log holds `teil`.
std::size_t anzahl(const std::string& log, std::string_view teil) {
    std::size_t n = 0;
    // The search resumes one character after the last hit, not after its end, so overlapping hits
    // count too: "aa" is found twice in "aaa".
    for (auto p = log.find(teil); p != std::string::npos; p = log.find(teil, p + 1)) ++n;
    return n;
}

// Without DAV settings the calls that list answer empty, so a sync of such an account does not
// fail, while reading or changing a single object says that the service is not set up.
TEST(DavKonto, OhneDavNichtsGesendetUndNichtEingerichtet) {
    auto a = bauen(ohne_dav());
    EXPECT_FALSE(a->capabilities().kalender);
    EXPECT_FALSE(a->capabilities().kontakte);
    auto auszug = a->list_events(0, 1);
    ASSERT_TRUE(auszug);
    EXPECT_EQ(*auszug, core::KalenderAuszug{});
    EXPECT_TRUE(a->list_contacts()->empty());
    EXPECT_TRUE(a->list_contacts_in("x")->empty());
    EXPECT_TRUE(a->list_contact_folders()->empty());
    // The id "x" used below is no valid object id either, as one base64url character cannot hold a
    // byte. Getting this text shows that the missing setup is reported ahead of the bad id.
    const std::string kal = "Nicht unterstützt: CalDAV ist nicht eingerichtet.";
    const std::string buch = "Nicht unterstützt: CardDAV ist nicht eingerichtet.";
    EXPECT_EQ(fehlertext(a->get_event("x")), kal);
    EXPECT_EQ(fehlertext(a->save_event({})), kal);
    EXPECT_EQ(fehlertext(a->delete_event("x")), kal);
    EXPECT_EQ(fehlertext(a->save_contact({})), buch);
    EXPECT_EQ(fehlertext(a->delete_contact("x", "")), buch);
    EXPECT_EQ(fehlertext(a->move_contact("x", "", "")), buch);
}

// Building needs the DAV password but no reachable server. Only `caldav` is set, so calendar and
// contacts must be reported independently of each other.
TEST(DavKonto, BauenMitDavServern) {
    auto e = ohne_dav();
    e.caldav = dav::DavServer{"https://127.0.0.1:1/", "anna"};
    // One of the two DAV passwords is filled and the other empty, which must already fail the
    // build with CalDAV configured.
    auto ohne_kennwort =
        imap_adapter_neu("konto", e, Geheimnisse{"i", "s", "geheim", ""}, "/nirgends");
    EXPECT_EQ(ohne_kennwort.error(), BackendError::auth("Für DAV fehlt das Kennwort."));
    auto a = bauen(e);
    EXPECT_TRUE(a->capabilities().kalender);
    EXPECT_FALSE(a->capabilities().kontakte);
    EXPECT_TRUE(a->dav().caldav.has_value());
    EXPECT_FALSE(a->dav().carddav.has_value());
}

// A fresh Radicale with TLS and password for each test, holding one calendar and two address
// books, and an adapter logged in to it. The members depend on their order: the folder comes first
// because certificate and server are built from its path, and the adapter goes first on teardown,
// while the server still exists.
class RadicaleKonto : public ::testing::Test {
  protected:
    // Makes the test's own certificate the trusted one for OpenSSL. It has to be set before
    // `SetUp` builds the adapter that connects to this server.
    RadicaleKonto() { umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string()); }

    // The collections are created by direct requests, not through the adapter. The address books
    // need the extended MKCOL body, since a bare MKCOL would make a collection without the
    // addressbook type. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(r.senden("MKCALENDAR", "/anna/kal/").status, 201);
        for (const char* pfad : {"/anna/buch/", "/anna/buch2/"})
            ASSERT_EQ(
                r.senden(
                     "MKCOL", pfad,
                     R"(<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:A="urn:ietf:params:xml:ns:carddav">)"
                     R"(<set><prop><resourcetype><collection/><A:addressbook/></resourcetype></prop></set></mkcol>)")
                    .status,
                201);
        auto e = ohne_dav();
        // Only the server's root is given, so the adapter has to discover `/anna/kal/` and the
        // address books by itself.
        e.caldav = dav::DavServer{r.basis() + "/", "anna"};
        e.carddav = dav::DavServer{r.basis() + "/", "anna"};
        a = bauen(std::move(e));
        ASSERT_TRUE(a);
    }

    // The log from here on.
    [[nodiscard]] std::size_t marke() const { return r.protokoll().size(); }
    // Takes an offset from `marke()` read before the step under test, so requests of earlier steps
    // and of `SetUp` are not counted.
    [[nodiscard]] std::string seit(std::size_t m) const { return r.protokoll().substr(m); }

    // Reads what the server stored for a resource, past the adapter. The server's base is cut off
    // the absolute href, so `/anna/kal/x.ics` is read from `collection-root/anna/kal/x.ics` in its
    // storage. Binary mode keeps the CRLF line ends for byte comparisons; a file that is not there
    // gives an empty string.
    [[nodiscard]] std::string datei(const std::string& href) const {
        const auto pfad = href.substr(r.basis().size());
        std::ifstream ein(r.ablage() / ("collection-root" + pfad), std::ios::binary);
        std::stringstream s;
        s << ein.rdbuf();
        return s.str();
    }

    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    platform::test::Umgebung umgebung;
    dav::test::Radicale r{ordner.pfad(),
                          {.mit_kennwort = true,
                           .zertifikat = zertifikat.zertifikat,
                           .schluessel = zertifikat.schluessel,
                           .mitschreiben = true}};
    std::shared_ptr<ImapAdapter> a;
};

// A one-hour event without an id, which `save_event` takes as a new one. Tests that want an update
// set the id or start from an event they have read.
core::CalendarEvent termin(std::string titel, std::int64_t start) {
    core::CalendarEvent t;
    t.title = std::move(titel);
    t.starts_at = start;
    t.ends_at = start + 3'600'000;
    return t;
}

constexpr std::int64_t kMaerz = 1'709'251'200'000;  // 2024-03-01T00:00:00Z
constexpr std::int64_t kTag = 86'400'000;

// Follows one event through its life: window checks, create, list, read, rename, a conflict with
// another client and a deletion that came too late. Each step uses the id the previous one
// returned, so the order of the blocks matters.
TEST_F(RadicaleKonto, TerminAnlegenListenAendernLoeschen) {
    auto m = marke();
    // A window whose end equals its start is empty and must be refused before anything is sent.
    EXPECT_EQ(fehlertext(a->list_events(kMaerz, kMaerz)), "Ungültiges Kalenderzeitfenster.");
    EXPECT_EQ(anzahl(seit(m), "request for"), 0u);

    // The first day of 1970, as the server received it.
    m = marke();
    ASSERT_TRUE(a->list_events(0, kTag));
    auto log = seit(m);
    // Radicale logs the body re-serialised, so its length stands for the bytes sent.
    const auto report = log.find("REPORT request for '/anna/kal/' with depth '1'");
    ASSERT_NE(report, std::string::npos) << log;
    // The expected body is built by the same function the adapter's layer offers, with the window
    // 0 to 86,400,000 ms written out as the two UTC midnights.
    const auto laenge = dav::caldav_abfrage("19700101T000000Z", "19700102T000000Z").size();
    // Both searches start at the REPORT entry and must land on the same spot: the first length
    // logged after it is then the expected one. A match further down, from a later request, would
    // give a different position.
    EXPECT_EQ(log.find("'CONTENT_LENGTH': '" + std::to_string(laenge) + "'", report),
              log.find("'CONTENT_LENGTH'", report));
    EXPECT_NE(log.find("'CONTENT_TYPE': 'application/xml'", report), std::string::npos);

    m = marke();
    const auto id = a->save_event(termin("Planung", kMaerz + 10 * 3'600'000));
    ASSERT_TRUE(id) << id.error().text();
    // An event id is no opaque server value: it decodes to the resource's href, its ETag and, for
    // one occurrence of a series, a `rid`.
    const auto kennung = dav::dav_kennung_lesen(*id);
    ASSERT_TRUE(kennung);
    EXPECT_TRUE(kennung->href.starts_with(r.basis() + "/anna/kal/"));
    EXPECT_TRUE(kennung->href.ends_with(".ics"));
    // The adapter picks the resource name itself: 36 characters and the 4 of ".ics" after the
    // calendar's path.
    EXPECT_EQ(kennung->href.size(), (r.basis() + "/anna/kal/").size() + 36 + 4);
    EXPECT_FALSE(kennung->rid);
    // For a single event `rid` is written out as null, not left out. Ids are compared as text, so
    // the form of this JSON is part of the id.
    EXPECT_NE(core::base64url_dekodieren(*id)->find(R"(,"rid":null})"), std::string::npos);
    log = seit(m);
    EXPECT_EQ(anzahl(log, "PUT request for"), 1u);
    // With `If-None-Match: *` the PUT may only create. Should the name already exist, the server
    // refuses instead of overwriting a foreign event.
    EXPECT_NE(log.find("'HTTP_IF_NONE_MATCH': '*'"), std::string::npos);

    auto auszug = a->list_events(kMaerz, kMaerz + kTag);
    ASSERT_TRUE(auszug) << auszug.error().text();
    ASSERT_EQ(auszug->events.size(), 1u);
    EXPECT_TRUE(auszug->fehler.empty());
    // Saving and listing must name the event by the same id, ETag included; otherwise an event
    // just saved would look changed at the next sync.
    EXPECT_EQ(auszug->events[0].id, *id);
    EXPECT_EQ(auszug->events[0].title, "Planung");
    EXPECT_EQ(auszug->events[0].collection, r.basis() + "/anna/kal/");
    // A window that ends where the event starts does not hold it.
    EXPECT_TRUE(a->list_events(kMaerz, kMaerz + 10 * 3'600'000)->events.empty());

    auto gelesen = a->get_event(*id);
    ASSERT_TRUE(gelesen && *gelesen) << fehlertext(gelesen);
    EXPECT_EQ((*gelesen)->title, "Planung");
    // The event carries the resource's text exactly as the server stores it.
    EXPECT_EQ((*gelesen)->extensions.at("dav.raw"), datei(kennung->href));

    // The copy keeps the id and the raw text, which makes the save below an update of the same
    // resource.
    auto geaendert = **gelesen;
    geaendert.title = "Planung neu";
    const auto neue_id = a->save_event(geaendert);
    ASSERT_TRUE(neue_id) << neue_id.error().text();
    // The id contains the ETag, so each successful change yields a new id while the href stays. A
    // caller has to go on with the returned id.
    EXPECT_NE(*neue_id, *id);
    EXPECT_EQ(dav::dav_kennung_lesen(*neue_id)->href, kennung->href);
    EXPECT_NE(datei(kennung->href).find("SUMMARY:Planung neu"), std::string::npos);

    // Changed behind our back: the stale id is refused and the server keeps its bytes.
    const auto pfad = kennung->href.substr(r.basis().size());
    std::string anderswo = datei(kennung->href);
    // 11 is the length of "Planung neu". Only the title differs, and the PUT carries no
    // `If-Match`, so it goes through like that of a careless second client.
    anderswo.replace(anderswo.find("Planung neu"), 11, "Anderswo");
    ASSERT_EQ(r.senden("PUT", pfad, anderswo, {{"Content-Type", "text/calendar"}}).status, 201);
    const auto vorher = datei(kennung->href);
    // This id was current until the PUT above; its ETag now names a version that is gone.
    geaendert.id = *neue_id;
    geaendert.title = "Hier";
    EXPECT_EQ(fehlertext(a->save_event(geaendert)), kTerminGeaendert);
    EXPECT_EQ(datei(kennung->href), vorher);

    // Deleted by another client: deleting it here succeeds, and it is gone.
    const auto aktuell = dav::dav_kennung_als_text(
        dav::Kennung{kennung->href, std::string(*r.senden("GET", pfad).kopfzeile("etag")), {}});
    ASSERT_EQ(r.senden("DELETE", pfad).status, 200);
    EXPECT_TRUE(a->delete_event(aktuell));
    // Two different outcomes: the call itself succeeds, and the event inside is empty. A missing
    // resource is an answer here, not an error.
    EXPECT_EQ(*a->get_event(aktuell), std::nullopt);
}

// Input the adapter has to turn down by itself: an event with attendees, and ids that do not
// decode. The log proves that no write, or no request at all, went out.
TEST_F(RadicaleKonto, TeilnehmerUndUngueltigeKennungen) {
    auto t = termin("Runde", kMaerz);
    t.attendees.push_back(core::Address{"Bert", "bert@example.org"});
    auto m = marke();
    EXPECT_EQ(fehlertext(a->save_event(t)),
              "Nicht unterstützt: Einladungsversand über CalDAV ist noch nicht angebunden. Bitte "
              "den Termin ohne "
              "Teilnehmer speichern oder im Kalenderdienst einladen.");
    EXPECT_EQ(anzahl(seit(m), "PUT request for"), 0u);

    // A well-formed id as the base, so that the first four variants below differ from a valid one
    // in a single place.
    const std::string gut =
        dav::dav_kennung_als_text(dav::Kennung{r.basis() + "/anna/kal/x.ics", "\"e\"", {}});
    // In order: padding, the two characters standard base64 has but base64url lacks, a trailing
    // space, JSON that is not an object, an object without href, and nothing at all.
    const std::vector<std::string> schlecht{gut + "=",
                                            "+" + gut.substr(1),
                                            "/" + gut.substr(1),
                                            gut + " ",
                                            core::base64url_kodieren(R"(["href"])"),
                                            core::base64url_kodieren(R"({"etag":"x"})"),
                                            ""};
    m = marke();
    for (const auto& id : schlecht) {
        SCOPED_TRACE(id);
        const std::string text = "Ungültige Objektkennung.";
        EXPECT_EQ(fehlertext(a->get_event(id)), text);
        EXPECT_EQ(fehlertext(a->delete_event(id)), text);
        EXPECT_EQ(fehlertext(a->delete_contact(id, "")), text);
        EXPECT_EQ(fehlertext(a->move_contact(id, "", "")), text);
        auto e = termin("x", kMaerz);
        e.id = id;
        auto k = core::Contact{};
        k.id = id;
        k.display_name = "x";
        // Saving is left out for the empty id, since there it means a new object and not a broken
        // reference.
        if (!id.empty()) {
            EXPECT_EQ(fehlertext(a->save_event(e)), text);
            EXPECT_EQ(fehlertext(a->save_contact(k)), text);
        }
    }
    // Counts requests of every method, so not even discovery may run before the id is checked.
    EXPECT_EQ(anzahl(seit(m), "request for"), 0u);
}

// Radicale does not expand series: the series is expanded here, its first occurrence named by a
// RECURRENCE-ID in the master's zone, beside the single event. A series saved with a new title
// keeps its local times and its zone.
TEST_F(RadicaleKonto, SerieMitZeitzone) {
    // Weekly at 09:00 Berlin time, ten times from the first day of March. The series runs past the
    // change to summer time, so its local times cannot be replaced by one fixed UTC time.
    const std::string serie =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:serie-1\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Jour fixe\r\n"
        "DTSTART;TZID=Europe/Berlin:20240301T090000\r\nDTEND;TZID=Europe/Berlin:20240301T100000\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=10\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const auto put =
        r.senden("PUT", "/anna/kal/serie.ics", serie, {{"Content-Type", "text/calendar"}});
    ASSERT_EQ(put.status, 201);
    ASSERT_TRUE(a->save_event(termin("Einzeln", kMaerz + 12 * 3'600'000)));

    // The window covers seven days and its end is exclusive. The second occurrence falls on the
    // eighth day, so just one of the series and the single event remain.
    auto auszug = a->list_events(kMaerz, kMaerz + 7 * kTag);
    ASSERT_TRUE(auszug) << auszug.error().text();
    ASSERT_EQ(auszug->events.size(), 2u);
    EXPECT_TRUE(auszug->fehler.empty());
    const auto href = r.basis() + "/anna/kal/serie.ics";
    // The id of the whole series: current ETag and no `rid`.
    const auto id = dav::dav_kennung_als_text(dav::Kennung{
        href, std::string(*r.senden("GET", "/anna/kal/serie.ics").kopfzeile("etag")), {}});
    // Looked up by title, because the test does not rely on the order of the events.
    const auto erstes = std::ranges::find(auszug->events, "Jour fixe", &core::CalendarEvent::title);
    ASSERT_NE(erstes, auszug->events.end());
    // 09:00 in Berlin is 08:00 UTC at that time of year (offset +0100), hence 8 hours after
    // midnight.
    EXPECT_EQ(erstes->starts_at, kMaerz + 8 * 3'600'000);
    EXPECT_EQ(erstes->ends_at, kMaerz + 9 * 3'600'000);
    // Each expanded occurrence points back to its series by id, which is how a caller gets from
    // one date to the event with the rule.
    EXPECT_EQ(erstes->extensions.at("dav.serientermin"), id);
    const auto kennung = dav::dav_kennung_lesen(erstes->id);
    ASSERT_TRUE(kennung && kennung->rid);
    // The occurrence is named in the zone of the series, by its local time and `TZID`, and not by
    // the UTC time checked above.
    EXPECT_EQ(*kennung->rid,
              (formats::Property{"RECURRENCE-ID",
                                 std::vector<formats::Parameter>{{"TZID", {"Europe/Berlin"}}},
                                 "20240301T090000"}));
    // Read by the series id, this gives the event with its rule rather than one date, so the new
    // title applies to all ten.
    auto gelesen = a->get_event(id);
    ASSERT_TRUE(gelesen && *gelesen) << fehlertext(gelesen);
    auto t = **gelesen;
    t.title = "Jour fixe neu";
    ASSERT_TRUE(a->save_event(t)) << fehlertext(a->save_event(t));
    const auto text = datei(href);
    EXPECT_NE(text.find("SUMMARY:Jour fixe neu"), std::string::npos) << text;
    // Written back as 08:00 UTC, the occurrences after the change to summer time would move by an
    // hour for people in Berlin.
    EXPECT_NE(text.find("DTSTART;TZID=Europe/Berlin:20240301T090000"), std::string::npos) << text;
    EXPECT_NE(text.find("DTEND;TZID=Europe/Berlin:20240301T100000"), std::string::npos) << text;
    EXPECT_NE(text.find("RRULE:FREQ=WEEKLY;COUNT=10"), std::string::npos) << text;
}

// An occurrence with a component of its own and one from the rule alone: get finds both,
// delete excludes one from the series.
TEST_F(RadicaleKonto, SerienvorkommenLesenUndLoeschen) {
    // Daily at 17:00 UTC for five days. The second day has a component of its own that moves it to
    // 19:00 under another title.
    const std::string serie =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
        "BEGIN:VEVENT\r\nUID:serie-2\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Sport\r\n"
        "DTSTART:20240301T170000Z\r\nDTEND:20240301T180000Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEND:"
        "VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:serie-2\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Sport verlegt\r\n"
        "RECURRENCE-ID:20240302T170000Z\r\nDTSTART:20240302T190000Z\r\nDTEND:20240302T200000Z\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_EQ(
        r.senden("PUT", "/anna/kal/sport.ics", serie, {{"Content-Type", "text/calendar"}}).status,
        201);
    const auto href = r.basis() + "/anna/kal/sport.ics";
    // Read once, before any change, and used in every id below. The first successful write makes
    // all of them stale.
    const std::string etag(*r.senden("GET", "/anna/kal/sport.ics").kopfzeile("etag"));
    // Makes the id of one occurrence from its `RECURRENCE-ID` value.
    const auto vorkommen = [&](std::string wert) {
        return dav::dav_kennung_als_text(
            dav::Kennung{href, etag, formats::Property{"RECURRENCE-ID", {}, std::move(wert)}});
    };
    // Named by the time the rule gives it, 17:00, although this occurrence really starts at 19:00.
    // The original time stays its name however often it is moved.
    auto verlegt = a->get_event(vorkommen("20240302T170000Z"));
    ASSERT_TRUE(verlegt && *verlegt) << fehlertext(verlegt);
    EXPECT_EQ((*verlegt)->title, "Sport verlegt");
    // Only computed from the rule, without a component: answered all the same, as the rule
    // makes it.
    auto gerechnet = a->get_event(vorkommen("20240303T170000Z"));
    ASSERT_TRUE(gerechnet && *gerechnet) << fehlertext(gerechnet);
    EXPECT_EQ((*gerechnet)->title, "Sport");

    // Removing one date is a change to the series, not a DELETE of the resource: the file stays,
    // the rule keeps its count of 5 and the date is excluded by an `EXDATE`.
    ASSERT_TRUE(a->delete_event(vorkommen("20240302T170000Z")));
    const auto text = datei(href);
    EXPECT_NE(text.find("EXDATE"), std::string::npos) << text;
    EXPECT_NE(text.find("RRULE:FREQ=DAILY;COUNT=5"), std::string::npos) << text;
    // The id it was deleted with is stale now.
    EXPECT_EQ(fehlertext(a->delete_event(vorkommen("20240304T170000Z"))), kTerminGeaendert);
}

// A contact without id and address book, so that saving it creates a new card and leaves the
// choice of the book to the adapter.
core::Contact kontakt(std::string name) {
    core::Contact k;
    k.display_name = std::move(name);
    k.emails = {"anna@example.org"};
    return k;
}

// Takes one card through create, rename, a stale save, two moves and a late deletion. As with
// events, every change returns the id that the next step needs.
TEST_F(RadicaleKonto, KontakteAnlegenAendernVerschiebenLoeschen) {
    const auto buch = r.basis() + "/anna/buch/";
    const auto buch2 = r.basis() + "/anna/buch2/";
    auto ordner_liste = a->list_contact_folders();
    ASSERT_TRUE(ordner_liste) << ordner_liste.error().text();
    ASSERT_EQ(ordner_liste->size(), 2u);
    // A folder's id is its full address and its name the path without the outer slashes. Only one
    // of the two is marked as the standard.
    EXPECT_EQ((*ordner_liste)[0], (core::PimOrdner{buch, "konto", "anna/buch", true}));
    EXPECT_EQ((*ordner_liste)[1].id, buch2);
    EXPECT_FALSE((*ordner_liste)[1].standard);

    // A new contact without address book goes into the first one.
    const auto id = a->save_contact(kontakt("Anna Adler"));
    ASSERT_TRUE(id) << id.error().text();
    const auto href = dav::dav_kennung_lesen(*id)->href;
    EXPECT_TRUE(href.starts_with(buch) && href.ends_with(".vcf")) << href;
    auto liste = a->list_contacts();
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ((*liste)[0].id, *id);
    EXPECT_TRUE(a->list_contacts_in(buch2)->empty());

    // This copy keeps the first id even after the save below returns a new one, and the stale save
    // further down relies on that.
    auto k = (*liste)[0];
    k.display_name = "Anna Berg";
    const auto id2 = a->save_contact(k);
    ASSERT_TRUE(id2) << id2.error().text();
    EXPECT_NE(datei(href).find("FN:Anna Berg"), std::string::npos);
    // The old id is stale now: nothing is written.
    const auto vorher = datei(href);
    k.display_name = "Anna Clausen";
    EXPECT_EQ(fehlertext(a->save_contact(k)), kGeaendert);
    EXPECT_EQ(datei(href), vorher);

    // Into its own address book: the same id, and only discovery goes to the server.
    auto m = marke();
    // The source folder is left empty: the href within the id already tells where the card lies.
    EXPECT_EQ(a->move_contact(*id2, "", buch), *id2);
    auto log = seit(m);
    EXPECT_GT(anzahl(log, "PROPFIND request for"), 0u);
    for (const char* methode : {"GET request", "PUT request", "DELETE request"})
        EXPECT_EQ(anzahl(log, methode), 0u) << methode;

    // Into another: the card byte for byte as a new resource, then the source deleted under its
    // ETag.
    const auto karte = datei(href);
    m = marke();
    const auto id3 = a->move_contact(*id2, buch, buch2);
    ASSERT_TRUE(id3) << id3.error().text();
    log = seit(m);
    const auto ziel = dav::dav_kennung_lesen(*id3)->href;
    EXPECT_TRUE(ziel.starts_with(buch2)) << ziel;
    EXPECT_EQ(datei(ziel), karte);
    // Checked in the storage itself, so the source is really gone and not just missing from the
    // adapter's list.
    EXPECT_FALSE(
        std::filesystem::exists(r.ablage() / ("collection-root" + href.substr(r.basis().size()))));
    EXPECT_EQ(anzahl(log, "PUT request for"), 1u);
    EXPECT_EQ(anzahl(log, "DELETE request for"), 1u);
    const auto put = log.find("PUT request for");
    const auto del = log.find("DELETE request for");
    // Each header search starts at its own request's entry, so a header logged before it cannot
    // satisfy the check. The new card may only create, never replace one.
    EXPECT_NE(log.find("'HTTP_IF_NONE_MATCH': '*'", put), std::string::npos);
    // The source is deleted only in the version that was copied. Had another client changed it in
    // between, the server would refuse and that change would survive.
    EXPECT_NE(log.find("'HTTP_IF_MATCH': '" + dav::dav_kennung_lesen(*id2)->etag + "'", del),
              std::string::npos);
    // Copy first, delete second: if the move breaks off between the two, the card exists twice
    // instead of not at all.
    EXPECT_LT(put, del);
    EXPECT_EQ(a->list_contacts_in(buch2)->size(), 1u);

    // Deleted by another client: deleting it here succeeds.
    ASSERT_EQ(r.senden("DELETE", ziel.substr(r.basis().size())).status, 200);
    EXPECT_TRUE(a->delete_contact(*id3, buch2));
    EXPECT_TRUE(a->list_contacts_in(buch2)->empty());
}

// In a private network whose loopback also carries 100.128.0.1, which is not a loopback address:
// a plain-http DAV server there is refused when the adapter is built, and it sees no request.
TEST(DavKontoNetz, KlartextAdresseAbgelehnt) {
    // Outside the private network the test only hands over to `privat_ausfuehren` and returns; the
    // checks below run where `im_privaten_netz()` is true.
    if (!platform::test::im_privaten_netz())
        return platform::test::privat_ausfuehren({.adressen = {"100.128.0.1/32"}});
    platform::test::Testordner ordner;
    dav::test::Radicale r{ordner.pfad(),
                          {.mit_kennwort = true,
                           .zertifikat = {},
                           .schluessel = {},
                           .mitschreiben = true,
                           .host = "100.128.0.1"}};
    // Makes sure that the server really runs on plain http at that address. Otherwise the refusal
    // below could have another cause.
    ASSERT_EQ(r.basis().rfind("http://100.128.0.1:", 0), 0u);
    const std::string text =
        "DAV benötigt HTTPS ohne Kennwort in der Adresse und einen Benutzernamen.";
    // One service per round, so that neither can hide behind the other's refusal.
    for (bool kalender : {true, false}) {
        auto e = ohne_dav();
        (kalender ? e.caldav : e.carddav) = dav::DavServer{r.basis() + "/", "anna"};
        auto a = imap_adapter_neu("konto", std::move(e), Geheimnisse{"i", "s", "geheim", "geheim"},
                                  "/nirgends");
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error(), BackendError::other(text));
    }
    // The server was running all along, so an empty count means the address was judged from the
    // settings alone.
    EXPECT_EQ(anzahl(r.protokoll(), "request for"), 0u);
}

}  // namespace
}  // namespace kelvo::mail
