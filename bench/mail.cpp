// The standard-account provider against a real Dovecot over TLS: a first
// sync (sync_folder until `more` is false, then fetch_message by 100) beside
// mbsync into an empty maildir, an unchanged rescan and one after 1 % flag
// changes beside a second mbsync run, the state token's size and its share
// of the rescan, nachricht_aus_mime beside GMime's bare parse, and 50 watches
// at once (threads, descriptors, delay to the signal).
//
// KELVO_BENCH_MAIL_NACHRICHTEN=10000,50000 picks the folder sizes. Runs as
// root (Dovecot's mail belongs to the dovecot user).
#include <dirent.h>
#include <gmime/gmime.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/testdata/dovecot.hpp"

namespace {

using namespace kelvo;
using Uhr = std::chrono::steady_clock;

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

std::string nachricht(int i) {
    std::ostringstream t;
    t << "From: Absender " << i % 97 << " <a" << i % 97 << "@kelvo.test>\r\n"
      << "To: empfaenger@kelvo.test\r\nSubject: Nachricht " << i << "\r\n"
      << "Message-ID: <b" << i << "@kelvo.test>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n"
      << "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int z = 0; z < 12; ++z) t << "Zeile " << z << " der Nachricht " << i << ", etwas Text zum Lesen.\r\n";
    return t.str();
}

std::size_t zaehlen(const char* ordner) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(ordner)) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n - 2;
}

double mbsync(const std::filesystem::path& rc) {
    const auto t = Uhr::now();
    const std::string befehl = "mbsync -q -c '" + rc.string() + "' -a >/dev/null";
    if (std::system(befehl.c_str()) != 0) std::cerr << "mbsync meldet einen Fehler\n";
    return sekunden(Uhr::now() - t);
}

struct Lauf {
    std::string stand;
    std::vector<std::string> ids;
    double sekunden = 0;
    std::size_t aufrufe = 0;
};

Lauf abgleichen(mail::ImapAdapter& a, std::optional<std::string> stand) {
    Lauf l;
    const auto t = Uhr::now();
    for (;;) {
        auto b = a.sync_folder("INBOX", core::SyncAnfrage{std::nullopt, stand});
        if (!b) {
            std::cerr << "sync: " << b.error().text() << "\n";
            break;
        }
        ++l.aufrufe;
        for (const auto& c : b->changes) {
            if (const auto* u = std::get_if<core::change::Upsert>(&c)) l.ids.push_back(u->id);
        }
        stand = b->new_state;
        if (!b->has_more) break;
    }
    l.sekunden = sekunden(Uhr::now() - t);
    l.stand = stand.value_or("");
    return l;
}

