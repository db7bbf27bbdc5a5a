// Events saved one after another through the application against Radicale, Xandikos and Cyrus,
// each started on loopback, with no sync in between: every save goes through, and the stored
// events equal what python3-recurring-ical-events computes from the resource the server holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

#include "app/abgleich/zubehoer.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/pim/termine_intern.hpp"
#include "core/serienbezug.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zeit/zeitzone.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/dav/anbieter.hpp"
#include "standards/dav/caldav.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/dav/testdata/xandikos.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/jmap/testdata/serien_orakel.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::app {
namespace {

using Vorkommen = jmap::test::Vorkommen;

// A day in UTC. Wall-clock times in Berlin are worked out separately, because a local day can have
// 23 or 25 hours.
constexpr std::int64_t kTag = 86'400'000;

// The calendar part of a standard account: the adapters hand these calls to the same DAV code.
class DavKalender final : public core::Backend {
  public:
    // The account is always "a", the name under which `Ablauf` lists the stored events.
    explicit DavKalender(dav::DavZugang zugang) : teil_{"a", std::nullopt, std::move(zugang)} {}
    [[nodiscard]] core::Faehigkeiten capabilities() const override {
        core::Faehigkeiten f;
        // Only the calendar is announced, matching the mail calls below, which all answer that
        // they are unsupported.
        f.kalender = true;
        return f;
    }
    core::BackendResult<core::KalenderAuszug> list_events(std::int64_t von,
                                                          std::int64_t bis) override {
        return dav::dav_termine_laden(teil_, von, bis);
    }
    core::BackendResult<std::string> save_event(const core::CalendarEvent& t) override {
        return dav::dav_termin_speichern(teil_, t);
    }
    core::BackendResult<void> delete_event(std::string_view id) override {
        return dav::dav_termin_loeschen(teil_, id);
    }
    // Lets the application find all stored ids that belong to one resource, whatever ETag they
    // carry.
    [[nodiscard]] std::string event_resource(std::string_view id) const override {
        return dav::caldav_ressource(id);
    }
    core::BackendResult<std::optional<core::CalendarEvent>> get_event(
        std::string_view id) override {
        return dav::dav_termin_holen(teil_, id);
    }
    // Because this call works here, saves and deletes take the path that reads the resource back,
    // not the fallback for a single row.
    core::BackendResult<std::vector<core::CalendarEvent>> list_events_of(
        std::string_view id, std::int64_t von, std::int64_t bis) override {
        return dav::dav_ressource_termine(teil_, id, von, bis);
    }
    core::BackendResult<std::vector<core::Folder>> list_folders() override { return ohne(); }
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view, core::SyncAnfrage) override {
        return ohne();
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>&) override {
        return ohne();
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation>) override {
        return ohne();
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view) override {
        return ohne();
    }

  private:
    // Returns the bare error, which converts into the result type of each mail call above.
    static std::unexpected<core::BackendError> ohne() {
        return std::unexpected(core::BackendError::unsupported("keine Post"));
    }
    dav::DavTeil teil_;
};

using jmap::test::ausfuehren;
using jmap::test::orakel;

// One running server as seen from both sides: `zugang` for the application and `curl` for the
// second client that works without it.
struct Server {
    std::string name;
    dav::DavZugang zugang;
    std::string curl;  // sign-in and trust for reading behind the client's back
};

// One application with its own store, together with a second client made of curl calls. Tests
// change the server through the second and then look at what the first has stored. It keeps only a
// reference to the server, which must outlive it.
class Ablauf {
  public:
    // The kernel is built from `anbieter_`, so the order in which the members are declared
    // matters: the provider has to come before `kern_`.
    Ablauf(const Server& s, std::filesystem::path ordner)
        : s_(s),
          ordner_(std::move(ordner)),
          anbieter_(std::make_shared<DavKalender>(s.zugang)),
          kern_(test::kern_mit(anbieter_)) {}

    Kern& kern() { return kern_; }
    DavKalender& anbieter() { return *anbieter_; }

    // With `--fail` an HTTP error becomes a failed command, so an error page is never taken for
    // calendar text.
    std::string holen(const std::string& href) const {
        return ausfuehren("curl -sS --fail " + s_.curl + " '" + href + "'");
    }

    std::vector<core::CalendarEvent> gespeichert() {
        auto t = store::store_list_termine_in_range(kern_.haupt.speicher, "a",
                                                    std::numeric_limits<std::int64_t>::min(),
                                                    std::numeric_limits<std::int64_t>::max());
        // Throws because the gtest assertions that end a test cannot be used in a function that
        // returns a value.
        if (!t) throw std::runtime_error(t.error().text());
        return std::move(*t);
    }

    std::vector<Vorkommen> gespeicherte_vorkommen() {
        std::vector<Vorkommen> aus;
        // Only start, end and title are compared. Ids carry the server's ETag, which the oracle
        // does not know. Sorting makes the order of the two lists irrelevant.
        for (const auto& t : gespeichert()) aus.emplace_back(t.starts_at, t.ends_at, t.title);
        std::sort(aus.begin(), aus.end());
        return aus;
    }

    // The stored events equal the oracle's reading of what the server holds now.
    void vergleichen(const std::string& href, std::int64_t von, std::int64_t bis) {
        EXPECT_EQ(gespeicherte_vorkommen(), orakel(ordner_, holen(href), von, bis));
    }

