// iCalendar and vCard reading and writing, beside libical on the same text, and CardDAV contact
// loading from a real Radicale beside the same requests sent raw. A small driver: each figure is
// the best of several rounds, and the ratios are what to watch.
#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/bestzeit.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/dav/carddav.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/ical_schreiben.hpp"
#include "standards/formats/vcard.hpp"

using namespace kelvo;
using kelvo::bench::bestzeit_ms;

namespace {

// 1,000 events of about 5 KB each: a VTIMEZONE, folded descriptions, quoted parameters.
std::string grosser_kalender() {
    // The zone is written once, ahead of the events, and each DTSTART and DTEND below refers to it
    // by its TZID.
    std::string t =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//DE\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\n"
        "TZOFFSETTO:+0200\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
        "END:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
        "END:VTIMEZONE\r\n";
    // Grows by whole phrases of 33 bytes (the ü takes two in UTF-8) and stops at the first length
    // of 4,600 or more: 140 phrases, 4,620 bytes. Each phrase brings an escaped comma for the
    // reader to undo.
    std::string beschreibung;
    while (beschreibung.size() < 4600) beschreibung += "Tagesordnung\\, Punkt für Punkt; ";
    for (int i = 0; i < 1000; ++i) {
        std::string zeile = "DESCRIPTION:" + beschreibung;
        std::string gefaltet;
        // Cuts the 4,632 bytes of the line every 74 bytes, which gives 63 pieces. A CRLF and one
        // space open each continuation, so none is longer than the 75 bytes iCalendar recommends
        // as the limit. The cut at byte 1,850 falls inside an ü, whose two bytes meet again only
        // once the line is unfolded.
        for (std::size_t p = 0; p < zeile.size(); p += 74) {
            if (p > 0) gefaltet += "\r\n ";
            gefaltet += zeile.substr(p, 74);
        }
        // Only UID and SUMMARY change from event to event. 4 January 2027 is a Monday, so the
        // start agrees with BYDAY=MO. Both CN values hold a comma inside quotes, where it must not
        // separate anything.
        t += "BEGIN:VEVENT\r\nUID:termin-" + std::to_string(i) + "@bench\r\nSUMMARY:Besprechung " +
             std::to_string(i) +
             "\r\nDTSTART;TZID=Europe/Berlin:20270104T090000\r\n"
             "DTEND;TZID=Europe/Berlin:20270104T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
             "ORGANIZER;CN=\"Vireva, Hans\":mailto:hans@example.org\r\n"
             "ATTENDEE;CN=\"Anna, "
             "B.\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:anna@example.org\r\n" +
             gefaltet + "\r\nEND:VEVENT\r\n";
    }
    return t + "END:VCALENDAR\r\n";
}

// The number goes into the UID, so no two cards share one. The escaped comma in ORG and the group
// prefix of item1.EMAIL ask more of a reader than splitting at separators. Both formate and
// carddav build their cards here, so a change moves the figures of both.
std::string karte(int i) {
    const auto n = std::to_string(i);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:karte-" + n + "\r\nN:Name" + n +
           ";Vorname;;;\r\nFN:Vorname Name" + n +
           "\r\nORG:Firma\\, GmbH;Einkauf\r\nitem1.EMAIL;TYPE=WORK:p" + n +
           "@example.org\r\nTEL;TYPE=CELL:+49 30 " + n + "\r\nADR;TYPE=HOME:;;Weg " + n +
           ";Berlin;;10115;DE\r\nBDAY:1980-01-02\r\nEND:VCARD\r\n";
}

void formate() {
    const auto text = grosser_kalender();
    std::printf("Kalender: %zu Bytes, 1000 VEVENTs\n", text.size());
    // The count is checked in every round: a reader that stops early or drops events ends the run
    // instead of looking fast.
    const double eigen = bestzeit_ms(5, [&] {
        auto k = formats::ical_kalender_lesen(text);
        if (!k || k->events.size() != 1000) std::abort();
    });
    // Freeing the tree is timed too, just as the calendar k above is destroyed before its lambda
    // returns.
    const double libical = bestzeit_ms(5, [&] {
        icalcomponent* c = icalparser_parse_string(text.c_str());
        if (c == nullptr) std::abort();
        icalcomponent_free(c);
    });
    std::printf(
        "ical_kalender_lesen %.1f ms, libical icalparser_parse_string %.1f ms, Verhältnis %.2f\n",
        eigen, libical, eigen / libical);
    core::CalendarEvent t;
    t.title = "Neuer Titel";
    // Milliseconds since 1970: 4 January 2027, 08:00 UTC, or 09:00 in Berlin. With the hour added
    // below, it is the same slot the events in the text have.
    t.starts_at = 1'799'049'600'000;
    t.ends_at = t.starts_at + 3'600'000;
    const double schreiben = bestzeit_ms(5, [&] {
        if (!formats::termin_als_ical(t, text, std::nullopt, false)) std::abort();
    });
    std::printf("termin_als_ical über den ganzen Kalender (lesen und schreiben) %.1f ms\n",
                schreiben);

    std::vector<std::string> karten;
    for (int i = 0; i < 1000; ++i) karten.push_back(karte(i));
    std::vector<core::Contact> kontakte;
    // The contacts outlive the lambda because the writing below pairs entry i with card i.
    // Clearing first keeps that pairing and leaves 1,000 entries after five rounds, not 5,000.
    const double lesen = bestzeit_ms(5, [&] {
        kontakte.clear();
        for (const auto& k : karten)
            kontakte.push_back(*formats::kontakt_aus_vcard(k, "k", "b", "id"));
    });
    const double zurueck = bestzeit_ms(5, [&] {
        for (std::size_t i = 0; i < karten.size(); ++i)
            if (!formats::kontakt_als_vcard(kontakte[i], karten[i])) std::abort();
    });
    std::printf("1000 vCards lesen %.1f ms, schreiben %.1f ms\n", lesen, zurueck);
}

void carddav() {
    platform::test::Testordner ordner;
    // The server gets the path of ordner, which is declared first and so destroyed after it.
    dav::test::Radicale r{ordner.pfad()};
    // The collection has to exist before the PUTs below can fill it, and its type has to be
    // addressbook for the multiget reports to apply.
    r.senden(
        "MKCOL", "/anna/buch/",
        R"(<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:A="urn:ietf:params:xml:ns:carddav"><set><prop>)"
        R"(<resourcetype><collection/><A:addressbook/></resourcetype></prop></set></mkcol>)");
    for (int i = 0; i < 2000; ++i)
        r.senden("PUT", "/anna/buch/k" + std::to_string(i) + ".vcf", karte(i),
                 {{"Content-Type", "text/vcard"}});
    auto teil = dav::dav_teil_bauen("k", dav::DavServer{r.basis() + "/anna/buch/", "anna"},
                                    std::nullopt, "geheim", "");
    std::size_t anzahl = 0;
    const double laden = bestzeit_ms(3, [&] {
        auto k = dav::carddav_kontakte_laden(*teil, "");
        if (!k) std::abort();
        anzahl = k->size();
    });
    // The same requests without any reading: discovery's one PROPFIND, the listing, 50 REPORTs.
    const std::string ns = std::string(dav::kDavNamensraeume);
    // Body s asks for cards 40s to 40s + 39, so the last one (s = 49) ends at 1999 and the 50
    // bodies name each stored card once. They are built before the clock starts, which leaves only
    // the sending in the raw figure.
    std::vector<std::string> koerper;
    for (int s = 0; s < 50; ++s) {
        std::string b =
            "<a:addressbook-multiget " + ns + "><d:prop><d:getetag/><a:address-data/></d:prop>";
        for (int i = s * 40; i < s * 40 + 40; ++i)
            b += "<d:href>/anna/buch/k" + std::to_string(i) + ".vcf</d:href>";
        koerper.push_back(b + "</a:addressbook-multiget>");
    }
    platform::HttpKlient client;
    // The body is taken by value: each round copies it from the prepared list, which therefore
    // survives all three rounds, and the copy is then moved into the request.
    const auto senden = [&](const std::string& methode, const std::string& tiefe,
                            std::string body) {
        platform::HttpAnfrage a{methode,
                                r.basis() + "/anna/buch/",
                                {{"Authorization", "Basic YW5uYTpnZWhlaW0="},
                                 {"Depth", tiefe},
                                 {"Content-Type", "application/xml"}},
                                std::move(body)};
        if (!client.senden(a)) std::abort();
    };
    // 1 + 1 + 50 requests, one after the other. The 52 in the line printed below is fixed text, so
    // another number of cards or of hrefs per body has to be carried over there by hand.
    const double roh = bestzeit_ms(3, [&] {
        senden("PROPFIND", "0",
               "<d:propfind " + ns +
                   "><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>");
        senden(
            "PROPFIND", "1",
            "<d:propfind " + ns + "><d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>");
        for (const auto& b : koerper) senden("REPORT", "1", b);
    });
    std::printf(
        "carddav_kontakte_laden %zu Karten %.1f ms (52 Anfragen), roh %.1f ms, Verhältnis %.2f\n",
        anzahl, laden, roh, laden / roh);
}

}  // namespace

// The formats need no server, so their figures are out before Radicale is started.
int main() {
    formate();
    carddav();
}
