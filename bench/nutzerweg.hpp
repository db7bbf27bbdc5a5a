#pragma once

// The peers of the benchmarks that drive kelvo as a process through its bridge
// (bench/nutzerweg.mjs): Dovecot over TLS with `n` mails of bench/mailerzeugung.hpp in INBOX
// (four in five read; their words of a realistic vocabulary, `Wortschatz`), the SMTP sink, the
// keyring's private session, and mbsync's configuration of the same account as a user writes it.
// `skript_ausfuehren` runs a script of bench/ with node and hands it all in the environment:
//   KELVO_PROGRAMM     the bench build's kelvo
//   KELVO_VERBINDEN    the arguments of `imap_verbinden` as the account form sends them
//   KELVO_NACHRICHTEN  n
//   KELVO_MBSYNCRC     mbsync's configuration ("FSync no", "Sync Pull", INBOX into KELVO_MAILDIR)
//   KELVO_MAILDIR      the maildir mbsync fills (the script empties it before each first run)
//   KELVO_DOVEADM      doveadm with the server's configuration, as a shell command's start
//                      (`$KELVO_DOVEADM save -u $KELVO_BENUTZER -m INBOX` delivers a mail)
//   KELVO_BENUTZER     the account's user at the server
// Runs as root (Dovecot's mail belongs to the dovecot user).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/mailerzeugung.hpp"
#include "core/json.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/smtp_senke.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/einstellungen.hpp"
#include "standards/mail/testdata/dovecot.hpp"

namespace kelvo::bench {

// The bench build's kelvo beside this benchmark's program, if it was built; another build's
// (a copy of main's, say) when KELVO_BENCH_PROGRAMM names it.
inline std::optional<std::filesystem::path> bench_programm() {
    if (const char* anderes = std::getenv("KELVO_BENCH_PROGRAMM"))
        return std::filesystem::path(anderes);
    const std::filesystem::path selbst = std::filesystem::read_symlink("/proc/self/exe");
    auto p = selbst.parent_path().parent_path() / "shell" / "kelvo";
    if (!std::filesystem::exists(p)) return std::nullopt;
    return p;
}

class Nutzerweg {
  public:
    static constexpr const char* benutzer = "bench@kelvo.test";

    explicit Nutzerweg(int n, std::optional<mail::test::DovecotOptionen> optionen = {})
        : n_(n),
          zertifikat_(ordner_.pfad()),
          dovecot_(starten(optionen)),
          senke_(ordner_.pfad(), zertifikat_, "normal", benutzer, "smtp-geheim") {
        dovecot_.benutzer_anlegen(benutzer, "pw");
        std::vector<std::string> gelesen, ungelesen;
        const auto* wortschatz = &Wortschatz::gemeinsam();
        for (int i = 0; i < n; ++i)
            (i % 5 == 4 ? ungelesen : gelesen).push_back(nachricht(i, wortschatz));
        dovecot_.einlegen(benutzer, gelesen, "S");
        dovecot_.einlegen(benutzer, ungelesen);
        // Dovecot builds its index on first access; both clients find it built.
        dovecot_.doveadm("mailbox status -u " + std::string(benutzer) + " messages INBOX");
    }

    [[nodiscard]] bool bereit() const { return platform::test::gemeinsame_sitzung().bereit(); }
    [[nodiscard]] mail::test::Dovecot& dovecot() { return dovecot_; }
    [[nodiscard]] const std::filesystem::path& ordner() const { return ordner_.pfad(); }

    // node <bench>/<skript> with the environment above; true when it ended well.
    bool skript_ausfuehren(const std::filesystem::path& programm, const std::string& skript) {
        mail::Einstellungen e;
        e.imap =
            mail::Mailserver{"127.0.0.1", dovecot_.tls_port(), mail::Sicherheit::tls, benutzer};
        e.smtp = mail::Mailserver{"127.0.0.1", senke_.starttls_port(), mail::Sicherheit::starttls,
                                  benutzer};
        const nlohmann::json verbinden = {
            {"adresse", benutzer},
            {"einstellungen", nlohmann::json::parse(core::json::to_json(e))},
            {"geheimnisse", {{"imap", "pw"}, {"smtp", "smtp-geheim"}}},
            {"aufbewahrungTage", nullptr}};
        const auto md = ordner_.pfad() / "maildir";
        const auto rc = ordner_.pfad() / "mbsyncrc";
        mbsync_rc_schreiben(rc, dovecot_.tls_port(), benutzer, zertifikat_.zertifikat, md);
        umgebung_.setzen("KELVO_PROGRAMM", programm.string());
        umgebung_.setzen("KELVO_VERBINDEN", verbinden.dump());
        umgebung_.setzen("KELVO_NACHRICHTEN", std::to_string(n_));
        umgebung_.setzen("KELVO_MBSYNCRC", rc.string());
        umgebung_.setzen("KELVO_MAILDIR", md.string());
        umgebung_.setzen("KELVO_DOVEADM", "doveadm -c '" + dovecot_.konfiguration().string() + "'");
        umgebung_.setzen("KELVO_BENUTZER", benutzer);
        const std::string befehl =
            std::string("node '") + KELVO_QUELLORDNER + "/bench/" + skript + "'";
        std::fflush(stdout);
        return std::system(befehl.c_str()) == 0;
    }

  private:
    // The certificate names localhost too, so that mbsync accepts it.
    mail::test::Dovecot starten(const std::optional<mail::test::DovecotOptionen>& optionen) {
        const std::string zert =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
            zertifikat_.schluessel.string() + "' -out '" + zertifikat_.zertifikat.string() +
            "' >/dev/null 2>&1";
        if (std::system(zert.c_str()) != 0) std::fprintf(stderr, "openssl gescheitert\n");
        umgebung_.setzen("SSL_CERT_FILE", zertifikat_.zertifikat.string());
        if (!std::getenv("KELVO_SOURCE_DIR"))
            umgebung_.setzen("KELVO_SOURCE_DIR", KELVO_QUELLORDNER);
        mail::test::DovecotOptionen o;
        o.max_verbindungen_je_adresse = 100;
        // The commands of every session, for where a pass's time goes (bytes of every mail too:
        // a 100,000 run writes some hundred megabytes into the bench's folder).
        o.rawlog = std::getenv("KELVO_BENCH_ROHLOG") != nullptr;
        o.sonderordner = false;  // INBOX only, the one folder mbsync's channel names
        return mail::test::Dovecot(ordner_.pfad(), zertifikat_, optionen.value_or(o));
    }

    int n_;
    platform::test::Testordner ordner_;
    platform::test::Umgebung umgebung_;
    platform::test::TlsZertifikat zertifikat_;
    mail::test::Dovecot dovecot_;
    platform::test::SmtpSenke senke_;
};

}  // namespace kelvo::bench
