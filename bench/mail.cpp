// The standard-account provider against a real Dovecot over TLS, each figure
// beside mbsync on the same server and mails, as a ratio from runs in
// alternating order (the median of KELVO_BENCH_MAIL_PAARE pairs, default 5):
//   - provider: sync_folder until `more` is false, each page's messages
//     fetched with fetch_message right after it (as the sync engine does),
//     against mbsync with "FSync no" into an empty maildir (neither side
//     syncs to disk; both read every message);
//   - unchanged second run: the provider's rescan with the last token
//     against a second mbsync run, after mbsync's one-second maildir clock;
//   - the whole road: the sync engine's first pass of the folder into a fresh
//     tarvex.db with the full-text index, against mbsync with "FSync yes"
//     followed by "notmuch new" on its maildir; and both unchanged again;
//   - 1 % flags: the engine's pass after the server changed the read mark of
//     every hundredth mail, against mbsync "FSync no" after the same.
// Both sides get a fresh start per run: a new adapter (no resting session,
// no kept token), a new maildir, database and notmuch index. The account has
// the one folder INBOX, so the engine's pass over it is the account's pass.
// Also: the token's size, its read and write, the engine's storing of the
// token per page, nachricht_aus_mime beside GMime's bare parse, and 50
// watches at once at the first size.
//
// KELVO_BENCH_MAIL_NACHRICHTEN=2000,20000,100000 picks the folder sizes. Runs
// as root (Dovecot's mail belongs to the dovecot user).
#include <dirent.h>
#include <gmime/gmime.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

#include "bench/paare.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/testdata/dovecot.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "sync/ordner_abgleich.hpp"

