// The provider-bound tools through the router against a real Radicale, reached by the standard
// account's CalDAV and CardDAV provider as the program reaches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/mail/adapter.hpp"

namespace kelvo::mitarbeiter {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The event carries one property of each kind that an edit of the title could drop: a recurrence
// of four weekly dates, an organizer, an attendee with a reply, and a description. The lines end
// in CRLF, as iCalendar requires.
constexpr std::string_view kSerie =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//Kalender//DE\r\nBEGIN:VEVENT\r\n"
    "UID:serie-1\r\nDTSTAMP:20240201T090000Z\r\nDTSTART:20240301T100000Z\r\n"
    "DTEND:20240301T110000Z\r\nSUMMARY:Jour fixe\r\nDESCRIPTION:Agenda und Protokoll\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=4\r\nORGANIZER;CN=Olga:mailto:olga@example.org\r\n"
    "ATTENDEE;CN=Bert;PARTSTAT=ACCEPTED:mailto:bert@example.org\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

class RouterRadicale : public ::testing::Test {
  protected:
    // The body runs once all members exist, so the certificate is already written, and before
    // SetUp, so the variable OpenSSL reads for its trust file is in place before the adapter is
    // built.
    RouterRadicale() { umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string()); }

    // A fatal failure here keeps gtest from running the test body. The tests may therefore use
    // `b`, `db` and both collections without checking them again.
    void SetUp() override {
        ASSERT_EQ(r.senden("MKCALENDAR", "/anna/kal/").status, 201);
        ASSERT_EQ(r.adressbuch_anlegen("/anna/buch/"), 201);
        mail::Einstellungen e;
        // Both mail entries name port 1 on loopback, where this fixture starts no server. Only the
        // two DAV entries lead to the Radicale of the test.
        e.imap = mail::Mailserver{"127.0.0.1", 1, mail::Sicherheit::tls, "anna"};
        e.smtp = mail::Mailserver{"127.0.0.1", 1, mail::Sicherheit::tls, "anna"};
        e.caldav = dav::DavServer{r.basis() + "/", "anna"};
        e.carddav = dav::DavServer{r.basis() + "/", "anna"};
        auto a = mail::imap_adapter_neu(
            "a", std::move(e), mail::Geheimnisse{"i", "s", "geheim", "geheim"}, "/nirgends");
        ASSERT_TRUE(a) << a.error().text();
        b.emplace(test::betrieb_mit(daten.pfad(), *a));
        auto d = mitarbeiter_db_oeffnen(daten.pfad());
        ASSERT_TRUE(d) << d.error();
        db = std::move(*d);
    }

    // Folds the three outcomes of a call into one string. The value is dereferenced last, once an
    // error and a busy core are ruled out. The local `r` hides the server member of the same name.
    std::string ruf(std::string_view name, const json& a) {
        Verteilerkontext k{*db, *b, delegaten, schale, nullptr};
        auto r = werkzeugruf_verteilen(k, name, a);
        if (const auto* f = r.als_fehler()) return "Fehler: " + f->text;
        if (r.ist_kern_besetzt()) return "besetzt";
        return core::json::dump(*r.als_wert());
    }
    // Reads from the server's storage folder and past the adapter, so a test sees what was really
    // stored. `pfad` must begin with a slash, since it is appended directly to the folder name.
    std::string datei(const std::string& pfad) const {
        return platform::test::dateiinhalt(r.ablage() / ("collection-root" + pfad));
    }

    // The order of these members matters: the certificate is written into `ordner`, and the server
    // is started with that folder and the certificate's two files. Members are built in the order
    // of declaration and destroyed in reverse.
    platform::test::Testordner ordner;
    platform::test::Testordner daten;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    platform::test::Umgebung umgebung;
    dav::test::Radicale r{ordner.pfad(),
                          {.mit_kennwort = true,
                           .zertifikat = zertifikat.zertifikat,
                           .schluessel = zertifikat.schluessel}};
    // Empty until SetUp has run, because building the adapter and opening the database can fail
    // there; `ruf` dereferences both.
    std::optional<app::Betrieb> b;
    std::optional<MitarbeiterDb> db;
    Werkzeugdelegaten delegaten;
    Schalendienste schale;
};

