// The calendar page against Radicale (the fixture in live_seite.hpp): events
// of the current week go in by raw PUT, the page (ui/e2e/kalender.e2e.mjs)
// brings them in with the accessory sync, moves, creates and deletes in
// Chromium, and afterwards Radicale itself is read here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "shell/e2e/live_seite.hpp"

namespace kelvo::shell {
namespace {

using test::LiveSeite;

// Wall-clock times in Berlin, as the page sees them (the test and the
// program run with TZ=Europe/Berlin).
std::time_t berlin(int tage_ab_montag, int stunde, int minute) {
    const std::time_t jetzt = std::time(nullptr);
    std::tm l{};
    localtime_r(&jetzt, &l);
    std::tm z{};
    z.tm_year = l.tm_year;
    z.tm_mon = l.tm_mon;
    z.tm_mday = l.tm_mday - (l.tm_wday + 6) % 7 + tage_ab_montag;
    z.tm_hour = stunde;
    z.tm_min = minute;
    z.tm_isdst = -1;
    return std::mktime(&z);
}

// iCalendar values: a UTC date-time ("…Z") or a local date.
std::string ical(std::time_t t, bool utc) {
    std::tm z{};
    if (utc)
        gmtime_r(&t, &z);
    else
        localtime_r(&t, &z);
    char text[24];
    std::strftime(text, sizeof text, utc ? "%Y%m%dT%H%M%SZ" : "%Y%m%d", &z);
    return text;
}
std::string utc_text(std::time_t t) { return ical(t, true); }
std::string datum_text(std::time_t t) { return ical(t, false); }

// A calendar object: the event's properties, then further whole components.
std::string kalender(const std::string& ereignis, const std::string& weitere = {}) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kelvo-test//"
           "DE\r\nBEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\n" +
           ereignis + "END:VEVENT\r\n" + weitere + "END:VCALENDAR\r\n";
}

// The VEVENT of the collection whose SUMMARY is `titel`.
std::optional<std::string> ereignis(const std::string& sammlung, const std::string& titel) {
    const auto stelle = sammlung.find("SUMMARY:" + titel + "\r\n");
    if (stelle == std::string::npos) return std::nullopt;
    const auto beginn = sammlung.rfind("BEGIN:VEVENT", stelle);
    const auto ende = sammlung.find("END:VEVENT", stelle);
    return sammlung.substr(beginn, ende - beginn);
}

// DTSTART or DTEND of an event as an instant: UTC ("…Z") or a wall-clock time in Berlin.
std::optional<std::time_t> zeitpunkt(const std::string& ereignis, const std::string& name) {
    const auto stelle = ereignis.find("\r\n" + name);
    if (stelle == std::string::npos) return std::nullopt;
    const auto doppelpunkt = ereignis.find(':', stelle + 2);
    const auto wert =
        ereignis.substr(doppelpunkt + 1, ereignis.find("\r\n", doppelpunkt) - doppelpunkt - 1);
    std::tm z{};
    if (wert.size() < 15 || std::sscanf(wert.c_str(), "%4d%2d%2dT%2d%2d%2d", &z.tm_year, &z.tm_mon,
                                        &z.tm_mday, &z.tm_hour, &z.tm_min, &z.tm_sec) != 6)
        return std::nullopt;
    z.tm_year -= 1900;
    z.tm_mon -= 1;
    z.tm_isdst = -1;
    return wert.back() == 'Z' ? timegm(&z) : std::mktime(&z);
}

class Kalenderseite : public LiveSeite {
  protected:
    Kalenderseite() {
        umgebung.setzen("TZ", "Europe/Berlin");
        tzset();
    }
    ~Kalenderseite() override { tzset(); }