namespace {

using namespace kelvo;
using bench::dauer;
using bench::Paarung;
using Uhr = std::chrono::steady_clock;
namespace fs = std::filesystem;

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

std::string nachricht(int i) {
    std::ostringstream t;
    t << "From: Absender " << i % 97 << " <a" << i % 97 << "@kelvo.test>\r\n"
      << "To: empfaenger@kelvo.test\r\nSubject: Nachricht " << i << "\r\n"
      << "Message-ID: <b" << i << "@kelvo.test>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n"
      << "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int z = 0; z < 12; ++z)
        t << "Zeile " << z << " der Nachricht " << i << ", etwas Text zum Lesen.\r\n";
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

double befehl_zeit(const std::string& befehl) {
    const auto t = Uhr::now();
    if (std::system(befehl.c_str()) != 0) std::cerr << "gescheitert: " << befehl << "\n";
    return sekunden(Uhr::now() - t);
}

int paare() { return bench::paare_lesen("KELVO_BENCH_MAIL_PAARE", 5); }

Paarung abwechselnd(const std::function<double()>& wir, const std::function<double()>& sie) {
    return bench::abwechselnd(paare(), wir, sie);
}

void ausgeben(const char* was, const char* gegen, const Paarung& p, int n) {
    const double w = p.wir_median(), s = p.sie_median();
    std::printf("%-34s %10s (%6.0f Nachr./s) | %-30s %10s (%6.0f Nachr./s) | wir/sie Tempo %.2f\n",
                was, dauer(w).c_str(), n / w, gegen, dauer(s).c_str(), n / s, p.tempo());
}

struct Lauf {
    std::string stand;
    std::size_t geholt = 0;
    std::size_t aenderungen = 0;
};

// Sees each page's token, its number of changes and whether it is the last.
using Seitenblick = std::function<void(const std::string&, std::size_t, bool)>;

// The provider's pass as the engine drives it: a page, then its messages.
// Only an untimed run gets `je_seite`: keeping every token is no option
// (11 GB at 100,000 mails) and copying them is the bench's work, not ours.
Lauf abgleichen(mail::ImapAdapter& a, std::optional<std::string> stand,
                const Seitenblick& je_seite = {}) {
    Lauf l;
    for (;;) {
        auto b = a.sync_folder("INBOX", core::SyncAnfrage{std::nullopt, stand});
        if (!b) {
            std::cerr << "sync: " << b.error().text() << "\n";
            break;
        }
        std::vector<std::string> ids;
        for (const auto& c : b->changes) {
            if (const auto* u = std::get_if<core::change::Upsert>(&c)) ids.push_back(u->id);
        }
        l.aenderungen += b->changes.size();
        if (!ids.empty()) {
            auto r = a.fetch_message(ids);
            if (!r) std::cerr << "fetch: " << r.error().text() << "\n";
            if (r) l.geholt += r->size();
        }
        stand = std::move(b->new_state);
        if (je_seite) je_seite(*stand, b->changes.size(), !b->has_more);
        if (!b->has_more) break;
    }
    l.stand = stand.value_or("");
    return l;
}

store::Store frischer_speicher(const fs::path& datei) {
    for (const char* endung : {"", "-wal", "-shm"}) fs::remove(datei.string() + endung);
    auto s = store::store_oeffnen(datei);
    if (!s) throw std::runtime_error("store: " + s.error().text());
    if (auto r = store::store_add_account(*s, "a", "A", "a@x.de", "imap"); !r)
        throw std::runtime_error("konto");
    return std::move(*s);
}

void groesse_messen(int n, bool beobachten) {
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat z(ordner.pfad());
    // mbsync checks names only, not IP address entries: a name for it too.
    const std::string zert =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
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
    const auto adapter = [&] {
        return *mail::imap_adapter_neu("bench@kelvo.test", e, mail::Geheimnisse{"pw", "pw", {}, {}},
                                       ordner / "j");
    };

    const auto md = ordner / "maildir";
    const auto rc = [&](bool fsync) {
        const auto pfad = ordner / (fsync ? "mbsyncrc-fsync" : "mbsyncrc");
        std::ofstream(pfad) << (fsync ? "FSync yes\n\n" : "FSync no\n\n")
                            << "IMAPAccount k\nHost localhost\nPort " << d.tls_port() << "\nUser "
                            << benutzer << "\nPass pw\nSSLType IMAPS\nCertificateFile "
                            << z.zertifikat.string()
                            << "\n\nIMAPStore fern\nAccount k\n\nMaildirStore nah\nPath "
                            << md.string() << "/\nInbox " << md.string()
                            << "/INBOX\n\nChannel c\nFar :fern:INBOX\nNear :nah:INBOX\n"
                            << "Sync Pull\nCreate Near\nSyncState *\n";
        return pfad;
    };
    const auto rc_schnell = rc(false);
    const auto rc_fsync = rc(true);
    const auto notmuch_rc = ordner / "notmuch-config";
    std::ofstream(notmuch_rc) << "[database]\npath=" << md.string()
                              << "\n[new]\ntags=unread;inbox;\n"
                              << "[maildir]\nsynchronize_flags=true\n";
    const auto mbsync = [&](const fs::path& r) {
        return befehl_zeit("mbsync -q -c '" + r.string() + "' -a >/dev/null");
    };
    const auto notmuch_neu = [&] {
        return befehl_zeit("NOTMUCH_CONFIG='" + notmuch_rc.string() +
                           "' notmuch new --quiet >/dev/null 2>&1");
    };
    const auto maildir_leeren = [&] {
        fs::remove_all(md);
        fs::create_directories(md);
    };

    std::printf("\n== %d Nachrichten, %d Paare in wechselnder Reihenfolge, Median\n", n, paare());

    // Provider against mbsync without fsync.
    Lauf letzter;
    auto erst = abwechselnd(
        [&] {
            auto a = adapter();
            const auto t = Uhr::now();
            letzter = abgleichen(*a, std::nullopt);
            const double s = sekunden(Uhr::now() - t);
            if (letzter.geholt != static_cast<std::size_t>(n))
                std::cerr << "nur " << letzter.geholt << " geholt\n";
            return s;
        },
        [&] {
            maildir_leeren();
            const double s = mbsync(rc_schnell);
            const std::size_t dateien =
                zaehlen((md / "INBOX" / "cur").c_str()) + zaehlen((md / "INBOX" / "new").c_str());
            if (dateien != static_cast<std::size_t>(n))
                std::cerr << "mbsync: " << dateien << " Dateien\n";
            return s;
        });
    ausgeben("Anbieter, erster Abgleich", "mbsync FSync no", erst, n);

    // Unchanged: the provider with its last token on a new adapter, mbsync
    // on the maildir it filled, once its clock has moved on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto ruhig = abwechselnd(
        [&] {
            auto a = adapter();
            const auto t = Uhr::now();
            auto l = abgleichen(*a, letzter.stand);
            const double s = sekunden(Uhr::now() - t);
            if (l.aenderungen != 0)
                std::cerr << l.aenderungen << " Änderungen im unveränderten Lauf\n";
            return s;
        },
        [&] { return mbsync(rc_schnell); });
    ausgeben("Anbieter, unveränderter Lauf", "mbsync, zweiter Lauf", ruhig, n);

    // The token: its size, its read and write, and the engine's storing of
    // the page tokens.
    {
        // Every page's token as the engine stored it before, beside the
        // tokens its `TokenTakt` stores now, each in one transaction per page
        // into a file of its own; only the storing is timed.
        struct Ablage {
            store::Store sp;
            double zeit = 0;
            std::size_t bytes = 0, zahl = 0;
            void speichern(const std::string& s) {
                const auto t1 = Uhr::now();
                auto tx = store::Transaktion::beginnen(sp.db(), store::Transaktion::Art::Immediate);
                if (tx) {
                    (void)store::store_set_sync_state(sp, "a", "INBOX", s, 5);
                    (void)tx->commit();
                }
                zeit += sekunden(Uhr::now() - t1);
                bytes += s.size();
                ++zahl;
            }
        };
        Ablage alle{frischer_speicher(ordner / "token-alle.db")};
        Ablage takt{frischer_speicher(ordner / "token-takt.db")};
        sync::TokenTakt regel{false};
        std::string t;
        std::size_t seiten = 0;
        letzter = abgleichen(*adapter(), std::nullopt,
                             [&](const std::string& s, std::size_t aenderungen, bool letzte) {
                                 if (seiten++ == 0) t = s;
                                 alle.speichern(s);
                                 if (regel.mit_seite(s.size(), aenderungen, letzte))
                                     takt.speichern(s);
                             });
        const auto t0 = Uhr::now();
        constexpr int wiederholungen = 20;
        for (int i = 0; i < wiederholungen; ++i) {
            auto s = mail::stand_lesen(t);
            if (s) (void)mail::stand_als_text(*s);
        }
        const double lesen = sekunden(Uhr::now() - t0) / wiederholungen;
        const double je = static_cast<double>(std::max<std::size_t>(seiten, 1));
        std::printf(
            "Zustandstext: erste Seite %zu Bytes, letzte %zu Bytes; Lesen und Schreiben der ersten "
            "%s; %zu Seiten\n"
            "  jede Seite gespeichert (vorher): %.1f MB in %s (%s je Seite)\n"
            "  wie die Engine speichert:        %zu Texte, %.1f MB in %s (%s je Seite)\n",
            t.size(), letzter.stand.size(), dauer(lesen).c_str(), seiten, alle.bytes / 1e6,
            dauer(alle.zeit).c_str(), dauer(alle.zeit / je).c_str(), takt.zahl, takt.bytes / 1e6,
            dauer(takt.zeit).c_str(), dauer(takt.zeit / je).c_str());
    }
    for (const char* datei : {"token-alle.db", "token-takt.db"})
        for (const char* endung : {"", "-wal", "-shm"})
            fs::remove(ordner / (std::string(datei) + endung));

    // The whole road: the engine into tarvex.db with the full-text index,
    // against mbsync with fsync and notmuch new.
    const auto db = ordner / "tarvex.db";
    auto strasse = abwechselnd(
        [&] {
            auto a = adapter();
            auto sp = frischer_speicher(db);
            sync::Kontext ctx{"a", sp, *a};
            const auto t = Uhr::now();
            auto r = sync::sync_folder_step(std::nullopt, ctx, "INBOX", 5, true);
            const double s = sekunden(Uhr::now() - t);
            if (!r || r->stored != static_cast<std::uint64_t>(n))
                std::cerr << "Engine: nicht alles gespeichert\n";
            return s;
        },
        [&] {
            maildir_leeren();
            return mbsync(rc_fsync) + notmuch_neu();
        });
    ausgeben("Engine in tarvex.db mit Volltext", "mbsync FSync yes + notmuch new", strasse, n);

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto strasse_ruhig = abwechselnd(
        [&] {
            auto a = adapter();
            auto sp = store::store_oeffnen(db);
            if (!sp) return 0.0;
            sync::Kontext ctx{"a", *sp, *a};
            const auto t = Uhr::now();
            auto r = sync::sync_folder_step(std::nullopt, ctx, "INBOX", 6, true);
            const double s = sekunden(Uhr::now() - t);
            if (!r || r->stored != 0 || r->removed != 0)
                std::cerr << "Engine: unveränderter Lauf änderte etwas\n";
            return s;
        },
        [&] { return mbsync(rc_fsync) + notmuch_neu(); });
    ausgeben("Engine, unveränderter Lauf", "mbsync + notmuch new, zweiter", strasse_ruhig, n);

    // 1 % of the mails change their read mark at the server before each run
    // (untimed), alternately set and cleared; each side sees the changes
    // since its own last run. The engine sets the flags of the stored rows,
    // mbsync renames the maildir files.
    std::string jede_hundertste;
    for (int uid = 1; uid <= n; uid += 100)
        jede_hundertste += (jede_hundertste.empty() ? "" : ",") + std::to_string(uid);
    bool setzen = true;
    const auto flags_aendern = [&] {
        d.doveadm(std::string(setzen ? "flags add" : "flags remove") + " -u " + benutzer +
                  " '\\Seen' mailbox INBOX uid " + jede_hundertste);
        setzen = !setzen;
    };
    std::uint64_t nur_flags = 0;
    auto flags = abwechselnd(
        [&] {
            flags_aendern();
            auto a = adapter();
            auto sp = store::store_oeffnen(db);
            if (!sp) return 0.0;
            sync::Kontext ctx{"a", *sp, *a};
            const auto t = Uhr::now();
            auto r = sync::sync_folder_step(std::nullopt, ctx, "INBOX", 7, true);
            const double s = sekunden(Uhr::now() - t);
            if (!r || r->stored != 0) std::cerr << "Engine: Flags-Lauf holte Nachrichten\n";
            if (r) nur_flags = r->flags_only;
            return s;
        },
        [&] {
            flags_aendern();
            return mbsync(rc_schnell);
        });
    std::printf("  Flags-Lauf: %llu Nachrichten nur mit ihren Flags gesetzt\n",
                static_cast<unsigned long long>(nur_flags));
    ausgeben("Engine, 1 % Flags geändert", "mbsync FSync no, 1 % Flags", flags, n);

    if (beobachten) {
        auto a = adapter();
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
        std::printf(
            "%zu Beobachtungen: %zu Fäden, %zu Deskriptoren; Verzug bis zum Signal Median %s, max "
            "%s\n",
            stroeme.size(), faeden, deskriptoren,
            dauer(verzug.empty() ? 0.0 : verzug[verzug.size() / 2]).c_str(),
            dauer(verzug.empty() ? 0.0 : verzug.back()).c_str());
    }
}

void mime_messen() {
    std::string roh = nachricht(1);
    constexpr int n = 20000;
    auto t = Uhr::now();
    for (int i = 0; i < n; ++i)
        (void)mail::nachricht_aus_mime("k", "id", "INBOX", roh, {"\\Seen"}, 1);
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
    std::printf("\nnachricht_aus_mime: %.1f µs je Nachricht, GMime allein: %.1f µs (Faktor %.2f)\n",
                unser * 1e6, bar * 1e6, unser / bar);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string groessen = "2000,20000,100000";
    if (const char* g = std::getenv("KELVO_BENCH_MAIL_NACHRICHTEN")) groessen = g;
    mime_messen();
    std::stringstream ein(groessen);
    bool erste = true;
    for (std::string teil; std::getline(ein, teil, ',');) {
        groesse_messen(std::stoi(teil), erste);
        erste = false;
    }
    return 0;
}
