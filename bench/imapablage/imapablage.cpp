// A data folder as a user's first IMAP pass leaves it, for the benchmarks that
// measure the program on it (speicher_start.mjs): a real Dovecot on loopback
// over TLS gets N mails of bench/mailerzeugung.hpp (four in five read), the
// application's pass runs as `sync_now` runs it until every mail is stored,
// then the drain builds the index's documents, as the program does after the
// pass, the embedding gives every mail it takes its vector (the local
// word-hash vectors, no endpoint set) and saves the vector files, and the
// account's settings as connecting it stores them. The same mails go into a maildir with a notmuch
// database beside, so that notmuch can be measured on them.
//
//   kelvo_imapablage <folder> [N, default 100000]
//
// With KELVO_BENCH_WORTSCHATZ=1 the mails' words come from a realistic vocabulary
// (`Wortschatz`: a long tail of rare words, where a prefix matches many).
//
// Writes <folder>/TARVEX (the data folder), <folder>/maildir,
// <folder>/notmuch-config and last <folder>/fertig; a folder holding `fertig`
// for the same N is left as it is. Runs as root (Dovecot's mail belongs to the
// dovecot user).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/konten/imap_einstellungen.hpp"
#include "app/konten/kontoregister.hpp"
#include "bench/anwendungslauf.hpp"
#include "bench/mailerzeugung.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "search/embed_queue.hpp"
#include "search/suchindex.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/testdata/dovecot.hpp"

namespace {

using namespace kelvo;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_imapablage: %s\n", text.c_str());
    std::exit(1);
}

std::string gelesen(const fs::path& datei) {
    std::ifstream ein(datei);
    return {std::istreambuf_iterator<char>(ein), {}};
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) abbruch("Aufruf: kelvo_imapablage <Ordner> [Anzahl]");
    const fs::path ziel = fs::absolute(argv[1]);
    const int n = argc > 2 ? std::stoi(argv[2]) : 100'000;
    const fs::path fertig = ziel / "fertig";
    const char* wortschatz_an = std::getenv("KELVO_BENCH_WORTSCHATZ");
    const bench::Wortschatz* wortschatz = wortschatz_an && std::string_view(wortschatz_an) == "1"
                                              ? &bench::Wortschatz::gemeinsam()
                                              : nullptr;
    const std::string marke =
        std::to_string(n) + (wortschatz ? " mit Wortschatz" : "") + " mit Vektoren\n";
    if (gelesen(fertig) == marke) return 0;
    fs::remove_all(ziel);
    fs::create_directories(ziel);

    platform::test::Testordner ordner;
    platform::test::TlsZertifikat z(ordner.pfad());
    platform::test::Umgebung umgebung;
    umgebung.setzen("SSL_CERT_FILE", z.zertifikat.string());
    mail::test::DovecotOptionen o;
    o.rawlog = false;
    mail::test::Dovecot d(ordner.pfad(), z, o);
    const std::string benutzer = "bench@kelvo.test";
    d.benutzer_anlegen(benutzer, "pw");
    const fs::path maildir = ziel / "maildir";
    {
        std::vector<std::string> gelesen_, ungelesen;
        for (int i = 0; i < n; ++i)
            (i % 5 == 4 ? ungelesen : gelesen_).push_back(bench::nachricht(i, wortschatz));
        d.einlegen(benutzer, gelesen_, "S");
        d.einlegen(benutzer, ungelesen);
        // notmuch's copy of the same mails.
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
        int k = 0;
        for (const auto* teil : {&gelesen_, &ungelesen})
            for (const auto& m : *teil)
                std::ofstream(
                    maildir / "cur" / ("1700000000.M" + std::to_string(++k) + ".kelvo:2,"),
                    std::ios::binary)
                    << m;
    }
    d.doveadm("mailbox status -u " + benutzer + " messages INBOX");

    mail::Einstellungen e;
    e.imap = mail::Mailserver{"127.0.0.1", d.tls_port(), mail::Sicherheit::tls, benutzer};
    e.smtp = e.imap;
    const auto adapter = [&] {
        return *mail::imap_adapter_neu(benutzer, e, mail::Geheimnisse{"pw", "pw", {}, {}},
                                       ordner.pfad() / "j");
    };
    const fs::path daten = ziel / "TARVEX";
    bench::Anwendungslauf lauf(daten, adapter, benutzer);
    lauf.oeffnen(true);
    const auto t0 = Uhr::now();
    const auto gespeichert = lauf.bis_alle(static_cast<std::uint64_t>(n));
    const double pass = sekunden(Uhr::now() - t0);
    if (gespeichert != static_cast<std::uint64_t>(n))
        abbruch(std::to_string(gespeichert) + " von " + std::to_string(n) + " gespeichert");
    const auto t1 = Uhr::now();
    for (;;) {
        auto weiter = app::suchindex_weiterfuehren(lauf.kern());
        if (!weiter) abbruch("Nachtrag: " + weiter.error().text());
        if (!*weiter) break;
    }
    const auto dokumente = search::suchindex_dokumentanzahl(lauf.kern().index);
    if (dokumente != static_cast<std::uint64_t>(n))
        abbruch(std::to_string(dokumente) + " Volltextdokumente");
    const double drain = sekunden(Uhr::now() - t1);
    // Every mail the embedding takes, not only the newest the pass queued.
    const auto t2 = Uhr::now();
    auto& kern = lauf.kern();
    if (auto q = search::embed_queue_befuellen(kern.haupt.speicher, kern.index, benutzer,
                                               static_cast<std::uint32_t>(n), 0, {});
        !q)
        abbruch("Einbettschlange: " + search::queuefehler_text(q.error()));
    for (;;) {
        auto weiter = app::einbettung_weiterfuehren(kern, 0);
        if (!weiter) abbruch("Einbettung: " + weiter.error().text());
        if (!*weiter) break;
    }
    if (auto r = search::suchindex_vektoren_sichern_bei_bedarf(kern.index, true); !r)
        abbruch("Vektoren: " + r.error().text());
    const auto vektoren = search::suchindex_vektoranzahl(kern.index);
    const double einbettung = sekunden(Uhr::now() - t2);
    // What connecting the account remembers besides the secret, which stays with the
    // credential store: the program finds its main account and server as after connecting.
    auto& speicher = lauf.kern().haupt.speicher;
    if (auto r = app::imap_einstellungen_speichern(speicher, "a", e); !r)
        abbruch("Einstellungen: " + r.error().text());
    if (auto r = app::hauptkonto_merken(speicher, "a"); !r)
        abbruch("Hauptkonto: " + r.error().text());
    lauf.schliessen();

    const fs::path konfiguration = ziel / "notmuch-config";
    std::ofstream(konfiguration) << "[database]\npath=" << maildir.string() << "\n[new]\ntags=\n"
                                 << "[search]\nexclude_tags=\n[maildir]\nsynchronize_flags=false\n";
    const std::string neu = "NOTMUCH_CONFIG='" + konfiguration.string() + "' notmuch new --quiet";
    if (std::system(neu.c_str()) != 0) abbruch("notmuch new");
    std::ofstream(fertig) << marke;
    std::printf(
        "IMAP-Ablage mit %d Mails: Abgleich %.1f s, Volltextnachtrag %.1f s, %zu Vektoren in "
        "%.1f s (%s)\n",
        n, pass, drain, vektoren, einbettung, daten.c_str());
    return 0;
}
