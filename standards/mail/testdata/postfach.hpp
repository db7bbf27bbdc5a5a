/*
 * Gives each test its own folder, servers and mailbox user, and builds adapters that talk to them.
 * A test usually puts mail in with ablegen, works through an adapter and then compares with what
 * the server itself reports through doveadm or its rawlog. IMAP signs in as the test's own user,
 * SMTP as one fixed sender account, so the two logins differ.
 */
#pragma once

// Test fixture: a Dovecot and an SMTP sink on loopback, the certificate
// trusted through SSL_CERT_FILE, one fresh user per test, and an adapter for
// that user.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testdata/smtp_senke.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/testdata/dovecot.hpp"

namespace kelvo::mail::test {

// The id comes without angle brackets, which are added here. The date is fixed, so two messages
// differ only in what the caller passes.
inline std::string testnachricht(const std::string& betreff, const std::string& message_id,
                                 const std::string& von = "absender@kelvo.test") {
    return "From: Absender <" + von + ">\r\nTo: empfaenger@kelvo.test\r\nSubject: " + betreff +
           "\r\nMessage-ID: <" + message_id +
           ">\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n\r\nHallo.\r\n";
}

// How many of the lines contain `teil` (rawlog commands).
inline std::size_t zaehlen(const std::vector<std::string>& zeilen, std::string_view teil) {
    // Counts lines, not hits: a line that contains the text twice counts once, and an empty text
    // matches every line.
    return static_cast<std::size_t>(
        std::count_if(zeilen.begin(), zeilen.end(),
                      [&](const std::string& z) { return z.find(teil) != std::string::npos; }));
}

// Generous, for a loaded machine that answers slowly, the server's greeting too: tests of a
// time limit pass their own.
inline Grenzen grosszuegige_grenzen() {
    Grenzen g;
    g.imap = std::chrono::seconds(60);
    g.imap_gruss = g.imap;
    return g;
}

class Postfach : public ::testing::Test {
  protected:
    explicit Postfach(DovecotOptionen optionen = {}, std::string smtp_modus = "normal")
        : dovecot(ordner.pfad(), zertifikat, std::move(optionen)),
          senke(ordner.pfad(), zertifikat, smtp_modus, "absender@kelvo.test", "smtp-geheim") {
        umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
        static std::atomic<int> zaehler{0};
        benutzer = "nutzer" + std::to_string(++zaehler) + "@kelvo.test";
        dovecot.benutzer_anlegen(benutzer, kennwort);
    }

    // The argument changes only the IMAP side, where the port has to match the kind of encryption.
    // SMTP uses STARTTLS in either case, with the account the sink was set up with in the
    // constructor.
    Einstellungen einstellungen(Sicherheit s = Sicherheit::tls) const {
        Einstellungen e;
        e.imap = Mailserver{"127.0.0.1",
                            s == Sicherheit::tls ? dovecot.tls_port() : dovecot.starttls_port(), s,
                            benutzer};
        e.smtp = Mailserver{"127.0.0.1", senke.starttls_port(), Sicherheit::starttls,
                            "absender@kelvo.test"};
        return e;
    }

    // The default account equals the default sender of testnachricht; nachricht_senden refuses a
    // mail whose sender is not the account. Adapters built within one test share the journal
    // folder, so a second one finds the entries of the first. If building fails, the test is
    // marked failed and gets a null pointer.
    std::shared_ptr<ImapAdapter> adapter(Einstellungen e, Grenzen g,
                                         std::string konto = "absender@kelvo.test") {
        auto a = imap_adapter_neu(std::move(konto), std::move(e),
                                  Geheimnisse{kennwort, "smtp-geheim", {}, {}},
                                  ordner / "versandjournal", g);
        EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().text());
        return a ? *a : nullptr;
    }
    std::shared_ptr<ImapAdapter> adapter() { return adapter(einstellungen()); }
    std::shared_ptr<ImapAdapter> adapter(Einstellungen e) {
        return adapter(std::move(e), grosszuegige_grenzen());
    }

    void ablegen(const std::string& ordner_name, const std::string& nachricht) {
        dovecot.ablegen(benutzer, ordner_name, nachricht);
    }

    // Sessions signed in so far: the rawlog keeps one command file per session.
    std::size_t anmeldungen() const {
        std::size_t n = 0;
        for (const auto& e :
             std::filesystem::directory_iterator(ordner.pfad() / "dovecot" / "rawlog" / benutzer)) {
            // Other files in the folder are passed over, so one session does not count twice.
            n += e.path().extension() == ".in" ? 1 : 0;
        }
        return n;
    }

    // INBOX's token once every page is handed out, from `token` on.
    static std::string bis_zum_ende(ImapAdapter& a, std::optional<std::string> token) {
        // The new_state of one page is the token that asks for the next. An error marks the test
        // failed and returns an empty string, which also keeps the loop from repeating the failing
        // call forever.
        for (;;) {
            auto b = a.sync_folder("INBOX", {std::nullopt, token});
            EXPECT_TRUE(b) << b.error().text();
            if (!b) return {};
            token = b->new_state;
            if (!b->has_more) return *token;
        }
    }

    // The server's UIDs of INBOX, ascending.
    std::vector<std::uint32_t> server_uids() const {
        // A line "uid: 12" yields 12, as the prefix is five characters long; lines without it are
        // skipped.
        std::istringstream ein(dovecot.doveadm("fetch -u " + benutzer + " uid mailbox INBOX"));
        std::vector<std::uint32_t> aus;
        for (std::string zeile; std::getline(ein, zeile);)
            if (zeile.starts_with("uid: ")) aus.push_back(std::stoul(zeile.substr(5)));
        std::ranges::sort(aus);
        return aus;
    }

    // Members are built in this order and destroyed in reverse: the certificate is written into
    // the folder, and both servers need folder and certificate, so they must stay below them.
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    platform::test::Umgebung umgebung;
    Dovecot dovecot;
    platform::test::SmtpSenke senke;
    std::string benutzer;
    // The quotes and the backslash are the characters an IMAP quoted string has to escape, so
    // every sign-in also exercises that.
    std::string kennwort = "imap-\"geheim\"\\";
};

}  // namespace kelvo::mail::test