    // Another client writes or deletes a resource.
    void schreiben(const std::string& href, const std::string& text) const {
        const auto datei = ordner_ / "fremd.ics";
        // Binary mode and `--data-binary` keep the CRLF line ends that the texts are written with.
        std::ofstream(datei, std::ios::binary) << text;
        ausfuehren(
            "curl -sS --fail -X PUT -H 'Content-Type: text/calendar; charset=utf-8' --data-binary "
            "'@" +
            datei.string() + "' " + s_.curl + " '" + href + "'");
    }
    void loeschen(const std::string& href) const {
        ausfuehren("curl -sS --fail -X DELETE " + s_.curl + " '" + href + "'");
    }

    // Another client rewrites the resource.
    void fremd_aendern(const std::string& href, std::string_view alt, std::string_view neu) const {
        // Fetches the text as the server holds it now and changes only the first match. The
        // exception guards against a test that goes on without any change having been made, for
        // instance because an earlier step did not write the expected title.
        auto text = holen(href);
        const auto p = text.find(alt);
        if (p == std::string::npos) throw std::runtime_error("nicht gefunden: " + std::string(alt));
        text.replace(p, alt.size(), neu);
        schreiben(href, text);
    }

    const core::CalendarEvent& zeile_ab(std::int64_t beginn) {
        // The result refers to `zeilen_`, which the next call replaces. Callers that need the
        // event longer take a copy; `const auto t` does that, `const auto&` would not.
        zeilen_ = gespeichert();
        const auto it =
            std::find_if(zeilen_.begin(), zeilen_.end(),
                         [&](const core::CalendarEvent& t) { return t.starts_at == beginn; });
        if (it == zeilen_.end())
            throw std::runtime_error("kein Termin um " + std::to_string(beginn));
        return *it;
    }

    AppResult<std::string> speichern(std::string id, std::string titel, std::int64_t beginn,
                                     std::int64_t ende) {
        // Place, text and rule are left out. For a stored event the application then keeps text
        // and rule and removes the place.
        TerminEingabe e;
        e.id = std::move(id);
        e.titel = std::move(titel);
        e.beginn_ms = beginn;
        e.ende_ms = ende;
        return termin_beim_anbieter_speichern(kern_, std::nullopt, e);
    }

  private:
    const Server& s_;
    std::filesystem::path ordner_;
    std::shared_ptr<DavKalender> anbieter_;
    Kern kern_;
    std::vector<core::CalendarEvent> zeilen_;
};