void groesse_messen(int n) {
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat z(ordner.pfad());
    // mbsync checks names only, not IP address entries: a name for it too.
    const std::string zert = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                             "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                             z.schluessel.string() + "' -out '" + z.zertifikat.string() + "' >/dev/null 2>&1";
    if (std::system(zert.c_str()) != 0) std::cerr << "openssl gescheitert\n";
    platform::test::Umgebung umgebung;
    umgebung.setzen("SSL_CERT_FILE", z.zertifikat.string());
    mail::test::DovecotOptionen o;
    o.max_verbindungen_je_adresse = 100;
    o.rawlog = false;
    mail::test::Dovecot d(ordner.pfad(), z, o);
    const std::string benutzer = "bench@kelvo.test";
    d.benutzer_anlegen(benutzer, "pw");
    {
        std::vector<std::string> alle;
        alle.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) alle.push_back(nachricht(i));
        d.einlegen(benutzer, alle, "S");
    }
    // Dovecot builds its index on first access; both clients find it built.
    d.doveadm("mailbox status -u " + benutzer + " messages INBOX");

    mail::Einstellungen e;
    e.imap = mail::Mailserver{"127.0.0.1", d.tls_port(), mail::Sicherheit::tls, benutzer};
    e.smtp = e.imap;
    auto a = *mail::imap_adapter_neu("bench@kelvo.test", e, mail::Geheimnisse{"pw", "pw", {}, {}}, ordner / "j");

    std::cout << "\n== " << n << " Nachrichten\n";
    Lauf erst = abgleichen(*a, std::nullopt);
    const auto t = Uhr::now();
    std::size_t geholt = 0;
    for (std::size_t i = 0; i < erst.ids.size(); i += 100) {
        std::vector<std::string> teil(erst.ids.begin() + static_cast<std::ptrdiff_t>(i),
                                      erst.ids.begin() + static_cast<std::ptrdiff_t>(std::min(erst.ids.size(), i + 100)));
        auto r = a->fetch_message(teil);
        if (r) geholt += r->size();
    }
    const double abruf = sekunden(Uhr::now() - t);
    std::printf("erster Abgleich: %.2f s (%zu Aufrufe, %zu Kennungen), Abruf je 100: %.2f s (%zu Nachrichten), zusammen %.2f s\n",
                erst.sekunden, erst.aufrufe, erst.ids.size(), abruf, geholt, erst.sekunden + abruf);

    const auto rc = ordner / "mbsyncrc";
    const auto md = ordner / "maildir";
    std::filesystem::create_directories(md);
    std::ofstream(rc) << "IMAPAccount k\nHost localhost\nPort " << d.tls_port() << "\nUser " << benutzer
                      << "\nPass pw\nSSLType IMAPS\nCertificateFile " << z.zertifikat.string()
                      << "\n\nIMAPStore fern\nAccount k\n\nMaildirStore nah\nPath " << md.string()
                      << "/\nInbox " << md.string() << "/INBOX\n\nChannel c\nFar :fern:INBOX\nNear :nah:INBOX\n"
                      << "Sync Pull\nCreate Near\nSyncState *\n";
    const double mb1 = mbsync(rc);
    std::printf("mbsync in leeres Maildir: %.2f s (%zu Dateien)\n", mb1, zaehlen((md / "INBOX" / "cur").c_str()) + zaehlen((md / "INBOX" / "new").c_str()));

    Lauf ruhig = abgleichen(*a, erst.stand);
    std::printf("unveränderter Abgleich: %.3f s, %zu Änderungen\n", ruhig.sekunden, ruhig.ids.size());

    const int geaendert = std::max(1, n / 100);
    d.doveadm("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid 1:" + std::to_string(geaendert));
    Lauf flags = abgleichen(*a, ruhig.stand);
    const double mb2 = mbsync(rc);
    std::printf("nach 1 %% Flag-Änderungen: %.3f s, %zu Änderungen in %zu Aufrufen; zweiter mbsync-Lauf: %.2f s\n",
                flags.sekunden, flags.ids.size(), flags.aufrufe, mb2);

    // The token: its size, and the time to read and write it in one pass.
    const auto t2 = Uhr::now();
    constexpr int wiederholungen = 20;
    for (int i = 0; i < wiederholungen; ++i) {
        auto s = mail::stand_lesen(flags.stand);
        if (s) (void)mail::stand_als_text(*s);
    }
    const double token = sekunden(Uhr::now() - t2) / wiederholungen;
    std::printf("Zustandstext: %zu Bytes; Lesen und Schreiben %.4f s = %.1f %% des unveränderten Abgleichs\n",
                flags.stand.size(), token, 100.0 * token / ruhig.sekunden);

    if (n == 10000) {
        // 50 watches at once.
        std::vector<std::unique_ptr<core::ChangeSignal>> stroeme;
        for (int i = 0; i < 50; ++i) {
            auto s = a->watch_changes("INBOX");
            if (s) stroeme.push_back(std::move(*s));
        }
        std::vector<std::future<Uhr::time_point>> signale;
        for (auto& s : stroeme) {
            signale.push_back(std::async(std::launch::async, [&s] {
                (void)s->next({});
                return Uhr::now();
            }));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t faeden = zaehlen("/proc/self/task");
        const std::size_t deskriptoren = zaehlen("/proc/self/fd");
        const auto neu = Uhr::now();
        d.ablegen(benutzer, "INBOX", nachricht(n + 1));
        std::vector<double> verzug;
        for (auto& f : signale) verzug.push_back(sekunden(f.get() - neu));
        std::sort(verzug.begin(), verzug.end());
        std::printf("%zu Beobachtungen: %zu Fäden, %zu Deskriptoren; Verzug bis zum Signal Median %.3f s, max %.3f s\n",
                    stroeme.size(), faeden, deskriptoren, verzug.empty() ? 0.0 : verzug[verzug.size() / 2],
                    verzug.empty() ? 0.0 : verzug.back());
    }
}

void mime_messen() {
    std::string roh = nachricht(1);
    constexpr int n = 20000;
    auto t = Uhr::now();
    for (int i = 0; i < n; ++i) (void)mail::nachricht_aus_mime("k", "id", "INBOX", roh, {"\\Seen"}, 1);
    const double unser = sekunden(Uhr::now() - t) / n;
    t = Uhr::now();
    for (int i = 0; i < n; ++i) {
        GMimeStream* s = g_mime_stream_mem_new_with_buffer(roh.data(), roh.size());
        GMimeParser* p = g_mime_parser_new_with_stream(s);
        GMimeMessage* m = g_mime_parser_construct_message(p, nullptr);
        if (m) g_object_unref(m);
        g_object_unref(p);
        g_object_unref(s);
    }
    const double bar = sekunden(Uhr::now() - t) / n;
    std::printf("\nnachricht_aus_mime: %.1f µs je Nachricht, GMime allein: %.1f µs (Faktor %.2f)\n", unser * 1e6,
                bar * 1e6, unser / bar);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string groessen = "10000,50000";
    if (const char* g = std::getenv("KELVO_BENCH_MAIL_NACHRICHTEN")) groessen = g;
    mime_messen();
    std::stringstream ein(groessen);
    for (std::string teil; std::getline(ein, teil, ',');) groesse_messen(std::stoi(teil));
    return 0;
}