    void ablegen_ics(const std::string& name, const std::string& ereignis,
                     const std::string& weitere = {}) {
        const auto antwort =
            radicale.senden("PUT", std::string(kKalender) + name + ".ics",
                            kalender(ereignis, weitere), {{"Content-Type", "text/calendar"}});
        ASSERT_EQ(antwort.status, 201) << antwort.body;
    }
    std::string sammlung() { return radicale.senden("GET", kKalender).body; }
};

// Seeded for the current week: a timed event on Monday, an all-day one on
// Wednesday, a weekly series from two weeks back without next week's
// meeting, and an event with three invited. The page moves, creates,
// deletes and colours; Radicale keeps what it did.
TEST_F(Kalenderseite, TermineImKalender) {
    const auto abstimmung = berlin(0, 9, 30);
    ASSERT_NO_FATAL_FAILURE(ablegen_ics(
        "abstimmung",
        "UID:abstimmung\r\nSUMMARY:Abstimmung Vertrieb\r\nDTSTART:" + utc_text(abstimmung) +
            "\r\nDTEND:" + utc_text(abstimmung + 45 * 60) + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(ablegen_ics(
        "messetag",
        "UID:messetag\r\nSUMMARY:Messetag\r\nDTSTART;VALUE=DATE:" + datum_text(berlin(2, 12, 0)) +
            "\r\nDTEND;VALUE=DATE:" + datum_text(berlin(3, 12, 0)) + "\r\n"));
    // Radicale 3.1.8 does not expand series, and the core takes no rule it
    // would have to expand itself: the sync gets a plain first meeting with
    // two meetings of its own (RECURRENCE-ID); the page puts the rule (with
    // next week's meeting taken out) in before it opens the whole series.
    const auto serie = berlin(-14, 8, 0);
    const auto treffen = [&](std::time_t t) {
        return "BEGIN:VEVENT\r\nUID:jourfixe\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Jour "
               "fixe\r\nRECURRENCE-ID:" +
               utc_text(t) + "\r\nDTSTART:" + utc_text(t) + "\r\nDTEND:" + utc_text(t + 30 * 60) +
               "\r\nEND:VEVENT\r\n";
    };
    const auto erstes = [&](const std::string& regel) {
        return "UID:jourfixe\r\nSUMMARY:Jour fixe\r\nDTSTART:" + utc_text(serie) +
               "\r\nDTEND:" + utc_text(serie + 30 * 60) + "\r\n" + regel;
    };
    const auto eigene = treffen(serie + 7 * 86'400) + treffen(serie + 14 * 86'400);
    ASSERT_NO_FATAL_FAILURE(ablegen_ics("jourfixe", erstes(""), eigene));
    const auto reihe = kalender(
        erstes("RRULE:FREQ=WEEKLY;COUNT=8\r\nEXDATE:" + utc_text(serie + 21 * 86'400) + "\r\n"),
        eigene);
    umgebung.setzen("KELVO_REIHE_ZIEL", radicale.basis() + kKalender + "jourfixe.ics");
    umgebung.setzen("KELVO_REIHE", reihe);
    umgebung.setzen("NODE_EXTRA_CA_CERTS", zertifikat.zertifikat.string());
    const auto kunde = berlin(1, 14, 0);
    ASSERT_NO_FATAL_FAILURE(ablegen_ics(
        "kunde", "UID:kunde\r\nSUMMARY:Kundentermin\r\nDTSTART:" + utc_text(kunde) +
                     "\r\nDTEND:" + utc_text(kunde + 3600) + "\r\nORGANIZER:mailto:" + benutzer +
                     "\r\nATTENDEE:mailto:jonas@kelvo.test\r\nATTENDEE:mailto:miriam@kelvo.test\r\n"
                     "ATTENDEE:mailto:felix@kelvo.test\r\n"));

    ASSERT_NO_FATAL_FAILURE(seite("kalender.e2e.mjs"));

    const auto alles = sammlung();
    // Moved from Monday to Thursday: same wall-clock time, same length.
    const auto verschoben = ereignis(alles, "Abstimmung Vertrieb");
    ASSERT_TRUE(verschoben) << alles;
    const auto beginn = zeitpunkt(*verschoben, "DTSTART");
    const auto ende = zeitpunkt(*verschoben, "DTEND");
    ASSERT_TRUE(beginn && ende) << *verschoben;
    EXPECT_EQ(*beginn, berlin(3, 9, 30)) << *verschoben;
    EXPECT_EQ(*ende - *beginn, 45 * 60) << *verschoben;
    // Deleted.
    EXPECT_EQ(ereignis(alles, "Messetag"), std::nullopt) << alles;
    // Created: two whole days, a meeting (without the invited, whom this core
    // cannot invite over CalDAV yet), a series of three.
    const auto zwei = ereignis(alles, "Zwei Messetage");
    ASSERT_TRUE(zwei) << alles;
    EXPECT_NE(zwei->find("DTSTART;VALUE=DATE:" + datum_text(berlin(4, 12, 0))), std::string::npos)
        << *zwei;
    EXPECT_NE(zwei->find("DTEND;VALUE=DATE:" + datum_text(berlin(6, 12, 0))), std::string::npos)
        << *zwei;
    const auto besprechung = ereignis(alles, "Besprechung Budget");
    ASSERT_TRUE(besprechung) << alles;
    EXPECT_EQ(besprechung->find("ATTENDEE"), std::string::npos) << *besprechung;
    const auto drei = ereignis(alles, "Serie drei Mal");
    ASSERT_TRUE(drei) << alles;
    EXPECT_NE(drei->find("RRULE:FREQ=WEEKLY;COUNT=3"), std::string::npos) << *drei;
    // Opened as a whole and left: the series keeps its rule and its exception.
    EXPECT_NE(alles.find("EXDATE:" + utc_text(serie + 21 * 86'400)), std::string::npos) << alles;
}

}  // namespace
}  // namespace kelvo::shell