// A weekly series of ten in Berlin time, starting on a Monday a week from now, with one
// override (the sixth moved by a day) and one EXDATE (the eighth).
std::string reihe(std::int64_t montag_utc) {
    // Cuts the closing Z off a UTC stamp, which turns it into a wall-clock time: midnight UTC plus
    // nine hours gives T090000, and the TZID beside it makes that 09:00 in Berlin, whatever the
    // offset on that day.
    const auto wand = [&](std::int64_t ms) { return core::kompakte_utc_zeit(ms)->substr(0, 15); };
    // Offsets in days from the first Monday: the sixth occurrence is day 35 and moves to day 36,
    // the eighth is day 49 and is excluded. Ten less one leaves the nine that the tests count.
    const auto h9 = montag_utc + 9 * 3'600'000;
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Reihe//DE\r\n"
           "BEGIN:VTIMEZONE\r\nTZID:Europe/"
           "Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
           "TZNAME:CEST\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-"
           "1SU\r\nEND:DAYLIGHT\r\n"
           "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:"
           "19701025T030000\r\n"
           "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
           "BEGIN:VEVENT\r\nUID:reihe-app\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:Jour fixe\r\n"
           "DTSTART;TZID=Europe/Berlin:" +
           wand(h9) + "\r\nDTEND;TZID=Europe/Berlin:" + wand(h9 + 3'600'000) +
           "\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\nEXDATE;TZID=Europe/Berlin:" + wand(h9 + 49 * kTag) +
           "\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:reihe-app\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:Verschoben\r\n"
           "RECURRENCE-ID;TZID=Europe/Berlin:" +
           wand(h9 + 35 * kTag) + "\r\nDTSTART;TZID=Europe/Berlin:" + wand(h9 + 36 * kTag) +
           "\r\nDTEND;TZID=Europe/Berlin:" + wand(h9 + 36 * kTag + 3'600'000) +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The steps build on each other within one store and one resource, and each finds the titles and
// ETags the previous one left. After every successful change the stored events are compared with
// the server's text.
void nacheinander_bearbeiten(const Server& s, const std::filesystem::path& ordner) {
    const auto kalender = dav::dav_erkennung(s.zugang);
    ASSERT_TRUE(kalender) << kalender.error().text();
    ASSERT_FALSE(kalender->empty());
    // The resource gets a fixed name in the first calendar the discovery finds, so that curl can
    // reach it later.
    const auto href = (*kalender)[0].url.text() + "reihe.ics";

    // A Monday, midnight UTC, at least a week ahead: every occurrence lies in the sync window.
    const auto jetzt = core::jetzt_ms();
    // Whole days since 1970 rounded down give midnight UTC, and seven more put it in the future.
    // The loop then looks for a Monday: day 4 is 5 January 1970, and (4 + 4) % 7 is 1.
    auto montag = (jetzt / kTag + 7) * kTag;
    while (((montag / kTag) + 4) % 7 != 1) montag += kTag;  // 1970-01-01 was a Thursday
    // Written without the application, so the first sync has to discover the series by itself.
    ASSERT_TRUE(dav::dav_eintrag_schreiben(*core::Url::lesen(href), s.zugang, reihe(montag),
                                           "text/calendar; charset=utf-8", nullptr));
    const auto von = jetzt - termine_zurueck_ms;
    const auto bis = jetzt + termine_voraus_ms;

    Ablauf a(s, ordner);
    auto pass = zubehoer_abgleichen(a.kern(), std::nullopt, jetzt);
    ASSERT_TRUE(pass) << pass.error().text();
    // An empty list of complaints shows that the sync skipped no part of the resource.
    EXPECT_EQ(pass->klagen, std::vector<std::string>{});
    a.vergleichen(href, von, bis);
    // Ten by COUNT less the excluded eighth; the moved sixth still counts once.
    ASSERT_EQ(a.gespeichert().size(), 9u);

    // The instant of 09:00 Berlin time on the Monday of week `woche` (0 the first).
    const auto berlin = core::Zeitzone::nach_name("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // The argument counts days: `um(7)` is the second Monday and `um(36)` the moved sixth
    // occurrence. Days are added to the wall-clock time before the conversion, so 09:00 stays
    // 09:00 when the clocks change in between.
    const auto um = [&](std::int64_t tage) {
        return *berlin->utc_aus_lokal(montag + 9 * 3'600'000 + tage * kTag);
    };
    // Occurrence 1, then 3: the second save must not trip over the ETag the first one changed.
    for (const auto woche : {0, 2}) {
        SCOPED_TRACE(s.name + ": Vorkommen " + std::to_string(woche + 1));
        // The row is read anew in each round, so its id carries the ETag of the save before. The
        // case with old ids is tested in `aus_einer_liste`.
        const auto t = a.zeile_ab(um(woche * 7));
        auto r =
            a.speichern(t.id, "Nur dieses " + std::to_string(woche + 1), t.starts_at, t.ends_at);
        ASSERT_TRUE(r) << r.error().text();
        a.vergleichen(href, von, bis);
    }

    // The whole series under the id its occurrences name: new titles at once, no master row.
    {
        SCOPED_TRACE(s.name + ": ganze Reihe");
        const auto t = a.zeile_ab(um(7));
        // The series has no row to take an id from, so it is derived from one of its occurrences.
        const auto serie = core::serie_des_vorkommens(t);
        ASSERT_TRUE(serie);
        // The times are those of the first occurrence, where the series starts. The times of the
        // second would shift the whole series by a week.
        auto r = a.speichern(*serie, "Ganze Reihe", um(0), um(0) + 3'600'000);
        ASSERT_TRUE(r) << r.error().text();
        a.vergleichen(href, von, bis);
        // Still nine: saving the series added no master row and did not bring the excluded date
        // back.
        EXPECT_EQ(a.gespeichert().size(), 9u);
        EXPECT_EQ(a.zeile_ab(um(7)).title, "Ganze Reihe");
    }

    // An override, edited again.
    {
        SCOPED_TRACE(s.name + ": Ausnahme");
        // The override is found at its moved start, a day after the Monday its rule names.
        const auto t = a.zeile_ab(um(36));
        // Only title and end change, here by half an hour, so the step also shows that an override
        // can have a length of its own.
        auto r = a.speichern(t.id, "Verschoben, neu", t.starts_at, t.ends_at + 1'800'000);
        ASSERT_TRUE(r) << r.error().text();
        a.vergleichen(href, von, bis);
    }

    // A change made elsewhere is still refused, in the calendar's words.
    {
        SCOPED_TRACE(s.name + ": fremde Änderung");
        // Read before the other client writes, so the id carries an ETag that is out of date by
        // the time of the save.
        const auto t = a.zeile_ab(um(14));
        a.fremd_aendern(href, "SUMMARY:Ganze Reihe", "SUMMARY:Von anderswo");
        auto r = a.speichern(t.id, "Zu spät", t.starts_at, t.ends_at);
        ASSERT_FALSE(r);
        EXPECT_EQ(
            r.error().text(),
            "Dieser Termin wurde inzwischen anderswo geändert. Bitte neu synchronisieren und die "
            "Änderung erneut prüfen.");
    }

    // Deleting one occurrence: the others take the new version, the deleted one is gone.
    {
        SCOPED_TRACE(s.name + ": Vorkommen löschen");
        // A sync in between, so that the steps below start from what the other client left on the
        // server.
        ASSERT_TRUE(zubehoer_abgleichen(a.kern(), std::nullopt, jetzt));
        // The fifth occurrence, which no step before has changed on its own.
        const auto t = a.zeile_ab(um(28));
        ASSERT_TRUE(termin_beim_anbieter_loeschen(a.kern(), t.id, std::nullopt));
        a.vergleichen(href, von, bis);
        // Nine before, one deleted.
        EXPECT_EQ(a.gespeichert().size(), 8u);
        // Deleting an occurrence rewrites the shared resource. This save works only if the
        // remaining rows have a usable version afterwards.
        const auto u = a.zeile_ab(um(21));
        auto r = a.speichern(u.id, "Danach", u.starts_at, u.ends_at);
        ASSERT_TRUE(r) << r.error().text();
        a.vergleichen(href, von, bis);
    }
}

// Builds one event of an hour. It gives a DURATION instead of an end and names the zone without a
// VTIMEZONE, so the reader has to know Europe/Berlin by itself.
std::string einzeltermin(std::string_view uid, std::string_view titel, std::string_view beginn) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Einzeln//DE\r\nBEGIN:VEVENT\r\nUID:" +
           std::string(uid) + "\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:" + std::string(titel) +
           "\r\nDTSTART;TZID=Europe/Berlin:" + std::string(beginn) +
           "\r\nDURATION:PT1H\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::vector<std::string> titel(Ablauf& a) {
    std::vector<std::string> aus;
    // Sorted, so that the expected lists below can be written in a fixed order. Duplicates are
    // kept, because the tests look for them.
    for (const auto& t : a.gespeichert()) aus.push_back(t.title);
    std::sort(aus.begin(), aus.end());
    return aus;
}

// One resource that cannot be read keeps its stored events, and the clean-up of its calendar
// goes on for the rest: moved and deleted events leave no duplicates.
void unlesbarer_nachbar(const Server& s, const std::filesystem::path& ordner) {
    const auto kalender = dav::dav_erkennung(s.zugang);
    ASSERT_TRUE(kalender) << kalender.error().text();
    const auto basis = (*kalender)[0].url.text();
    // Dates in the sync window around now.
    const auto jetzt = core::jetzt_ms();
    // The first eight characters of the stamp are the date; the hour is added per event.
    const auto tag = core::kompakte_utc_zeit(jetzt + 20 * kTag)->substr(0, 8);
    Ablauf a(s, ordner);
    // The file name doubles as UID, which is why the moved event below can keep its identity under
    // another file name.
    for (const auto& [name, titel] :
         {std::pair{"a", "Verschoben"}, {"b", "Gelöscht"}, {"kaputt", "Nachbar"}})
        a.schreiben(basis + name + ".ics", einzeltermin(name, titel, tag + "T090000"));
    // This first pass has to store all three events, the later broken one included, since the test
    // is about what happens to rows that already exist.
    ASSERT_TRUE(zubehoer_abgleichen(a.kern(), std::nullopt, jetzt));
    ASSERT_EQ(titel(a), (std::vector<std::string>{"Gelöscht", "Nachbar", "Verschoben"}));

    // Moved: the same UID under another name (Radicale refuses a UID twice in one calendar).
    a.loeschen(basis + "a.ics");
    // The hour changes along with the name, so a row left over from a.ics would show as a second
    // event with the same title.
    a.schreiben(basis + "a2.ics", einzeltermin("a", "Verschoben", tag + "T100000"));
    a.loeschen(basis + "b.ics");
    // A rule that names no day at all, which every server here stores.
    auto kaputt = einzeltermin("kaputt", "Nachbar neu", tag + "T090000");
    // 30 February exists in no year. The rule is put before the only END:VEVENT of the text,
    // inside the event.
    kaputt.insert(kaputt.find("END:VEVENT"), "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\n");
    a.schreiben(basis + "kaputt.ics", kaputt);
    // The pass as a whole succeeds; the unreadable resource appears only among its complaints.
    auto pass = zubehoer_abgleichen(a.kern(), std::nullopt, jetzt);
    ASSERT_TRUE(pass) << pass.error().text();
    // "Nachbar" without "neu" is the version from before the rule broke. The deleted event is gone
    // and the moved one is there once.
    EXPECT_EQ(titel(a), (std::vector<std::string>{"Nachbar", "Verschoben"}));
    ASSERT_EQ(pass->klagen.size(), 1u);
    const auto& klage = pass->klagen[0];
    EXPECT_NE(klage.find("kaputt.ics"), std::string::npos) << klage;
    // First and last position agree, so the file is named exactly once in the complaint.
    EXPECT_EQ(klage.find("kaputt.ics"), klage.rfind("kaputt.ics")) << klage;
    // What the resource holds is no answer of the provider's.
    EXPECT_NE(klage.find("kaputt.ics: Die Wiederholungsregel einer Reihe ist nicht lesbar."),
              std::string::npos)
        << klage;
    EXPECT_EQ(klage.find("Unerwartete Antwort des Anbieters"), std::string::npos) << klage;
}

// What other programs write as RFC 5545 reads it, worked out by hand: a COUNT of -1 beside an
// UNTIL (a wiki's calendar once later events are deleted) runs to the UNTIL, and a single
// event at a time the clocks skip counts with the offset before the change.
void rfc_lesarten(const Server& s, const std::filesystem::path& ordner) {
    const auto kalender = dav::dav_erkennung(s.zugang);
    ASSERT_TRUE(kalender) << kalender.error().text();
    const auto basis = (*kalender)[0].url.text();
    const auto jetzt = core::jetzt_ms();
    // Midnight UTC a week ahead. The weekday does not matter here, since the rule only repeats
    // every seven days from its start.
    const auto tag = (jetzt / kTag + 7) * kTag;
    const auto utc = [](std::int64_t ms) { return *core::kompakte_utc_zeit(ms); };
    const auto h = [&](std::int64_t tage, std::int64_t stunde) {
        return tag + tage * kTag + stunde * 3'600'000;
    };
    Ablauf a(s, ordner);
    // Stays true unless the server rejects the resource; the expected list further down depends on
    // it.
    bool wiki = true;
    try {
        // COUNT and UNTIL stand side by side on purpose. UNTIL is the start of the third
        // occurrence and belongs to the series, which gives days 0, 7 and 14.
        a.schreiben(basis + "wiki.ics",
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Wiki//"
                    "DE\r\nBEGIN:VEVENT\r\nUID:wiki\r\n"
                    "DTSTAMP:20261101T000000Z\r\nSUMMARY:Wiki\r\nDTSTART:" +
                        utc(h(0, 12)) + "\r\nDTEND:" + utc(h(0, 13)) +
                        "\r\nRRULE:FREQ=WEEKLY;COUNT=-1;UNTIL=" + utc(h(14, 12)) +
                        "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    } catch (const std::runtime_error&) {
        // `ausfuehren` throws when curl reports the server's refusal, which is a permitted outcome
        // here and no failure of the test.
        wiki = false;
    }
    // Cyrus refuses to store such a rule.
    EXPECT_EQ(wiki, s.name != "Cyrus");
    // 02:30 on the next day Berlin springs forward: 03:30 summer time, 01:30 UTC.
    const auto berlin = core::Zeitzone::nach_name("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // 9,000,000 ms are two and a half hours. The value is read as local time, not as an instant,
    // and the loop moves it on day by day until that time does not exist in Berlin.
    auto luecke = (jetzt / kTag + 1) * kTag + 9'000'000;  // 02:30 wall-clock time
    while (berlin->aufloesen(luecke).art != core::Zeitzone::Aufloesung::Art::Luecke) luecke += kTag;
    // The stamp loses its Z, since the event gives the time in its own zone.
    a.schreiben(basis + "luecke.ics",
                einzeltermin("luecke", "Umstellung", utc(luecke).substr(0, 15)));
    auto pass = zubehoer_abgleichen(a.kern(), std::nullopt, jetzt);
    ASSERT_TRUE(pass) << pass.error().text();
    EXPECT_EQ(pass->klagen, std::vector<std::string>{});
    // With the offset of one hour from before the change, 02:30 becomes 01:30 UTC, which is
    // `luecke` less one hour. The event lasts an hour, so it ends at the very number `luecke`.
    std::vector<Vorkommen> erwartet = {{luecke - 3'600'000, luecke, "Umstellung"}};
    if (wiki)
        erwartet.insert(erwartet.end(), {{h(0, 12), h(0, 13), "Wiki"},
                                         {h(7, 12), h(7, 13), "Wiki"},
                                         {h(14, 12), h(14, 13), "Wiki"}});
    std::sort(erwartet.begin(), erwartet.end());
    EXPECT_EQ(a.gespeicherte_vorkommen(), erwartet);
}

// The series of `reihe` from a Monday at least a week ahead, written by another client and synced.
struct Reihenlage {
    std::string href;
    std::int64_t jetzt = 0;
    // Midnight UTC of the first Monday, as `reihe` expects it; `um` turns it into Berlin time.
    std::int64_t montag = 0;
    // 09:00 Berlin time that many days after the first Monday.
    [[nodiscard]] std::int64_t um(std::int64_t tage) const {
        return *core::Zeitzone::nach_name("Europe/Berlin")
                    ->utc_aus_lokal(montag + 9 * 3'600'000 + tage * kTag);
    }
};

Reihenlage reihe_anlegen(const Server& s, Ablauf& a) {
    const auto kalender = dav::dav_erkennung(s.zugang);
    // Failures are thrown and not asserted, because an assertion that leaves the function needs
    // one that returns nothing.
    if (!kalender || kalender->empty()) throw std::runtime_error("kein Kalender bei " + s.name);
    // Sets address and time only; the Monday stays zero until the next line works it out from the
    // same time.
    Reihenlage r{(*kalender)[0].url.text() + "reihe.ics", core::jetzt_ms()};
    r.montag = (r.jetzt / kTag + 7) * kTag;
    while (((r.montag / kTag) + 4) % 7 != 1) r.montag += kTag;  // 1970-01-01 was a Thursday
    // Goes out through curl, so for the application the series is one that another program made.
    a.schreiben(r.href, reihe(r.montag));
    if (auto pass = zubehoer_abgleichen(a.kern(), std::nullopt, r.jetzt); !pass)
        throw std::runtime_error(pass.error().text());
    return r;
}

// Edits with the ids of one listing, as the calendar's drag and the co-worker send them: our
// own first save changes the resource's ETag, the later ones go through all the same. A change
// made elsewhere is refused, and the store holds the server's version at once.
void aus_einer_liste(const Server& s, const std::filesystem::path& ordner) {
    Ablauf a(s, ordner);
    const auto lage = reihe_anlegen(s, a);
    const auto& href = lage.href;
    const auto um = [&](std::int64_t tage) { return lage.um(tage); };
    const auto von = lage.jetzt - termine_zurueck_ms;
    const auto bis = lage.jetzt + termine_voraus_ms;
    // The copies keep the ids of this one listing, while the rows in the store move on with every
    // save. The start serves as key, since it stays the same through the edits below.
    std::map<std::int64_t, core::CalendarEvent> liste;
    for (const auto& t : a.gespeichert()) liste.emplace(t.starts_at, t);
    // `emplace` drops a second event with the same start, so nine entries also show that all
    // starts differ.
    ASSERT_EQ(liste.size(), 9u);

    for (const auto woche : {1, 3}) {
        SCOPED_TRACE(s.name + ": Vorkommen " + std::to_string(woche + 1));
        // In the second round the id is older than the first save. It goes through because the
        // application finds the same occurrence under the store's newer ETag.
        const auto& t = liste.at(um(woche * 7));
        auto r =
            a.speichern(t.id, "Aus der Liste " + std::to_string(woche + 1), t.starts_at, t.ends_at);
        ASSERT_TRUE(r) << r.error().text();
        a.vergleichen(href, von, bis);
    }
    {
        SCOPED_TRACE(s.name + ": Löschen aus derselben Liste");
        // This id has been outdated by two saves and is translated in the same way before the
        // delete.
        ASSERT_TRUE(termin_beim_anbieter_loeschen(a.kern(), liste.at(um(28)).id, std::nullopt));
        a.vergleichen(href, von, bis);
        EXPECT_EQ(a.gespeichert().size(), 8u);
    }
    {
        SCOPED_TRACE(s.name + ": fremde Änderung");
        // Now the store itself is behind: its ETag is the one from our own last write and not the
        // server's. Translating the old id therefore yields another outdated one, and the save is
        // refused.
        a.fremd_aendern(href, "SUMMARY:Jour fixe", "SUMMARY:Von anderswo");
        const auto& t = liste.at(um(14));
        auto r = a.speichern(t.id, "Zu spät", t.starts_at, t.ends_at);
        ASSERT_FALSE(r);
        EXPECT_EQ(
            r.error().text(),
            "Dieser Termin wurde inzwischen anderswo geändert. Bitte neu synchronisieren und die "
            "Änderung erneut prüfen.");
        // Read anew at once, with no sync between.
        a.vergleichen(href, von, bis);
        // The third occurrence was never edited singly, so it shows the new title of the series
        // and not the one from the refused save.
        EXPECT_EQ(a.zeile_ab(um(14)).title, "Von anderswo");
    }
}

// Any occurrence of a series is fetched by the id its listing gave it, with the ETag the server
// holds: an ordinary one and an override of its own.
void vorkommen_holen(const Server& s, const std::filesystem::path& ordner) {
    Ablauf a(s, ordner);
    const auto lage = reihe_anlegen(s, a);
    const auto& href = lage.href;
    const auto um = [&](std::int64_t tage) { return lage.um(tage); };
    const auto jetzt = lage.jetzt;
    // The two rows take different ways through the resource: the first is worked out from the
    // rule, the second has a component of its own.
    for (const auto& [name, beginn, titel] :
         {std::tuple{"gewöhnlich", um(14), "Jour fixe"}, {"Ausnahme", um(36), "Verschoben"}}) {
        SCOPED_TRACE(s.name + ": " + name);
        const auto t = a.zeile_ab(beginn);
        // The id goes to the provider as it stands, with no look into the store.
        auto geholt = termin_vom_anbieter_holen(a.kern(), t.id, std::nullopt);
        ASSERT_TRUE(geholt) << geholt.error().text();
        ASSERT_TRUE(*geholt);
        // Nothing has been written since the sync, so even the ETag within the id has to match.
        EXPECT_EQ((*geholt)->id, t.id);
        EXPECT_EQ((*geholt)->titel, titel);
        EXPECT_EQ((*geholt)->beginnMs, t.starts_at);
        EXPECT_EQ((*geholt)->endeMs, t.ends_at);
    }
    // An id from before another client's change answers with the server's ETag.
    const auto alt = a.zeile_ab(um(7));
    a.fremd_aendern(href, "SUMMARY:Jour fixe", "SUMMARY:Von anderswo");
    auto geholt = termin_vom_anbieter_holen(a.kern(), alt.id, std::nullopt);
    ASSERT_TRUE(geholt) << geholt.error().text();
    ASSERT_TRUE(*geholt);
    // The time below is the same, so the ids differ only in the version of the resource.
    EXPECT_NE((*geholt)->id, alt.id);
    EXPECT_EQ((*geholt)->titel, "Von anderswo");
    EXPECT_EQ((*geholt)->beginnMs, alt.starts_at);
    ASSERT_TRUE(zubehoer_abgleichen(a.kern(), std::nullopt, jetzt));
    // Shows that fetching and syncing form the same id for the same version, so a fetched id can
    // be used to save.
    EXPECT_EQ(a.zeile_ab(um(7)).id, (*geholt)->id);
}

// Exchange writes Windows zone names with a VTIMEZONE of their own; other programs invent
// names that only their VTIMEZONE explains. Both are listed at the time the oracle finds.
void fremde_zonen(const Server& s, const std::filesystem::path& ordner) {
    const auto kalender = dav::dav_erkennung(s.zugang);
    ASSERT_TRUE(kalender) << kalender.error().text();
    const auto basis = (*kalender)[0].url.text();
    const auto jetzt = core::jetzt_ms();
    // All events lie twenty days ahead, which keeps them clear of the lower edge of the sync
    // window.
    const auto tag = core::kompakte_utc_zeit(jetzt + 20 * kTag)->substr(0, 8);
    const std::string kopf = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Zonen//DE\r\n";
    // The zone name has blanks in it and rules that start in 1601. The series runs over six months
    // and can therefore cross a change of the clocks, where a wrong reading of the rules would
    // show.
    const std::string windows =
        kopf +
        "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard "
        "Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
        "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH="
        "10\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+"
        "0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:windows\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:Exchange-Reihe\r\n"
        "DTSTART;TZID=W. Europe Standard Time:" +
        tag + "T090000\r\nDTEND;TZID=W. Europe Standard Time:" + tag +
        "T100000\r\nRRULE:FREQ=MONTHLY;COUNT=6\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // A zone with a fixed offset of five and a half hours and a name no zone database has. 09:00
    // there is 03:30 UTC, a result that cannot come from falling back to Berlin time or UTC.
    const std::string eigen =
        kopf +
        "BEGIN:VTIMEZONE\r\nTZID:Kelvo Testzeit\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:eigen\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:Eigene Zone\r\n"
        "DTSTART;TZID=Kelvo Testzeit:" +
        tag + "T090000\r\nDTEND;TZID=Kelvo Testzeit:" + tag +
        "T093000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    Ablauf a(s, ordner);
    a.schreiben(basis + "windows.ics", windows);
    a.schreiben(basis + "eigen.ics", eigen);
    auto pass = zubehoer_abgleichen(a.kern(), std::nullopt, jetzt);
    ASSERT_TRUE(pass) << pass.error().text();
    EXPECT_EQ(pass->klagen, std::vector<std::string>{});
    const auto von = jetzt - termine_zurueck_ms;
    const auto bis = jetzt + termine_voraus_ms;
    // The oracle reads one resource at a time, while the store lists the whole calendar, so the
    // two results are joined before the comparison.
    auto erwartet = orakel(ordner, a.holen(basis + "windows.ics"), von, bis);
    // Guards the comparison itself: if the oracle found nothing, two empty lists would agree.
    ASSERT_EQ(erwartet.size(), 6u);
    const auto dazu = orakel(ordner, a.holen(basis + "eigen.ics"), von, bis);
    ASSERT_EQ(dazu.size(), 1u);
    erwartet.push_back(dazu[0]);
    std::sort(erwartet.begin(), erwartet.end());
    EXPECT_EQ(a.gespeicherte_vorkommen(), erwartet);
}

// Overrides with RANGE=THISANDFUTURE as the servers store and return them: that occurrence and
// every later one move, with its title and length. The oracle ignores RANGE, so the table is
// worked out by hand.
void ab_hier(const Server& s, const std::filesystem::path& ordner) {
    const auto kalender = dav::dav_erkennung(s.zugang);
    ASSERT_TRUE(kalender) << kalender.error().text();
    const auto jetzt = core::jetzt_ms();
    const auto tag = (jetzt / kTag + 7) * kTag;
    // Everything here is in UTC, so the table below can be checked by adding hours, without a
    // change of the clocks.
    const auto um = [&](std::int64_t tage, std::int64_t stunde, std::int64_t minute = 0) {
        return tag + tage * kTag + stunde * 3'600'000 + minute * 60'000;
    };
    const auto utc = [](std::int64_t ms) { return *core::kompakte_utc_zeit(ms); };
    Ablauf a(s, ordner);
    // The third of five weekly events moves from 9 to 11 and shrinks to half an hour. Those on
    // days 21 and 28 must follow with the same two hours and the same length.
    a.schreiben(
        (*kalender)[0].url.text() + "ab.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Ab//DE\r\n"
        "BEGIN:VEVENT\r\nUID:ab-hier\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:Reihe\r\nDTSTART:" +
            utc(um(0, 9)) + "\r\nDTEND:" + utc(um(0, 10)) +
            "\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:ab-hier\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:Ab hier\r\n"
            "RECURRENCE-ID;RANGE=THISANDFUTURE:" +
            utc(um(14, 9)) + "\r\nDTSTART:" + utc(um(14, 11)) + "\r\nDTEND:" + utc(um(14, 11, 30)) +
            "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // Two of them, a single override between, RDATEs after each: every occurrence as the nearest
    // THISANDFUTURE override at or before it says.
    const auto teil = [&](std::string_view kopf, std::int64_t rid, std::int64_t beginn,
                          std::int64_t ende, std::string_view titel) {
        // `kopf` is the property name with its parameters up to the colon, so one helper writes
        // both a single override and one with RANGE.
        return "BEGIN:VEVENT\r\nUID:zwei\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:" +
               std::string(titel) + "\r\n" + std::string(kopf) + utc(rid) +
               "\r\nDTSTART:" + utc(beginn) + "\r\nDTEND:" + utc(ende) + "\r\nEND:VEVENT\r\n";
    };
    // The rule gives days 0, 2, 4 up to 18, and the RDATEs add 9 and 15. From day 4 on everything
    // is three hours earlier, day 8 stands alone, and from day 12 on everything shifts by one day,
    // two hours and 22 minutes. Day 9 thus follows the first override despite the single one
    // before it, and day 15 at 12:00 becomes day 16 at 14:22.
    a.schreiben(
        (*kalender)[0].url.text() + "zwei.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Ab//DE\r\n"
        "BEGIN:VEVENT\r\nUID:zwei\r\nDTSTAMP:20261101T000000Z\r\nSUMMARY:Zwei\r\nDTSTART:" +
            utc(um(0, 12)) + "\r\nDTEND:" + utc(um(0, 13)) +
            "\r\nRRULE:FREQ=DAILY;INTERVAL=2;COUNT=10\r\nRDATE:" + utc(um(9, 12)) + "," +
            utc(um(15, 12)) + "\r\nEND:VEVENT\r\n" +
            teil("RECURRENCE-ID;RANGE=THISANDFUTURE:", um(4, 12), um(4, 9), um(4, 10), "Früher") +
            teil("RECURRENCE-ID:", um(8, 12), um(8, 15), um(8, 16), "Einzeln") +
            teil("RECURRENCE-ID;RANGE=THISANDFUTURE:", um(12, 12), um(13, 14, 22), um(13, 16),
                 "Später") +
            "END:VCALENDAR\r\n");
    auto pass = zubehoer_abgleichen(a.kern(), std::nullopt, jetzt);
    ASSERT_TRUE(pass) << pass.error().text();
    EXPECT_EQ(pass->klagen, std::vector<std::string>{});
    // Five events of the weekly series and twelve of the other: ten from the rule and two from its
    // RDATEs.
    std::vector<Vorkommen> erwartet = {
        {um(0, 9), um(0, 10), "Reihe"},          {um(7, 9), um(7, 10), "Reihe"},
        {um(14, 11), um(14, 11, 30), "Ab hier"}, {um(21, 11), um(21, 11, 30), "Ab hier"},
        {um(28, 11), um(28, 11, 30), "Ab hier"}, {um(0, 12), um(0, 13), "Zwei"},
        {um(2, 12), um(2, 13), "Zwei"},          {um(4, 9), um(4, 10), "Früher"},
        {um(6, 9), um(6, 10), "Früher"},         {um(8, 15), um(8, 16), "Einzeln"},
        {um(9, 9), um(9, 10), "Früher"},         {um(10, 9), um(10, 10), "Früher"},
        {um(13, 14, 22), um(13, 16), "Später"},  {um(15, 14, 22), um(15, 16), "Später"},
        {um(16, 14, 22), um(16, 16), "Später"},  {um(17, 14, 22), um(17, 16), "Später"},
        {um(19, 14, 22), um(19, 16), "Später"},
    };
    std::sort(erwartet.begin(), erwartet.end());
    EXPECT_EQ(a.gespeicherte_vorkommen(), erwartet);
}

using Ablaufprobe = void (*)(const Server&, const std::filesystem::path&);

// Starts a server of its own for each probe, so no probe sees the events of another. The folder is
// declared before the server and is therefore removed only after it has stopped.
void mit_radicale(Ablaufprobe probe) {
    platform::test::Testordner ordner;
    dav::test::Radicale r(ordner.pfad(), {.mit_kennwort = true});
    // The calendar has to exist before the probe runs, since the probes write into the first one
    // that the discovery finds.
    ASSERT_EQ(r.senden("MKCALENDAR", "/anna/kal/").status, 201);
    auto z = dav::dav_zugang_bauen(dav::DavServer{r.basis() + "/", "anna"}, "geheim",
                                   dav::DavArt::kalender);
    // Checks both levels: that building the access did not fail, and that it gave an access at
    // all. A failed check leaves the function before the probe is called.
    ASSERT_TRUE(z && *z);
    // The server object is a temporary that lives until the call returns, which is long enough for
    // the reference `Ablauf` keeps.
    probe(Server{"Radicale", std::move(**z), "-u anna:geheim"}, ordner.pfad());
}

void mit_xandikos(Ablaufprobe probe) {
    platform::test::Testordner ordner;
    dav::test::Xandikos x(ordner.pfad());
    // No calendar is created here; the probe uses what the discovery finds on the started server.
    auto z =
        dav::dav_zugang_bauen(dav::DavServer{x.basis() + "/", "user"}, "g", dav::DavArt::kalender);
    ASSERT_TRUE(z && *z);
    probe(Server{"Xandikos", std::move(**z), "-u user:g"}, ordner.pfad());
}

void mit_cyrus(Ablaufprobe probe) {
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    platform::test::TlsZertifikat zertifikat(ordner.pfad());
    // Makes the certificate made for this test known to the application's client. It is set before
    // the first connection; `umgebung` is declared before the server and so outlives it.
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    jmap::test::Cyrus c(ordner.pfad(), zertifikat, {.smtp_senke = false});
    // The account is made first, since both the delivery and the access below name it.
    c.benutzer_anlegen("serie@example.org", "geheim1");
    c.einliefern({jmap::test::Cyrus::mail("serie")}, "serie@example.org");
    auto z = dav::dav_zugang_bauen(dav::DavServer{c.basis(), "serie@example.org"}, "geheim1",
                                   dav::DavArt::kalender);
    ASSERT_TRUE(z && *z);
    // curl is given the certificate by option, next to the same sign-in that the access uses.
    probe(Server{"Cyrus", std::move(**z),
                 "--cacert '" + zertifikat.zertifikat.string() + "' -u serie@example.org:geheim1"},
          ordner.pfad());
}

// Each probe appears once per server under a name of its own, so a failure shows at once whether
// one server or the shared code is concerned.
TEST(TermineBeimDavServer, NacheinanderRadicale) { mit_radicale(nacheinander_bearbeiten); }
TEST(TermineBeimDavServer, NacheinanderXandikos) { mit_xandikos(nacheinander_bearbeiten); }
TEST(TermineBeimDavServer, NacheinanderCyrus) { mit_cyrus(nacheinander_bearbeiten); }
TEST(TermineBeimDavServer, UnlesbarerNachbarRadicale) { mit_radicale(unlesbarer_nachbar); }
TEST(TermineBeimDavServer, UnlesbarerNachbarXandikos) { mit_xandikos(unlesbarer_nachbar); }
TEST(TermineBeimDavServer, UnlesbarerNachbarCyrus) { mit_cyrus(unlesbarer_nachbar); }
TEST(TermineBeimDavServer, FremdeZonenRadicale) { mit_radicale(fremde_zonen); }
TEST(TermineBeimDavServer, FremdeZonenXandikos) { mit_xandikos(fremde_zonen); }
TEST(TermineBeimDavServer, FremdeZonenCyrus) { mit_cyrus(fremde_zonen); }
TEST(TermineBeimDavServer, AbHierRadicale) { mit_radicale(ab_hier); }
TEST(TermineBeimDavServer, AbHierXandikos) { mit_xandikos(ab_hier); }
TEST(TermineBeimDavServer, AbHierCyrus) { mit_cyrus(ab_hier); }
TEST(TermineBeimDavServer, RfcLesartenRadicale) { mit_radicale(rfc_lesarten); }
TEST(TermineBeimDavServer, RfcLesartenXandikos) { mit_xandikos(rfc_lesarten); }
TEST(TermineBeimDavServer, RfcLesartenCyrus) { mit_cyrus(rfc_lesarten); }
// The probes from here on use `reihe_anlegen`, whose exceptions gtest reports as a failure of the
// single test.
TEST(TermineBeimDavServer, AusEinerListeRadicale) { mit_radicale(aus_einer_liste); }
TEST(TermineBeimDavServer, AusEinerListeXandikos) { mit_xandikos(aus_einer_liste); }
TEST(TermineBeimDavServer, AusEinerListeCyrus) { mit_cyrus(aus_einer_liste); }
TEST(TermineBeimDavServer, VorkommenHolenRadicale) { mit_radicale(vorkommen_holen); }
TEST(TermineBeimDavServer, VorkommenHolenXandikos) { mit_xandikos(vorkommen_holen); }
TEST(TermineBeimDavServer, VorkommenHolenCyrus) { mit_cyrus(vorkommen_holen); }

}  // namespace
}  // namespace kelvo::app
