// Calendars and contacts of a standard account against a real Radicale: `list_events` over a
// month with 1,000 events and `list_contacts` of 1,000 cards, each beside curl sending the same
// requests (one process, one connection), with the share of the adapter's time spent parsing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bench/bestzeit.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/dav/caldav.hpp"
#include "standards/dav/multistatus.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/vcard.hpp"
#include "standards/mail/adapter.hpp"

using namespace kelvo;
using kelvo::bench::bestzeit_ms;

namespace {

// Reads the bytes unchanged in binary mode; a file that cannot be opened gives an empty string,
// not an error.
std::string datei_lesen(const std::filesystem::path& p) {
    std::ifstream ein(p, std::ios::binary);
    std::stringstream s;
    s << ein.rdbuf();
    return s.str();
}

// One curl process for all requests, chained with --next so that they share the connection.
struct CurlLauf {
    // Holds the request bodies, and for holen also the answer.
    std::filesystem::path ordner;
    std::string basis;
    // Grows with each anfrage and starts with a space, so senden can append it directly to the
    // command.
    std::string args;
    int n = 0;

    // Sends nothing yet: it writes the body to a file and appends the request's options to args.
    // The numbered file names keep every body on disk until senden runs, which may happen several
    // times.
    void anfrage(const std::string& methode, const std::string& pfad, const std::string& tiefe,
                 const std::string& body) {
        const auto datei = ordner / ("curl-" + std::to_string(n++) + ".xml");
        std::ofstream(datei, std::ios::binary) << body;
        // The separator goes between requests, not before the first. curl forgets most options
        // after --next, which is why certificate, login and headers are repeated for each request.
        if (!args.empty()) args += " --next";
        // SSL_CERT_FILE must be set before this call, since a std::string cannot be built from a
        // null pointer; main sets it first.
        args += " -s -o /dev/null --cacert " + std::string(std::getenv("SSL_CERT_FILE")) +
                " -u anna:geheim -X " + methode + " -H 'Depth: " + tiefe +
                "' -H 'Content-Type: application/xml' --data-binary @" + datei.string() + " '" +
                basis + pfad + "'";
    }
    // Runs the collected requests in order and drops the answers. The measured time includes
    // starting the shell and the curl process.
    void senden() const {
        if (std::system(("curl --fail" + args).c_str()) != 0) {
            std::fprintf(stderr, "curl fehlgeschlagen\n");
            std::abort();
        }
    }
    // Fetches one answer for the parsing measurement, in a curl process of its own and outside the
    // timed part. Body and answer files have fixed names, so each call overwrites the previous
    // ones; the text is returned before that can happen.
    [[nodiscard]] std::string holen(const std::string& pfad, const std::string& tiefe,
                                    const std::string& body) const {
        const auto datei = ordner / "curl-holen.xml";
        std::ofstream(datei, std::ios::binary) << body;
        const auto aus = ordner / "curl-antwort.xml";
        const std::string befehl = "curl --fail -s --cacert " +
                                   std::string(std::getenv("SSL_CERT_FILE")) +
                                   " -u anna:geheim -X REPORT -H 'Depth: " + tiefe +
                                   "' -H 'Content-Type: application/xml' --data-binary @" +
                                   datei.string() + " '" + basis + pfad + "' -o " + aus.string();
        // With --fail an HTTP status of 400 or above also ends curl with a nonzero code, so an
        // error page is never parsed as an answer.
        if (std::system(befehl.c_str()) != 0) std::abort();
        return datei_lesen(aus);
    }
};

// Builds an account with exactly one DAV server, for calendars or for contacts, depending on
// kalender.
std::shared_ptr<mail::ImapAdapter> adapter(const std::string& basis, bool kalender) {
    mail::Einstellungen e;
    // The mail servers only fill the settings; the benchmark calls nothing but list_events and
    // list_contacts on this adapter.
    e.imap = mail::Mailserver{"127.0.0.1", 1, mail::Sicherheit::tls, "anna"};
    e.smtp = mail::Mailserver{"127.0.0.1", 1, mail::Sicherheit::tls, "anna"};
    (kalender ? e.caldav : e.carddav) = dav::DavServer{basis, "anna"};
    // The last two secrets are the password that the curl requests send as well.
    auto a = mail::imap_adapter_neu("k", std::move(e),
                                    mail::Geheimnisse{"i", "s", "geheim", "geheim"}, "/nirgends");
    if (!a) std::abort();
    return *a;
}

std::string termin(int i) {
    // Days run from 1 to 28 and hours from 6 to 19, so every event lies inside March 2027. For i =
    // 999 the day is 1 + 19 = 20 and the hour 6 + 35 % 14 = 13, from 13:00 to 13:30 UTC. After 28
    // * 14 = 392 events the slots repeat, but the UID stays unique through i.
    const int tag = 1 + i % 28;
    const int stunde = 6 + (i / 28) % 14;
    char start[64], ende[64];
    std::snprintf(start, sizeof start, "202703%02dT%02d0000Z", tag, stunde);
    std::snprintf(ende, sizeof ende, "202703%02dT%02d3000Z", tag, stunde);
    // iCalendar separates lines with CRLF and needs a comma in a text value escaped, hence the
    // doubled backslash in the description.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//DE\r\nBEGIN:VEVENT\r\nUID:t" +
           std::to_string(i) + "@bench\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:Besprechung " +
           std::to_string(i) + "\r\nDTSTART:" + start + "\r\nDTEND:" + ende +
           "\r\nLOCATION:Raum 4\r\nDESCRIPTION:Tagesordnung\\, Punkt für Punkt\r\nEND:VEVENT\r\n"
           "END:VCALENDAR\r\n";
}

// UID, name, address and phone number all carry i, so no two cards are alike; the escaped comma in
// ORG gives the parser an escape to resolve.
std::string karte(int i) {
    const auto n = std::to_string(i);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:karte-" + n + "\r\nN:Name" + n +
           ";Vorname;;;\r\nFN:Vorname Name" + n + "\r\nORG:Firma\\, GmbH\r\nEMAIL;TYPE=WORK:p" + n +
           "@example.org\r\nTEL;TYPE=CELL:+49 30 " + n + "\r\nADR;TYPE=HOME:;;Weg " + n +
           ";Berlin;;10115;DE\r\nEND:VCARD\r\n";
}

// A std::string, so that string literals can be joined to it with + on either side.
const std::string kNs = std::string(dav::kDavNamensraeume);

void kalender(const platform::test::Testordner& ordner, const dav::test::Radicale& r) {
    // The collection has to exist before events can be put into it.
    r.senden("MKCALENDAR", "/anna/kal/");
    for (int i = 0; i < 1000; ++i)
        r.senden("PUT", "/anna/kal/t" + std::to_string(i) + ".ics", termin(i),
                 {{"Content-Type", "text/calendar"}});
    auto a = adapter(r.basis() + "/anna/kal/", true);
    const std::int64_t von = 1'803'859'200'000;  // 2027-03-01T00:00:00Z
    // LL is needed: 31 * 86,400,000 = 2,678,400,000 exceeds a 32-bit int. The end is
    // 2027-04-01T00:00:00Z.
    const std::int64_t bis = von + 31LL * 86'400'000;
    std::size_t anzahl = 0;
    const double eigen = bestzeit_ms(3, [&] {
        auto auszug = a->list_events(von, bis);
        // A listing that reports single errors counts as failed too, since its time would stand
        // for less work.
        if (!auszug || !auszug->fehler.empty()) {
            std::fprintf(stderr, "%s\n",
                         auszug ? auszug->fehler.front().c_str() : auszug.error().text().c_str());
            std::abort();
        }
        anzahl = auszug->events.size();
    });
    // The same window as the adapter's call, turned into the time texts of the query.
    const std::string abfrage =
        dav::caldav_abfrage(*dav::caldav_zeittext(von), *dav::caldav_zeittext(bis));
    CurlLauf curl{ordner.pfad(), r.basis(), {}, 0};
    curl.anfrage(
        "PROPFIND", "/anna/kal/", "0",
        "<d:propfind " + kNs + "><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>");
    curl.anfrage("REPORT", "/anna/kal/", "1", abfrage);
    // The listing asks for every stored series too.
    curl.anfrage("REPORT", "/anna/kal/", "1", dav::caldav_serienabfrage());
    const double roh = bestzeit_ms(3, [&] { curl.senden(); });
    // Only the answer to the month query is fetched again for parsing; senden discarded it, and
    // the answer to the series query is not part of the parsing time.
    const std::string antwort = curl.holen("/anna/kal/", "1", abfrage);
    const double lesen = bestzeit_ms(3, [&] {
        auto eintraege = dav::dav_multistatus_lesen(antwort, dav::DavArt::kalender);
        if (!eintraege) std::abort();
        // Each entry must carry its calendar text and at least one event, as the ones stored above
        // do; only the first event of an entry is converted.
        for (const auto& e : *eintraege) {
            auto baum = formats::ical_kalender_lesen(*e.daten);
            if (!baum || !formats::termin_aus_ical(baum->events.front().properties, "k", "s", "id"))
                std::abort();
        }
    });
    std::printf(
        "list_events %zu Termine in einem Monat %.1f ms, curl %.1f ms, Verhältnis %.2f, Lesen %.1f "
        "ms (%.0f %%)\n",
        anzahl, eigen, roh, eigen / roh, lesen, 100.0 * lesen / eigen);
}

void kontakte(const platform::test::Testordner& ordner, const dav::test::Radicale& r) {
    // A plain MKCOL would create an ordinary collection; the body's resource type makes it an
    // address book.
    r.senden(
        "MKCOL", "/anna/buch/",
        R"(<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:A="urn:ietf:params:xml:ns:carddav"><set><prop>)"
        R"(<resourcetype><collection/><A:addressbook/></resourcetype></prop></set></mkcol>)");
    for (int i = 0; i < 1000; ++i)
        r.senden("PUT", "/anna/buch/k" + std::to_string(i) + ".vcf", karte(i),
                 {{"Content-Type", "text/vcard"}});
    auto a = adapter(r.basis() + "/anna/buch/", false);
    std::size_t anzahl = 0;
    const double eigen = bestzeit_ms(3, [&] {
        auto k = a->list_contacts();
        if (!k) {
            std::fprintf(stderr, "%s\n", k.error().text().c_str());
            std::abort();
        }
        anzahl = k->size();
    });
    // Discovery, the listing and 25 multigets of 40.
    std::vector<std::string> koerper;
    // Block s covers the cards s * 40 to s * 40 + 39, so the last one, s = 24, asks for 960 to 999
    // and all 1000 are requested once.
    for (int s = 0; s < 25; ++s) {
        std::string b =
            "<a:addressbook-multiget " + kNs + "><d:prop><d:getetag/><a:address-data/></d:prop>";
        for (int i = s * 40; i < s * 40 + 40; ++i)
            b += "<d:href>/anna/buch/k" + std::to_string(i) + ".vcf</d:href>";
        koerper.push_back(b + "</a:addressbook-multiget>");
    }
    // The file numbers start at 0 again and overwrite the calendar run's bodies, which are no
    // longer needed by then.
    CurlLauf curl{ordner.pfad(), r.basis(), {}, 0};
    curl.anfrage(
        "PROPFIND", "/anna/buch/", "0",
        "<d:propfind " + kNs + "><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>");
    curl.anfrage(
        "PROPFIND", "/anna/buch/", "1",
        "<d:propfind " + kNs + "><d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>");
    for (const auto& b : koerper) curl.anfrage("REPORT", "/anna/buch/", "1", b);
    const double roh = bestzeit_ms(3, [&] { curl.senden(); });
    std::vector<std::string> antworten;
    // The answers are collected before timing starts, so the measurement below covers parsing
    // alone.
    for (const auto& b : koerper) antworten.push_back(curl.holen("/anna/buch/", "1", b));
    const double lesen = bestzeit_ms(3, [&] {
        for (const auto& antwort : antworten) {
            auto eintraege = dav::dav_multistatus_lesen(antwort, dav::DavArt::adressbuch);
            if (!eintraege) std::abort();
            // A card that cannot be converted aborts, so the parsing time stands for all cards in
            // the answers.
            for (const auto& e : *eintraege)
                if (!formats::kontakt_aus_vcard(*e.daten, "k", "b", "id")) std::abort();
        }
    });
    std::printf(
        "list_contacts %zu Karten %.1f ms, curl %.1f ms, Verhältnis %.2f, Lesen %.1f ms (%.0f "
        "%%)\n",
        anzahl, eigen, roh, eigen / roh, lesen, 100.0 * lesen / eigen);
}

}  // namespace

int main() {
    // Declared first and so destroyed last: the certificate and the server both work with this
    // folder.
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat(ordner.pfad());
    ::setenv("SSL_CERT_FILE", zertifikat.zertifikat.string().c_str(), 1);
    // Password and TLS are on, so adapter and curl both pay for login and encryption.
    dav::test::Radicale r{ordner.pfad(),
                          {.mit_kennwort = true,
                           .zertifikat = zertifikat.zertifikat,
                           .schluessel = zertifikat.schluessel}};
    kalender(ordner, r);
    kontakte(ordner, r);
}
