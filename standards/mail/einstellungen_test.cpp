/*
 * Pins the settings check to its exact German sentences, and the JSON forms to what they accept
 * and refuse. The table test starts each case from the same valid settings, applies the case's
 * change and compares the outcome, so a failure points at that change. The JSON test reads a short
 * text, writes and rereads a changed copy, and then tries malformed ones.
 */
#include "standards/mail/einstellungen.hpp"

#include <gtest/gtest.h>

#include "core/docs.hpp"

namespace kelvo::mail {
namespace {

// The baseline has to pass the check as it stands: case "gut" proves that, and the failing cases
// rely on it to fail for their own change alone. DAV, folder names and the sender's name stay
// unset, which is valid.
Einstellungen gute() {
    Einstellungen e;
    e.imap = Mailserver{"imap.example.org", 993, Sicherheit::tls, "ich"};
    e.smtp = Mailserver{"smtp.example.org", 465, Sicherheit::tls, "ich"};
    return e;
}

TEST(Einstellungen, PruefungMitIhrenTexten) {
    struct Fall {
        const char* name;
        // The lambdas capture nothing and so convert to this plain function pointer; a case cannot
        // carry state into the next one.
        void (*aendern)(Einstellungen&);
        const char* text;  // nullptr: passes
    };
    const Fall faelle[] = {
        {"gut", [](Einstellungen&) {}, nullptr},
        {"leerzeichen hinten", [](Einstellungen& e) { e.imap.host = "imap.example.org "; },
         "IMAP: Servername, Port und Benutzername vollständig eintragen."},
        {"schema", [](Einstellungen& e) { e.smtp.host = "smtp://x"; },
         "SMTP: Servername, Port und Benutzername vollständig eintragen."},
        {"benutzerteil", [](Einstellungen& e) { e.imap.host = "ich@imap"; },
         "IMAP: Servername, Port und Benutzername vollständig eintragen."},
        {"pfad", [](Einstellungen& e) { e.imap.host = "imap/x"; },
         "IMAP: Servername, Port und Benutzername vollständig eintragen."},
        {"backslash", [](Einstellungen& e) { e.imap.host = "a\\b"; },
         "IMAP: Servername, Port und Benutzername vollständig eintragen."},
        {"nbsp", [](Einstellungen& e) { e.imap.host = "imap\u00a0x"; },
         "IMAP: Servername, Port und Benutzername vollständig eintragen."},
        {"port 0", [](Einstellungen& e) { e.imap.port = 0; },
         "IMAP: Servername, Port und Benutzername vollständig eintragen."},
        {"port max", [](Einstellungen& e) { e.imap.port = 65535; }, nullptr},
        {"benutzer leer", [](Einstellungen& e) { e.smtp.benutzer = "  "; },
         "SMTP: Servername, Port und Benutzername vollständig eintragen."},
        {"benutzer mit rand", [](Einstellungen& e) { e.smtp.benutzer = " ich "; }, nullptr},
        {"beide falsch",
         [](Einstellungen& e) {
             // Both servers are broken, yet the IMAP sentence is expected: the check stops at its
             // first failure, and this case fixes that order.
             e.imap.port = 0;
             e.smtp.port = 0;
         },
         "IMAP: Servername, Port und Benutzername vollständig eintragen."},
        {"dav http",
         [](Einstellungen& e) {
             // This address parses and fails on its scheme, hence the longer DAV sentence.
             e.caldav = dav::DavServer{"http://dav.example.org/", "ich"};
         },
         "DAV benötigt HTTPS ohne Kennwort in der Adresse und einen Benutzernamen."},
        {"dav fragment",
         [](Einstellungen& e) {
             // Scheme, host and user are in order here, so the case fails for "#x" alone.
             e.caldav = dav::DavServer{"https://dav.example.org/#x", "ich"};
         },
         "DAV benötigt HTTPS ohne Kennwort in der Adresse und einen Benutzernamen."},
        {"dav kennwort",
         [](Einstellungen& e) {
             e.carddav = dav::DavServer{"https://a:b@dav.example.org/", "ich"};
         },
         "DAV benötigt HTTPS ohne Kennwort in der Adresse und einen Benutzernamen."},
        {"dav benutzer",
         [](Einstellungen& e) {
             // A user name in the address is enough to be refused, even with no password beside
             // it.
             e.carddav = dav::DavServer{"https://a@dav.example.org/", "ich"};
         },
         "DAV benötigt HTTPS ohne Kennwort in der Adresse und einen Benutzernamen."},
        {"dav ohne schema",
         [](Einstellungen& e) {
             // Without a scheme the text does not parse as a full address, so the other DAV
             // sentence comes, from the step before the rules on HTTPS and user name.
             e.carddav = dav::DavServer{"dav.example.org", "ich"};
         },
         "DAV benötigt eine vollständige HTTPS-Adresse."},
        {"dav leerer benutzer",
         [](Einstellungen& e) {
             // The address is good; the empty user name shares one condition with the address
             // rules and therefore their sentence.
             e.carddav = dav::DavServer{"https://dav.example.org/", ""};
         },
         "DAV benötigt HTTPS ohne Kennwort in der Adresse und einen Benutzernamen."},
        {"dav gut",
         [](Einstellungen& e) {
             e.carddav = dav::DavServer{"https://dav.example.org/", "ich"};
         },
         nullptr},
        {"ordner lf", [](Einstellungen& e) { e.gesendet = "Ge\nsendet"; },
         "Ungültiger Ordnername."},
        {"name", [](Einstellungen& e) { e.name = "Jürgen Müller, Vertrieb"; }, nullptr},
        {"name spitz", [](Einstellungen& e) { e.name = "Jürgen <j@x.de>"; },
         core::kAbsendernameUngueltig.data()},
        {"name tab", [](Einstellungen& e) { e.name = "Jürgen\tMüller"; },
         core::kAbsendernameUngueltig.data()},
        {"name lang", [](Einstellungen& e) { e.name = std::string(200, 'a'); }, nullptr},
        {"name zu lang", [](Einstellungen& e) { e.name = std::string(201, 'a'); },
         core::kAbsendernameUngueltig.data()},
    };
    for (const Fall& f : faelle) {
        Einstellungen e = gute();
        f.aendern(e);
        auto r = einstellungen_pruefen(e);
        if (f.text == nullptr) {
            // The streamed part is evaluated on failure only, so `error()` is not touched while
            // `r` holds a value.
            EXPECT_TRUE(r.has_value()) << f.name << ": " << r.error().text();
        } else {
            // ASSERT leaves the test at once; the lines below may then read `error()`.
            ASSERT_FALSE(r.has_value()) << f.name;
            EXPECT_EQ(r.error().kind, core::BackendError::Kind::Other) << f.name;
            EXPECT_EQ(r.error().text(), f.text) << f.name;
        }
    }
}

TEST(Einstellungen, JsonFormen) {
    const std::string server = R"({"host":"h","port":1,"sicherheit":"tls","benutzer":"u"})";
    // SMTP stands before IMAP, "x" is unknown and every other field is absent: the order must not
    // matter, the unknown key is passed over and the absent fields take their defaults.
    auto knapp = core::json::from_json<Einstellungen>(R"({"smtp":)" + server + R"(,"imap":)" +
                                                      server + R"(,"x":1})");
    ASSERT_TRUE(knapp.has_value()) << knapp.error().text();
    EXPECT_FALSE(knapp->carddav);
    EXPECT_TRUE(knapp->gesendete_kopie);
    EXPECT_TRUE(knapp->gesendet.empty());
    // An account stored before the mark reads as using the receiving credentials;
    // a stored choice of its own comes back as stored.
    EXPECT_FALSE(knapp->smtp_eigene_zugangsdaten);
    Einstellungen eigene = *knapp;
    eigene.smtp_eigene_zugangsdaten = true;
    const auto geschrieben = core::json::to_json(eigene);
    EXPECT_NE(geschrieben.find(R"("smtp_eigene_zugangsdaten":true)"), std::string::npos)
        << geschrieben;
    // The round trip compares whole objects, so a field that is written but not read back, or the
    // reverse, shows here once it differs from its default.
    EXPECT_EQ(core::json::from_json<Einstellungen>(geschrieben).value(), eigene);
    // One above the 16-bit range, a negative number and a fraction: each must fail to parse
    // instead of being wrapped or rounded into a port.
    for (const std::string port : {"65536", "-1", "1.5"}) {
        EXPECT_FALSE(core::json::from_json<Mailserver>(R"({"host":"h","port":)" + port +
                                                       R"(,"sicherheit":"tls","benutzer":"u"})"))
            << port;
    }
    EXPECT_FALSE(core::json::from_json<Mailserver>(
        R"({"host":"h","port":1,"sicherheit":"ssl","benutzer":"u"})"));
    // SMTP has no default, so leaving it out is an error, unlike the folder names.
    EXPECT_FALSE(core::json::from_json<Einstellungen>(R"({"imap":)" + server + "}"));
    // A repeated key is refused, even though both values are the same.
    EXPECT_FALSE(core::json::from_json<Einstellungen>(R"({"imap":)" + server + R"(,"imap":)" +
                                                      server + R"(,"smtp":)" + server + "}"));
    auto arr = core::json::from_json<Geheimnisse>(R"(["a","b"])");
    ASSERT_TRUE(arr.has_value());
    // Two entries are enough: the remaining two secrets come out as empty strings.
    EXPECT_EQ(*arr, (Geheimnisse{"a", "b", "", ""}));
}

}  // namespace
}  // namespace kelvo::mail
