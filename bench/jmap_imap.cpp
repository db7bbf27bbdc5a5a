// A JMAP account beside an IMAP account holding the same mails: the
// application's first sync as `sync_now` runs it (bench/anwendungslauf.hpp)
// into a fresh data directory, over JMAP from Cyrus 3.6 and over IMAP from
// Dovecot, both over TLS on loopback, in pairs of alternating order (the
// median of KELVO_BENCH_MAIL_PAARE pairs, default 5). The mails are
// bench/mailerzeugung.hpp's (about 4 KiB, headers like real ones), put into
// each server's INBOX unread, the only folder of both accounts; the printed
// speed is the IMAP pass's time over the JMAP pass's (above 1: JMAP is
// faster). KELVO_BENCH_JMAP_IMAP=2000,20000 picks the folder sizes. Runs as
// root (the servers' mail belongs to their own users).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/anwendungslauf.hpp"
#include "bench/mailerzeugung.hpp"
#include "bench/paare.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/testdata/dovecot.hpp"
#include "store/mail/nachrichten.hpp"

namespace {

using namespace kelvo;
using Uhr = std::chrono::steady_clock;

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

// The first sync of `n` mails on a fresh data directory; the seconds.
double erster_abgleich(bench::Anwendungslauf& lauf, int n, const char* wer) {
    lauf.oeffnen(true);
    const auto t = Uhr::now();
    const auto gespeichert = lauf.bis_alle(static_cast<std::uint64_t>(n));
    const double s = sekunden(Uhr::now() - t);
    const auto gezaehlt = store::store_count_messages(lauf.kern().haupt.speicher, "a");
    if (gespeichert != static_cast<std::uint64_t>(n) || !gezaehlt || *gezaehlt != n)
        std::cerr << wer << ": " << gespeichert << " von " << n << " gespeichert\n";
    lauf.schliessen();
    return s;
}

void groesse_messen(platform::test::Testordner& ordner, const platform::test::TlsZertifikat& z,
                    jmap::test::Cyrus& cyrus, int n) {
    std::vector<std::string> mails;
    mails.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) mails.push_back(bench::nachricht(i));

    const std::string benutzer = "bench" + std::to_string(n) + "@kelvo.test";
    cyrus.benutzer_anlegen(benutzer, "pw");
    cyrus.einliefern(mails, benutzer);

    mail::test::DovecotOptionen o;
    o.max_verbindungen_je_adresse = 100;
    o.rawlog = false;
    o.sonderordner = false;
    mail::test::Dovecot d(ordner.pfad() / ("imap" + std::to_string(n)), z, o);
    d.benutzer_anlegen(benutzer, "pw");
    d.einlegen(benutzer, mails);
    d.doveadm("mailbox status -u " + benutzer + " messages INBOX");
    mails.clear();

    jmap::JmapEinstellungen je;
    je.url = cyrus.basis();
    je.benutzer = benutzer;
    const auto jmap_anbieter = [&]() -> core::BackendHandle {
        auto a = jmap::jmap_adapter_neu(benutzer, je, jmap::JmapGeheimnisse{"pw", "", ""},
                                        ordner / ("jj" + std::to_string(n)));
        if (!a) throw std::runtime_error("JMAP: " + a.error().debug());
        return std::move(*a);
    };
    mail::Einstellungen ie;
    ie.imap = mail::Mailserver{"127.0.0.1", d.tls_port(), mail::Sicherheit::tls, benutzer};
    ie.smtp = ie.imap;
    const auto imap_anbieter = [&]() -> core::BackendHandle {
        auto a = mail::imap_adapter_neu(benutzer, ie, mail::Geheimnisse{"pw", "pw", {}, {}},
                                        ordner / ("ij" + std::to_string(n)));
        if (!a) throw std::runtime_error("IMAP: " + a.error().text());
        return std::move(*a);
    };
    bench::Anwendungslauf ueber_jmap(ordner / ("jmap-daten" + std::to_string(n)), jmap_anbieter,
                                     benutzer, "jmap");
    bench::Anwendungslauf ueber_imap(ordner / ("imap-daten" + std::to_string(n)), imap_anbieter,
                                     benutzer);

    const auto p = bench::abwechselnd(
        bench::paare_lesen("KELVO_BENCH_MAIL_PAARE", 5),
        [&] { return erster_abgleich(ueber_jmap, n, "JMAP"); },
        [&] { return erster_abgleich(ueber_imap, n, "IMAP"); });
    const double w = p.wir_median(), s = p.sie_median();
    std::vector<double> tempi;
    for (std::size_t i = 0; i < p.wir.size(); ++i) tempi.push_back(p.sie[i] / p.wir[i]);
    std::ranges::sort(tempi);
    std::printf(
        "%6d Nachrichten, erster Abgleich: JMAP (Cyrus) %10s (%6.0f Nachr./s) | IMAP (Dovecot) "
        "%10s (%6.0f Nachr./s) | JMAP/IMAP Tempo %.2f (min %.2f, max %.2f)\n",
        n, bench::dauer(w).c_str(), n / w, bench::dauer(s).c_str(), n / s, p.tempo(), tempi.front(),
        tempi.back());
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 0);
        platform::test::Testordner ordner;
        platform::test::Umgebung umgebung;
        const platform::test::TlsZertifikat z(ordner.pfad());
        umgebung.setzen("SSL_CERT_FILE", z.zertifikat.string());
        // The server's own limit of objects per get (Cyrus's default).
        jmap::test::CyrusOptionen optionen;
        optionen.max_objekte_get = 4096;
        jmap::test::Cyrus cyrus(ordner.pfad(), z, optionen);
        std::printf("%d Paare in wechselnder Reihenfolge, Median\n",
                    bench::paare_lesen("KELVO_BENCH_MAIL_PAARE", 5));
        const char* g = std::getenv("KELVO_BENCH_JMAP_IMAP");
        std::stringstream ein(g ? g : "2000,20000");
        for (std::string teil; std::getline(ein, teil, ',');)
            groesse_messen(ordner, z, cyrus, std::stoi(teil));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvo_bench_jmap_imap: %s\n", e.what());
        return 1;
    }
    return 0;
}
