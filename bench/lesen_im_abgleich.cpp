// Opening a mail during a running pass beside opening one while idle: from
// the click on its row until its subject is shown in the reading pane, as
// medians and their ratio (near 1: a pass does not hold up reading). A small
// driver: it starts the peers (Dovecot over TLS, the SMTP sink, the
// keyring's private D-Bus session) and hands the page's part to
// bench/lesen_im_abgleich.mjs, which drives kelvo of this build in Chromium
// through the throttling relay (platform/testdata/drossel.py) that makes the
// pass last its time. KELVO_BENCH_RUNDEN picks the mails opened each way.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/smtp_senke.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/einstellungen.hpp"
#include "standards/mail/testdata/dovecot.hpp"

namespace {

using namespace kelvo;

// A numbered plain mail; the body gives the slow line something to carry.
std::string nachricht(const std::string& ordner, int nummer) {
    const std::string nr = std::to_string(10'000 + nummer).substr(1);
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "Absatz " + std::to_string(i) + " zum Stand im Ordner " + ordner + ".\r\n";
    return "From: Absender <absender@kelvo.test>\r\nTo: leser@kelvo.test\r\nSubject: " + ordner +
           " " + nr + "\r\nMessage-ID: <" + ordner + "-" + nr +
           "@kelvo.test>\r\nDate: Mon, 04 Mar 2024 09:00:00 +0000\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
           text;
}

std::vector<std::string> nachrichten(const std::string& ordner, int anzahl) {
    std::vector<std::string> aus;
    for (int i = 1; i <= anzahl; ++i) aus.push_back(nachricht(ordner, i));
    return aus;
}

}  // namespace

int main() {
    if (!std::getenv("KELVO_SOURCE_DIR")) ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 1);
    const std::filesystem::path selbst = std::filesystem::read_symlink("/proc/self/exe");
    const auto programm = selbst.parent_path().parent_path() / "shell" / "kelvo";
    if (!std::filesystem::exists(programm)) {
        std::printf("übersprungen: %s fehlt\n", programm.c_str());
        return 0;
    }
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    platform::test::Umgebung umgebung;
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    if (!platform::test::gemeinsame_sitzung().bereit()) {
        std::printf("übersprungen: kein Schlüsselbund\n");
        return 0;
    }
    mail::test::Dovecot dovecot(ordner.pfad(), zertifikat);
    platform::test::SmtpSenke senke(ordner.pfad(), zertifikat, "normal", "leser@kelvo.test",
                                    "smtp-geheim");
    const std::string benutzer = "leser@kelvo.test";
    const std::string kennwort = "imap-geheim";
    dovecot.benutzer_anlegen(benutzer, kennwort);
    // The inbox for reading, already read: opening an unread mail also marks it read, and
    // writing that back to the server (at once when idle, after the pass otherwise) would weigh
    // on one side only. "Ablage" gets 2,000 more once the line is slow.
    dovecot.einlegen(benutzer, nachrichten("Bestand", 300), "S");
    dovecot.einlegen(benutzer, {nachricht("Ablage", 0)}, "S", "Ablage");
    dovecot.einlegen(benutzer, nachrichten("Ablage", 2'000), "S", "Ablage", "tmp");

    mail::Einstellungen e;
    e.imap = mail::Mailserver{"127.0.0.1", dovecot.tls_port(), mail::Sicherheit::tls, benutzer};
    e.smtp =
        mail::Mailserver{"127.0.0.1", senke.starttls_port(), mail::Sicherheit::starttls, benutzer};
    const nlohmann::json verbinden = {
        {"adresse", benutzer},
        {"einstellungen", nlohmann::json::parse(core::json::to_json(e))},
        {"geheimnisse", {{"imap", kennwort}, {"smtp", "smtp-geheim"}}},
        {"aufbewahrungTage", nullptr}};
    umgebung.setzen("KELVO_VERBINDEN", verbinden.dump());
    umgebung.setzen("KELVO_NACHSCHUB", dovecot.maildir(benutzer, "Ablage").string());
    const std::string befehl = std::string("node '") + KELVO_QUELLORDNER +
                               "/bench/lesen_im_abgleich.mjs' '" + programm.string() + "'";
    return std::system(befehl.c_str()) == 0 ? 0 : 1;
}
