// Recurring events against the three CalDAV servers here, Radicale, Xandikos and Cyrus, each
// started on loopback: the occurrences listed equal those python3-icalendar with
// python3-recurring-ical-events compute from the stored resource, and editing one occurrence
// adds exactly one override whose RECURRENCE-ID has the master's form. The test sits beside the
// Cyrus helper, the highest of the three.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

#include "core/zeit/zeit.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/dav/caldav.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/dav/testdata/xandikos.hpp"
#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/werte.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/jmap/testdata/serien_orakel.hpp"

namespace kelvo::jmap {
namespace {

using test::Vorkommen;

// Dereferences the parse result without a check, so it is only for the well-formed compact times
// written in this test, such as 20261207T080000.
std::int64_t utc(std::string_view text) { return *core::kompakte_zeit_lesen(text); }

// Both clock changes are given as yearly rules: the last Sunday of March to +0200, the last Sunday
// of October back to +0100. That is why 09:00 in Berlin is 08:00 UTC on 20261207 but 07:00 UTC on
// 20270329, the day after the change.
const std::string kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/"
    "Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "TZNAME:CEST\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:"
    "DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:"
    "19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// Builds a complete calendar object around the given VEVENT blocks. Master and overrides get the
// same UID, which is what makes them one series.
std::string kalender(std::string_view uid, std::string_view events) {
    std::string aus = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Serien//DE\r\n" + kBerlin;
    // The 14 below is the length of "BEGIN:VEVENT" with its line break. Inserting behind the
    // marker and searching on from there means no block is handled twice.
    std::string rest(events);
    // Every VEVENT gets the UID and a DTSTAMP.
    for (std::size_t p = 0; (p = rest.find("BEGIN:VEVENT\r\n", p)) != std::string::npos; p += 14)
        rest.insert(p + 14, "UID:" + std::string(uid) + "\r\nDTSTAMP:20261101T000000Z\r\n");
    return aus + rest + "END:VCALENDAR\r\n";
}

// Writes a parsed property back as one line, for example
// RECURRENCE-ID;TZID=Europe/Berlin:20261207T090000. Parameters keep their parsed order and nothing
// is quoted or folded, so the expected lines in the cases must be spelled the same way. A missing
// value becomes empty text.
std::string zeile(const formats::Property& p) {
    std::string s = p.name;
    for (const auto& [n, werte] : p.params.value_or(std::vector<formats::Parameter>{})) {
        s += ";" + n + "=";
        for (std::size_t i = 0; i < werte.size(); ++i) s += (i ? "," : "") + werte[i];
    }
    return s + ":" + p.value.value_or("");
}

using test::ausfuehren;
using test::orakel;

// What serien_pruefen needs to reach one server by two routes: the client under test through
// `zugang`, and curl with its own options.
struct Server {
    std::string name;
    dav::DavZugang zugang;
    std::string curl;  // sign-in and trust for reading behind the client's back
};

// The same occurrences twice: as tuples to compare with the oracle, and as full events to edit and
// save again. Only the tuples are sorted, so an index into one list does not fit the other.
struct Gelistet {
    std::vector<Vorkommen> vorkommen;
    std::vector<core::CalendarEvent> termine;
};

// Lists the window through the client and keeps the occurrences of one resource. It returns a
// value, so it cannot use ASSERT macros and throws when the listing fails.
Gelistet listen(const Server& s, const std::string& href, std::int64_t von, std::int64_t bis) {
    const auto auszug = dav::caldav_termine_laden(s.zugang, "k", von, bis);
    if (!auszug) throw std::runtime_error(auszug.error().text());
    EXPECT_EQ(auszug->fehler, std::vector<std::string>{});
    Gelistet g;
    for (const auto& t : auszug->events) {
        const auto k = dav::dav_kennung_lesen(t.id);
        // The resources of earlier cases stay in the same calendar and may fall into the window
        // too; without this filter they would be counted for the current case.
        if (!k || k->href != href) continue;
        g.vorkommen.emplace_back(t.starts_at, t.ends_at, t.title);
        g.termine.push_back(t);
    }
    // The tuples are compared as whole lists, so the order in which the server delivers events
    // must not matter.
    std::sort(g.vorkommen.begin(), g.vorkommen.end());
    return g;
}

// The lines of that property in every VEVENT, sorted.
std::vector<std::string> zeilen(const std::string& text, std::string_view name = "RECURRENCE-ID") {
    std::vector<std::string> aus;
    const auto baum = formats::ical_kalender_lesen(text);
    // Throws rather than returning an empty list, which would look like a resource without any
    // such line.
    if (!baum) throw std::runtime_error(baum.error().text());
    for (const auto& e : baum->events)
        for (const auto& p : e.properties)
            if (p.name == name) aus.push_back(zeile(p));
    std::sort(aus.begin(), aus.end());
    return aus;
}

// The master is the VEVENT without a RECURRENCE-ID; with overrides alone the result is empty. The
// text must parse and the master must have a SUMMARY, as in all the cases below.
std::string master_titel(const std::string& text) {
    const auto baum = formats::ical_kalender_lesen(text);
    for (const auto& e : baum->events)
        if (!formats::eigenschaft_genau(e.properties, "RECURRENCE-ID"))
            return formats::eigenschaft_genau(e.properties, "SUMMARY")->value.value_or("");
    return {};
}

// The same moment in two notations: 20261207T080000 in UTC finds the listed occurrence, while the
// line with 090000 in Berlin time is what the stored resource must contain. For a whole-day event
// the start is midnight UTC of that date.
struct Bearbeitung {
    std::string beginn;  // UTC start of the occurrence to change
    std::string rid;     // the override's RECURRENCE-ID line that must appear
};

struct Fall {
    // Its first word becomes the file name of the resource, so the first words must differ between
    // cases.
    std::string name;
    std::string ics;
    std::string von, bis;  // the window, UTC
    // Occurrences inside the window, with exceptions already taken off. The weekly case has
    // COUNT=10 and one EXDATE, which leaves 9; its moved occurrence still counts.
    std::size_t anzahl;
    std::vector<Bearbeitung> bearbeiten;
    Bearbeitung loeschen;  // `rid`: the master's new EXDATE line
};

// The cases differ in how the start is written (zone, date only, UTC) and in the rule. The edits
// aim at the delicate spots: the very first occurrence, the first one after a clock change, and
// the one that comes from RDATE instead of the rule. In the spring case, weekly from 1 March to 12
// April 2027 gives 7. The list is built once and handed out by reference to the three tests.
const std::vector<Fall>& faelle() {
    static const std::vector<Fall> f = {
        {"woechentlich",
         kalender(
             "woche",
             "BEGIN:VEVENT\r\nSUMMARY:Jour fixe\r\nDTSTART;TZID=Europe/Berlin:20261207T090000\r\n"
             "DTEND;TZID=Europe/Berlin:20261207T100000\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\n"
             "EXDATE;TZID=Europe/Berlin:20261221T090000\r\nEND:VEVENT\r\n"
             "BEGIN:VEVENT\r\nSUMMARY:Jour "
             "fixe\r\nRECURRENCE-ID;TZID=Europe/Berlin:20261228T090000\r\n"
             "DTSTART;TZID=Europe/Berlin:20261229T090000\r\nDTEND;TZID=Europe/"
             "Berlin:20261229T100000\r\n"
             "END:VEVENT\r\n"),
         "20261201T000000",
         "20270215T000000",
         9,
         {{"20261207T080000", "RECURRENCE-ID;TZID=Europe/Berlin:20261207T090000"},
          {"20261214T080000", "RECURRENCE-ID;TZID=Europe/Berlin:20261214T090000"}},
         {"20270118T080000", "EXDATE;TZID=Europe/Berlin:20270118T090000"}},
        // UNTIL is after the last start in any reading: the oracle compares a UTC UNTIL with the
        // offset of DTSTART, an hour off once summer time has begun.
        {"Sommerzeit mit UNTIL",
         kalender(
             "fruehjahr",
             "BEGIN:VEVENT\r\nSUMMARY:Fruehjahr\r\nDTSTART;TZID=Europe/Berlin:20270301T090000\r\n"
             "DTEND;TZID=Europe/"
             "Berlin:20270301T100000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270412T120000Z\r\n"
             "END:VEVENT\r\n"),
         "20270301T000000",
         "20270501T000000",
         7,
         {{"20270329T070000", "RECURRENCE-ID;TZID=Europe/Berlin:20270329T090000"}},
         {"20270405T070000", "EXDATE;TZID=Europe/Berlin:20270405T090000"}},
        {"Winterzeit mit COUNT",
         kalender("herbst",
                  "BEGIN:VEVENT\r\nSUMMARY:Herbst\r\nDTSTART;TZID=Europe/Berlin:20261012T180000\r\n"
                  "DTEND;TZID=Europe/"
                  "Berlin:20261012T190000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\nEND:VEVENT\r\n"),
         "20261001T000000",
         "20261201T000000",
         6,
         {{"20261026T170000", "RECURRENCE-ID;TZID=Europe/Berlin:20261026T180000"}},
         {"20261109T170000", "EXDATE;TZID=Europe/Berlin:20261109T180000"}},
        {"ganztaegig jaehrlich",
         kalender("geburtstag",
                  "BEGIN:VEVENT\r\nSUMMARY:Geburtstag\r\nDTSTART;VALUE=DATE:20201215\r\n"
                  "DTEND;VALUE=DATE:20201216\r\nRRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n"),
         "20261201T000000",
         "20270201T000000",
         1,
         {{"20261215T000000", "RECURRENCE-ID;VALUE=DATE:20261215"}},
         {"20261215T000000", "EXDATE;VALUE=DATE:20261215"}},
        {"taeglich mit RDATE",
         kalender(
             "taeglich",
             "BEGIN:VEVENT\r\nSUMMARY:Stand-up\r\nDTSTART;TZID=Europe/Berlin:20261201T080000\r\n"
             "DTEND;TZID=Europe/Berlin:20261201T083000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"
             "RDATE;TZID=Europe/Berlin:20261210T120000\r\nEND:VEVENT\r\n"),
         "20261201T000000",
         "20270201T000000",
         6,
         {{"20261210T110000", "RECURRENCE-ID;TZID=Europe/Berlin:20261210T120000"}},
         {"20261203T070000", "EXDATE;TZID=Europe/Berlin:20261203T080000"}},
        {"Master in UTC",
         kalender("utc",
                  "BEGIN:VEVENT\r\nSUMMARY:Abgleich\r\nDTSTART:20261201T150000Z\r\nDTEND:"
                  "20261201T160000Z\r\n"
                  "RRULE:FREQ=WEEKLY;BYDAY=TU,TH;COUNT=8\r\nEND:VEVENT\r\n"),
         "20261201T000000",
         "20270201T000000",
         8,
         {{"20261203T150000", "RECURRENCE-ID:20261203T150000Z"}},
         {"20261208T150000", "EXDATE:20261208T150000Z"}},
    };
    return f;
}

// Takes each case through the same steps: store, list, change single occurrences, change the
// series, delete one occurrence. The steps build on each other through `gespeichert` and `g`, so
// their order matters. A failed ASSERT leaves this function and with it the remaining cases for
// that server.
void serien_pruefen(const Server& s, const std::filesystem::path& ordner) {
    const auto kalender = dav::dav_erkennung(s.zugang);
    ASSERT_TRUE(kalender) << kalender.error().text();
    ASSERT_FALSE(kalender->empty());
    const auto basis = (*kalender)[0].url.text();
    for (const auto& f : faelle()) {
        SCOPED_TRACE(s.name + ": " + f.name);
        // Plain joining, so the calendar's address has to end in a slash. "Sommerzeit mit UNTIL"
        // gives Sommerzeit.ics; a name without a blank is used whole, since substr then takes
        // everything.
        const auto href = basis + f.name.substr(0, f.name.find(' ')) + ".ics";
        const auto adresse = core::Url::lesen(href);
        ASSERT_TRUE(adresse);
        // The text is stored as written in the case, not built from an event, so the server starts
        // with exactly these rules, exceptions and overrides.
        const auto k = dav::dav_eintrag_schreiben(*adresse, s.zugang, f.ics,
                                                  "text/calendar; charset=utf-8", nullptr);
        ASSERT_TRUE(k) << k.error().text();
        const auto von = utc(f.von);
        const auto bis = utc(f.bis);
        // Reads back what the server holds instead of reusing f.ics, since a server may rewrite a
        // resource. With --fail an HTTP error status makes curl fail, so an error page is not
        // taken for a calendar.
        auto gespeichert = ausfuehren("curl -sS --fail " + s.curl + " '" + href + "'");
        auto g = listen(s, href, von, bis);
        EXPECT_EQ(g.vorkommen, orakel(ordner, gespeichert, von, bis));
        // The fixed count catches the case in which client and oracle agree on a wrong list, such
        // as an empty one.
        EXPECT_EQ(g.vorkommen.size(), f.anzahl);
        for (const auto& termin : g.termine) {
            // Every occurrence, the first included, is one of its series.
            EXPECT_TRUE(termin.extensions.contains("dav.serientermin")) << termin.starts_at;
        }
        // Kept from before the edits: changing single occurrences must leave the master's title
        // alone.
        const auto titel = master_titel(gespeichert);

        for (const auto& b : f.bearbeiten) {
            SCOPED_TRACE(b.rid);
            // Found by its UTC start. The edits change only titles, so the starts given in the
            // case still fit after earlier rounds.
            auto it = std::find_if(
                g.termine.begin(), g.termine.end(),
                [&](const core::CalendarEvent& t) { return t.starts_at == utc(b.beginn); });
            ASSERT_NE(it, g.termine.end());
            // A copy with its id and extensions intact, so that saving it concerns this one
            // occurrence. The new title contains the start and is therefore unique within the
            // series.
            auto neu = *it;
            neu.title = "Nur dieser " + b.beginn;
            const auto id = dav::caldav_termin_speichern(s.zugang, neu);
            ASSERT_TRUE(id) << id.error().text();

            const auto danach = ausfuehren("curl -sS --fail " + s.curl + " '" + href + "'");
            // The expectation is the state before this edit plus one line. The weekly case starts
            // with one override, for 20261228, so its two edits lead to two and then three lines.
            // Comparing the whole list also notices an existing override that was lost or
            // rewritten.
            auto erwartet = zeilen(gespeichert);
            erwartet.push_back(b.rid);
            std::sort(erwartet.begin(), erwartet.end());
            EXPECT_EQ(zeilen(danach), erwartet);
            EXPECT_EQ(master_titel(danach), titel);
            // An override takes the place of the occurrence it names, so the oracle must still
            // find the same number, 9 in the weekly case, and not one more.
            const auto anders = orakel(ordner, danach, von, bis);
            ASSERT_EQ(anders.size(), f.anzahl);
            // Exactly one occurrence has both the old start and the new title: the edit neither
            // moved it nor spread to others.
            EXPECT_EQ(std::count_if(anders.begin(), anders.end(),
                                    [&](const Vorkommen& v) {
                                        return std::get<0>(v) == utc(b.beginn) &&
                                               std::get<2>(v) == neu.title;
                                    }),
                      1);
            // Listed anew so that the next edit starts from an event in its current state, not
            // from one read before this save.
            g = listen(s, href, von, bis);
            EXPECT_EQ(g.vorkommen, anders);
            // The next round measures its single additional override against this state.
            gespeichert = danach;
        }

        // The whole series under the id each occurrence names: the master changes, the
        // overrides stay as they are.
        ASSERT_FALSE(g.termine.empty());
        // Any occurrence will do as the way to the series, even one that has been overridden
        // above, hence simply the first listed.
        const auto serie = dav::caldav_termin_holen(
            s.zugang, "k", g.termine.front().extensions.at("dav.serientermin"));
        // There are two ways to have nothing here, an error or a successful answer without an
        // event; both must be ruled out before the double dereference.
        ASSERT_TRUE(serie && *serie) << (serie ? "keine Reihe" : serie.error().text());
        auto reihe = **serie;
        reihe.title = "Ganze Reihe";
        ASSERT_TRUE(dav::caldav_termin_speichern(s.zugang, reihe));
        auto danach = ausfuehren("curl -sS --fail " + s.curl + " '" + href + "'");
        EXPECT_EQ(master_titel(danach), "Ganze Reihe");
        // `gespeichert` holds the state after the last single edit, so the overrides made above
        // have to survive the change of the master.
        EXPECT_EQ(zeilen(danach), zeilen(gespeichert));
        g = listen(s, href, von, bis);
        // The oracle works out which occurrences now show the series title and which keep their
        // own; the client's list must agree.
        EXPECT_EQ(g.vorkommen, orakel(ordner, danach, von, bis));
        EXPECT_EQ(g.vorkommen.size(), f.anzahl);
        // Becomes the baseline for the EXDATE comparison below.
        gespeichert = danach;

        // One occurrence deleted: an EXDATE in the master's form, nothing else gone.
        SCOPED_TRACE(f.loeschen.rid);
        // In the yearly case this is the very occurrence that was edited above, so deleting is
        // also tried on one that already has an override.
        const auto weg = std::find_if(
            g.termine.begin(), g.termine.end(),
            [&](const core::CalendarEvent& t) { return t.starts_at == utc(f.loeschen.beginn); });
        ASSERT_NE(weg, g.termine.end());
        ASSERT_TRUE(dav::caldav_termin_loeschen(s.zugang, "k", weg->id));
        danach = ausfuehren("curl -sS --fail " + s.curl + " '" + href + "'");
        // Exceptions from the case itself must stay: the weekly case has one for 20261221 and must
        // end with exactly that and 20270118.
        auto ausnahmen = zeilen(gespeichert, "EXDATE");
        ausnahmen.push_back(f.loeschen.rid);
        std::sort(ausnahmen.begin(), ausnahmen.end());
        EXPECT_EQ(zeilen(danach, "EXDATE"), ausnahmen);
        const auto rest = orakel(ordner, danach, von, bis);
        // One fewer than before: 8 of 9 in the weekly case, and none at all in the yearly one,
        // whose window holds a single occurrence.
        EXPECT_EQ(rest.size(), f.anzahl - 1);
        EXPECT_EQ(listen(s, href, von, bis).vorkommen, rest);
    }
}

// The calendar is created first because serien_pruefen needs discovery to find at least one. The
// folder is declared before the server, so it is destroyed after it.
TEST(Kalenderserien, Radicale) {
    platform::test::Testordner ordner;
    dav::test::Radicale r(ordner.pfad(), {.mit_kennwort = true});
    ASSERT_EQ(r.senden("MKCALENDAR", "/anna/kal/").status, 201);
    auto z = dav::dav_zugang_bauen(dav::DavServer{r.basis() + "/", "anna"}, "geheim",
                                   dav::DavArt::kalender);
    // Checks both layers, the error and the missing access, before `**z` is moved out.
    ASSERT_TRUE(z && *z);
    serien_pruefen(Server{"Radicale", std::move(**z), "-u anna:geheim"}, ordner.pfad());
}

// Creates no calendar itself, unlike the Radicale test; discovery has to find one on the started
// server.
TEST(Kalenderserien, Xandikos) {
    platform::test::Testordner ordner;
    dav::test::Xandikos x(ordner.pfad());
    auto z =
        dav::dav_zugang_bauen(dav::DavServer{x.basis() + "/", "user"}, "g", dav::DavArt::kalender);
    ASSERT_TRUE(z && *z);
    serien_pruefen(Server{"Xandikos", std::move(**z), "-u user:g"}, ordner.pfad());
}

// This server is reached over TLS with a certificate made for the test. The client is pointed to
// it by SSL_CERT_FILE, curl by --cacert.
TEST(Kalenderserien, Cyrus) {
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    platform::test::TlsZertifikat zertifikat(ordner.pfad());
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    test::Cyrus c(ordner.pfad(), zertifikat, {.smtp_senke = false});
    c.benutzer_anlegen("serie@example.org", "geheim1");
    c.einliefern({test::Cyrus::mail("serie")}, "serie@example.org");
    auto z = dav::dav_zugang_bauen(dav::DavServer{c.basis(), "serie@example.org"}, "geheim1",
                                   dav::DavArt::kalender);
    ASSERT_TRUE(z && *z);
    // The certificate path is put in quotes because it becomes part of a command line and may
    // contain blanks.
    serien_pruefen(
        Server{"Cyrus", std::move(**z),
               "--cacert '" + zertifikat.zertifikat.string() + "' -u serie@example.org:geheim1"},
        ordner.pfad());
}

}  // namespace
}  // namespace kelvo::jmap