// The event lies only at the provider; a change of its title keeps the attendee, the
// recurrence and the description there.
TEST_F(RouterRadicale, TerminAendernBehaeltTeilnehmerSerieUndText) {
    ASSERT_EQ(r.senden("PUT", "/anna/kal/serie-1.ics", std::string(kSerie),
                       {{"Content-Type", "text/calendar"}})
                  .status,
              201);
    // The identifier joins the resource's address with the ETag the server reports now, so it
    // names the event in exactly this version.
    const auto etag = std::string(*r.senden("GET", "/anna/kal/serie-1.ics").kopfzeile("etag"));
    const auto id =
        dav::dav_kennung_als_text(dav::Kennung{r.basis() + "/anna/kal/serie-1.ics", etag, {}});
    const auto antwort =
        ruf("kalender.speichern", {{"konto", "a"}, {"kennung", id}, {"titel", "Jour fixe neu"}});
    // Only the start is compared, since the identifier holds an address and an ETag that differ
    // from run to run. It is an ASSERT because the answer is parsed further down.
    ASSERT_TRUE(antwort.starts_with(R"({"geaendert":true,"kennung":")")) << antwort;
    const auto ics = datei("/anna/kal/serie-1.ics");
    EXPECT_NE(ics.find("SUMMARY:Jour fixe neu"), std::string::npos) << ics;
    EXPECT_NE(ics.find("ATTENDEE"), std::string::npos) << ics;
    EXPECT_NE(ics.find("mailto:bert@example.org"), std::string::npos) << ics;
    EXPECT_NE(ics.find("RRULE:FREQ=WEEKLY;COUNT=4"), std::string::npos) << ics;
    EXPECT_NE(ics.find("DESCRIPTION:Agenda und Protokoll"), std::string::npos) << ics;
    EXPECT_NE(ics.find("ORGANIZER"), std::string::npos) << ics;

    // The edit rewrote the resource, so the cancellation takes the identifier from the answer;
    // `id` still holds the ETag from before the change.
    const auto neue_id = json::parse(antwort)["kennung"].get<std::string>();
    EXPECT_EQ(ruf("kalender.absagen", {{"konto", "a"}, {"kennung", neue_id}}),
              R"({"abgesagt":true})");
    EXPECT_FALSE(fs::exists(r.ablage() / "collection-root/anna/kal/serie-1.ics"));
}

TEST_F(RouterRadicale, KontaktMitUndOhneAnschrift) {
    const json anschrift{{"art", "privat"}, {"strasse", "Lindenweg 3"},
                         {"plz", "10115"},  {"ort", "Berlin"},
                         {"region", ""},    {"land", "Deutschland"}};
    const auto neu = ruf("kontakte.speichern", {{"konto", "a"},
                                                {"name", "Ada Lovelace"},
                                                {"adressen", {"ada@example.org"}},
                                                {"ordner", r.basis() + "/anna/buch/"},
                                                {"anschrift", anschrift}});
    ASSERT_TRUE(neu.starts_with(R"({"kennung":")")) << neu;
    // The test does not know the file's name and takes the first .vcf it meets, which is definite
    // only while the book holds a single contact. Without a file the result is an empty string.
    auto vcard = [&] {
        for (const auto& e : fs::directory_iterator(r.ablage() / "collection-root/anna/buch"))
            if (e.path().extension() == ".vcf") return platform::test::dateiinhalt(e.path());
        return std::string();
    };
    EXPECT_NE(vcard().find("Lindenweg 3"), std::string::npos) << vcard();
    const auto id = json::parse(neu)["kennung"].get<std::string>();
    // The call tells null from a missing argument: `anschrift` is null and the postal address
    // goes, `adressen` is left out and the mail address stays.
    const auto ohne =
        ruf("kontakte.speichern",
            {{"konto", "a"}, {"kennung", id}, {"name", "Ada Lovelace"}, {"anschrift", nullptr}});
    ASSERT_TRUE(ohne.starts_with(R"({"kennung":")")) << ohne;
    // An empty string would pass this check as well; the search for the mail address after it
    // proves that a card was read.
    EXPECT_EQ(vcard().find("ADR"), std::string::npos) << vcard();
    EXPECT_NE(vcard().find("ada@example.org"), std::string::npos) << vcard();
}

// A change the co-worker makes at the provider shows in the views once, as after the command:
// the stamp rises by one for each change that went through, and a refused one leaves it.
TEST_F(RouterRadicale, AnbieteraenderungErhoehtDenStandEinmal) {
    const std::string buch = r.basis() + "/anna/buch/";
    std::string kontakt;
    const struct {
        const char* werkzeug;
        // A function and not a finished value, because the last row needs the identifier that the
        // row before it only yields during the loop. The rows must keep their order for that.
        std::function<json()> argumente;
        bool erfolg;
    } faelle[] = {
        {"kalender.anlegen",
         [] {
             return json{{"konto", "a"},
                         {"titel", "Abstimmung"},
                         {"beginnMs", 1'900'000'000'000},
                         {"endeMs", 1'900'003'600'000}};
         },
         true},
        {"kalender.anlegen",
         [] {
             // The end lies one second before the beginning, so the call is refused and the stamp
             // must stay as it was.
             return json{
                 {"konto", "a"}, {"titel", "Rückwärts"}, {"beginnMs", 2000}, {"endeMs", 1000}};
         },
         false},
        {"kontakte.speichern",
         [&] {
             return json{{"konto", "a"}, {"name", "Grace Hopper"}, {"ordner", buch}};
         },
         true},
        {"kontakte.entfernen",
         [&] {
             return json{{"konto", "a"}, {"kennung", kontakt}};
         },
         true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.werkzeug);
        const auto vorher = b->stand->load();
        const auto antwort = ruf(f.werkzeug, f.argumente());
        EXPECT_EQ(!antwort.starts_with("Fehler: "), f.erfolg) << antwort;
        EXPECT_EQ(b->stand->load(), vorher + (f.erfolg ? 1 : 0));
        if (std::string_view(f.werkzeug) == "kontakte.speichern" && f.erfolg)
            kontakt = json::parse(antwort)["kennung"].get<std::string>();
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
