// The standard-account provider and the user's road through the program's
// runtime against a real Dovecot over TLS, each figure beside mbsync
// ("FSync no", "Sync Pull") on the same server and mails, as a ratio from
// runs in alternating order (the median of KELVO_BENCH_MAIL_PAARE pairs,
// default 5). The mails are about 4 KiB with headers like real ones, four in
// five read:
//   - provider: sync_folder until `more` is false, the messages of every
//     few pages fetched with fetch_message after them (as the sync engine
//     does), against mbsync into an empty maildir (neither side syncs to
//     disk; both read every message);
//   - unchanged second run: the provider's rescan with the last token
//     against a second mbsync run, after mbsync's one-second maildir clock;
//   - the user's first sync: the program's runtime on a fresh data directory
//     (bench/programmlauf.hpp), the account connected by `imap_verbinden`
//     (which starts the new-mail watcher), `sync_now` until every mail is
//     listed, against mbsync into an empty maildir; then until the drain in
//     the background has made every mail searchable, and the embedding
//     backlog after it, each with a command's wait for the core meanwhile
//     and how often the vector files were written;
//   - on that running program, `sync_now` unchanged while its watcher holds
//     IDLE on INBOX against mbsync's second run, and after the server changed
//     the read mark of every hundredth mail against mbsync after the same
//     (each mbsync run past its one-second maildir clock).
//   - the first chat card after the connect: on a fresh runtime with the
//     stored model setting (npm @dwmkerr/mock-llm answering at once), the
//     co-worker thread as the program runs it and the automatic assessment
//     on, the account connected and its first sync started; once the first
//     mails are stored the reading pane's assessment of the newest one and a
//     message asking Kel to write a mail sent through `agent_senden`, the
//     wait until its approval card stands in `agent_stand`; then the next messages
//     while the drain and the embedding still run; beside the mock's own
//     round trips for the same model requests, as a ratio;
//   - the new-mail watcher during the first sync: a mail delivered every
//     half second, the watcher's wait for the core from `leistung.log` and
//     each mail's time until it is stored.
// Both sides get a fresh start per first run: a new runtime and data
// directory (no resting session, no kept token), a new maildir, and the
// disk's write-back of what the rows before wrote done before the clock
// starts. The account has the one folder INBOX; its SMTP server is the test
// sink.
// Also: the token's size, its read and write, the engine's storing of the
// token per page, nachricht_aus_mime beside GMime's bare parse, and 50
// watches at once at the first size.
//
// KELVO_BENCH_MAIL_NACHRICHTEN=2000,20000,100000 picks the folder sizes,
// KELVO_BENCH_MAIL_NUR_KARTE=1 runs the chat card's row (and the watcher's) alone,
// KELVO_BENCH_MAIL_NUR_WACHE=1 the watcher's row alone,
// KELVO_BENCH_MAIL_NUR_ERSTER=1 the runtime's first sync alone,
// KELVO_BENCH_MAIL_NUR_LEER=1 one untimed first sync, then the unchanged
// resync alone, KELVO_BENCH_MAIL_NUR_FLAGS=1 one untimed first sync, then the
// 1 % flag row while the embedding backlog drains and again after it. Runs
// as root (Dovecot's mail belongs to the dovecot user) in a private keyring
// session of its own.
#include <dirent.h>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/json.hpp"

#include "agent/mock_llm.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/konten/konten.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/sperren.hpp"
#include "bench/bestzeit.hpp"
#include "bench/mailerzeugung.hpp"
#include "bench/paare.hpp"
#include "bench/programmlauf.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "platform/system.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/smtp_senke.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/testdata/dovecot.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "sync/ordner_abgleich.hpp"

#include "bench/mail_messung.hpp"

namespace {

using namespace kelvo;
using namespace kelvo::bench::mailmessung;

// The watcher's looks while the first sync works through the folder: from
// the connect until the pass is done, a mail delivered at the server every
// half second. Its wait for the core as `leistung.log` writes it ("warten"
// for "kern (neue Post)", entries from 20 ms on), and how long each
// delivered mail took until it was stored.
void wache_messen(int n, const fs::path& ordner, const mail::test::Dovecot& d,
                  const std::string& benutzer, const mail::Einstellungen& konto,
                  const mail::Geheimnisse& geheim) {
    const auto daten = ordner / "wache";
    std::vector<double> bis_gespeichert;
    std::size_t geliefert = 0;
    {
        bench::Programmlauf lauf(daten);
        app::perf_log_open(daten);
        if (!lauf.verbinden(benutzer, konto, geheim)) return;
        std::atomic<bool> fertig{false};
        std::jthread abgleich([&] {
            (void)lauf.bis_alle(static_cast<std::uint64_t>(n));
            fertig = true;
        });
        std::vector<Uhr::time_point> abgelegt;
        std::vector<std::optional<double>> gesehen;
        const auto nachsehen = [&] {
            sqlite3* h = nullptr;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_open_v2((daten / "tarvex.db").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) ==
                    SQLITE_OK &&
                sqlite3_prepare_v2(h, "SELECT subject FROM messages WHERE subject LIKE 'Wache %'",
                                   -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const std::string betreff =
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    const auto i = std::stoul(betreff.substr(6));
                    if (i < gesehen.size() && !gesehen[i])
                        gesehen[i] = sekunden(Uhr::now() - abgelegt[i]);
                }
            sqlite3_finalize(st);
            sqlite3_close(h);
        };
        auto naechste = Uhr::now();
        while (!fertig) {
            if (Uhr::now() >= naechste) {
                const auto i = abgelegt.size();
                abgelegt.push_back(Uhr::now());
                gesehen.emplace_back();
                d.ablegen(benutzer, "INBOX",
                          "From: Bea <bea@kelvo.test>\r\nTo: " + benutzer + "\r\nSubject: Wache " +
                              std::to_string(i) + "\r\nMessage-ID: <wache" + std::to_string(i) +
                              "@kelvo.test>\r\n\r\nNeu.\r\n");
                naechste += std::chrono::milliseconds(500);
            }
            nachsehen();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // What came during the pass is stored by then or by the watcher soon after.
        geliefert = abgelegt.size();
        for (const auto ende = Uhr::now() + std::chrono::minutes(2);
             std::ranges::any_of(gesehen, [](const auto& g) { return !g; }) && Uhr::now() < ende;) {
            nachsehen();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (const auto& g : gesehen)
            if (g) bis_gespeichert.push_back(*g);
        // In the order delivered: which ones waited, early or late in the pass.
        std::string folge;
        for (const auto& g : gesehen) folge += g ? " " + dauer(*g) : std::string(" –");
        std::printf("  bis gespeichert je Mail:%s\n", folge.c_str());
    }
    app::detail::perf_log_schliessen();
    std::vector<double> warten;
    {
        std::ifstream log(daten / "leistung.log");
        for (std::string zeile; std::getline(log, zeile);) {
            std::vector<std::string> teile;
            std::stringstream z(zeile);
            for (std::string t; std::getline(z, t, '\t');) teile.push_back(t);
            if (teile.size() == 4 && teile[1] == "warten" && teile[3] == app::kWartenNeuePost)
                warten.push_back(std::stod(teile[2]) / 1000);
        }
    }
    fs::remove_all(daten);
    std::ranges::sort(warten);
    std::ranges::sort(bis_gespeichert);
    const auto median_von = [](const std::vector<double>& v) {
        return v.empty() ? std::string("–") : dauer(v[v.size() / 2]);
    };
    std::printf(
        "Wächter während des ersten Abgleichs: %zu Mails geliefert | Warten auf den Kern (ab "
        "20 ms im Log): %zu, Median %s, längstes %s | bis gespeichert (%zu): Median %s, längstes "
        "%s\n",
        geliefert, warten.size(), median_von(warten).c_str(),
        warten.empty() ? "–" : dauer(warten.back()).c_str(), bis_gespeichert.size(),
        median_von(bis_gespeichert).c_str(),
        bis_gespeichert.empty() ? "–" : dauer(bis_gespeichert.back()).c_str());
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
    o.sonderordner = false;  // INBOX only, the one folder mbsync's channel names
    mail::test::Dovecot d(ordner.pfad(), z, o);
    const std::string benutzer = "bench@kelvo.test";
    d.benutzer_anlegen(benutzer, "pw");
    {
        // Four in five read.
        std::vector<std::string> gelesen, ungelesen;
        for (int i = 0; i < n; ++i) (i % 5 == 4 ? ungelesen : gelesen).push_back(nachricht(i));
        d.einlegen(benutzer, gelesen, "S");
        d.einlegen(benutzer, ungelesen);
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
    const auto rc_schnell = ordner / "mbsyncrc";
    bench::mbsync_rc_schreiben(rc_schnell, d.tls_port(), benutzer, z.zertifikat, md);
    const auto mbsync = [&](const fs::path& r) {
        return befehl_zeit("mbsync -q -c '" + r.string() + "' -a >/dev/null");
    };
    const auto maildir_leeren = [&] {
        fs::remove_all(md);
        fs::create_directories(md);
    };

    std::printf("\n== %d Nachrichten, %d Paare in wechselnder Reihenfolge, Median\n", n, paare());

    // The account as the program's runs connect it: its SMTP server is the test sink.
    platform::test::SmtpSenke senke(ordner.pfad(), z, "normal", "absender@kelvo.test",
                                    "smtp-geheim");
    mail::Einstellungen konto = e;
    konto.smtp = mail::Mailserver{"127.0.0.1", senke.starttls_port(), mail::Sicherheit::starttls,
                                  "absender@kelvo.test"};
    const mail::Geheimnisse geheim{"pw", "smtp-geheim", {}, {}};
    if (!nur_erster() && !nur_leer() && !nur_flags() && !nur_wache())
        erste_karte_messen(n, ordner.pfad(), benutzer, konto, geheim);
    if (!nur_erster() && !nur_leer() && !nur_flags())
        wache_messen(n, ordner.pfad(), d, benutzer, konto, geheim);
    if (nur_karte() || nur_wache()) return;

    // The rows before the runtime's first sync, unless only that one is asked for.
    if (!nur_erster() && !nur_leer() && !nur_flags()) {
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
                const std::size_t dateien = zaehlen((md / "INBOX" / "cur").c_str()) +
                                            zaehlen((md / "INBOX" / "new").c_str());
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
            // into a file of its own; only the storing is timed. The page tokens
            // add up to gigabytes at 100,000 mails, so the old way stores an even
            // sample of at most `probe` pages (every `schritt`-th, the stride set
            // from the first page's changes) and is counted for all pages: its
            // bytes exactly, its time as the sample's mean per page.
            struct Ablage {
                store::Store sp;
                double zeit = 0;
                std::size_t bytes = 0, zahl = 0;
                void speichern(const std::string& s) {
                    const auto t1 = Uhr::now();
                    auto tx =
                        store::Transaktion::beginnen(sp.db(), store::Transaktion::Art::Immediate);
                    if (tx) {
                        (void)store::store_set_sync_state(sp, "a", "INBOX", s, 5);
                        (void)tx->commit();
                    }
                    zeit += sekunden(Uhr::now() - t1);
                    bytes += s.size();
                    ++zahl;
                }
            };
            constexpr std::size_t probe = 100;
            Ablage alle{frischer_speicher(ordner / "token-alle.db")};
            Ablage takt{frischer_speicher(ordner / "token-takt.db")};
            sync::TokenTakt regel{false};
            std::string t;
            std::size_t seiten = 0, alle_bytes = 0, schritt = 1;
            letzter = abgleichen(
                *adapter(), std::nullopt,
                [&](const std::string& s, std::size_t aenderungen, bool letzte) {
                    if (seiten == 0) {
                        t = s;
                        const std::size_t erwartet =
                            static_cast<std::size_t>(n) / std::max<std::size_t>(aenderungen, 1) + 1;
                        schritt = std::max<std::size_t>(1, (erwartet + probe - 1) / probe);
                    }
                    if (seiten++ % schritt == 0) alle.speichern(s);
                    alle_bytes += s.size();
                    if (regel.mit_seite(s.size(), aenderungen, letzte)) takt.speichern(s);
                });
            const auto t0 = Uhr::now();
            constexpr int wiederholungen = 20;
            for (int i = 0; i < wiederholungen; ++i) {
                auto s = mail::stand_lesen(t);
                if (s) (void)mail::stand_als_text(*s);
            }
            const double lesen = sekunden(Uhr::now() - t0) / wiederholungen;
            const double je = static_cast<double>(std::max<std::size_t>(seiten, 1));
            const double alle_je =
                alle.zeit / static_cast<double>(std::max<std::size_t>(alle.zahl, 1));
            std::printf(
                "Zustandstext: erste Seite %zu Bytes, letzte %zu Bytes; Lesen und Schreiben der "
                "ersten "
                "%s; %zu Seiten\n"
                "  jede Seite gespeichert (vorher): %.1f MB in %s (%s je Seite, gemessen an %zu "
                "Seiten, jeder %zu.)\n"
                "  wie die Engine speichert:        %zu Texte, %.1f MB in %s (%s je Seite)\n",
                t.size(), letzter.stand.size(), dauer(lesen).c_str(), seiten, alle_bytes / 1e6,
                dauer(alle_je * je).c_str(), dauer(alle_je).c_str(), alle.zahl, schritt, takt.zahl,
                takt.bytes / 1e6, dauer(takt.zeit).c_str(), dauer(takt.zeit / je).c_str());
        }
        for (const char* datei : {"token-alle.db", "token-takt.db"})
            for (const char* endung : {"", "-wal", "-shm"})
                fs::remove(ordner / (std::string(datei) + endung));
    }
    // The user's road through the program's runtime (bench/programmlauf.hpp):
    // the account form's `imap_verbinden` on a fresh data directory, which
    // starts the new-mail watcher, then `sync_now` until every mail is listed
    // (the pass: folder list and counts, the folder steps into tarvex.db with
    // `mail_fts`, the index's key queue, the embedding queue, outbox and
    // refresh), against mbsync "FSync no" into an empty maildir; then until
    // the drain in the background has made every mail searchable, with a
    // command's wait for the core meanwhile.
    const auto daten = ordner / "daten";
    const auto frist = [] { return Uhr::now() + std::chrono::minutes(10); };
    std::unique_ptr<bench::Programmlauf> lauf;
    std::vector<double> durchsuchbar, warten_nachtrag, cpu_wir, cpu_mbsync;
    std::uint64_t stand_nach_abgleich = 0;
    auto anwendung = bench::abwechselnd(
        nur_leer() || nur_flags() ? 1 : paare(),
        [&] {
            lauf.reset();
            lauf = std::make_unique<bench::Programmlauf>(daten);
            platte_ruhen_lassen(ordner.pfad());
            const auto t = Uhr::now();
            if (!lauf->verbinden(benutzer, konto, geheim)) return 0.0;
            const double c = prozess_cpu();
            const auto gespeichert = lauf->bis_alle(static_cast<std::uint64_t>(n));
            const double s = sekunden(Uhr::now() - t);
            cpu_wir.push_back(prozess_cpu() - c);
            stand_nach_abgleich = app::sync_stand(lauf->betrieb());
            if (gespeichert != static_cast<std::uint64_t>(n))
                std::cerr << "Laufzeit: " << gespeichert << " gespeichert\n";
            Befehlsmesser befehle(lauf->betrieb());
            for (const auto ende = frist();
                 lauf->dokumente() < static_cast<std::uint64_t>(n) && Uhr::now() < ende;)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            durchsuchbar.push_back(sekunden(Uhr::now() - t));
            for (double w : befehle.ende()) warten_nachtrag.push_back(w);
            if (lauf->dokumente() < static_cast<std::uint64_t>(n))
                std::cerr << "Laufzeit: " << lauf->dokumente() << " Dokumente\n";
            return s;
        },
        [&] {
            maildir_leeren();
            platte_ruhen_lassen(ordner.pfad());
            const double c = kinder_cpu();
            const double s = mbsync(rc_schnell);
            cpu_mbsync.push_back(kinder_cpu() - c);
            return s;
        });
    ausgeben("Laufzeit, erster Abgleich", "mbsync FSync no", anwendung, n);
    // The program's CPU while the pass runs includes the watcher's and the drain's threads.
    std::printf("  CPU je Nachricht: wir %.3f ms, mbsync %.3f ms (Median)\n",
                bench::median(cpu_wir) * 1e3 / n, bench::median(cpu_mbsync) * 1e3 / n);
    std::ranges::sort(durchsuchbar);
    const double bis_suche = durchsuchbar[durchsuchbar.size() / 2];
    std::printf("  bis die Suche jede Mail findet: Median %s (mbsync/wir Tempo %.2f)\n",
                dauer(bis_suche).c_str(), anwendung.sie_median() / bis_suche);
    warten_ausgeben("Befehl während des Nachtrags", std::move(warten_nachtrag));
    ablage_ausmessen(daten / "tarvex.db");

    // The last run goes on as the program would: the embedding backlog in
    // the background, a command every 20 ms meanwhile; how often the vector
    // files were written.
    if (!lauf || nur_erster()) return;
    app::Betrieb& b = lauf->betrieb();
    // 1 % of the mails change their read mark at the server before each run
    // (untimed), alternately set and cleared; each side sees the changes
    // since its own last run. The program's watcher hears of them too: the
    // user's `sync_now` waits for whichever pass comes first. The engine sets
    // the flags of the stored rows, mbsync renames the maildir files.
    std::string jede_hundertste;
    for (int uid = 1; uid <= n; uid += 100)
        jede_hundertste += (jede_hundertste.empty() ? "" : ",") + std::to_string(uid);
    bool setzen = true;
    const auto flags_aendern = [&] {
        d.doveadm(std::string(setzen ? "flags add" : "flags remove") + " -u " + benutzer +
                  " '\\Seen' mailbox INBOX uid " + jede_hundertste);
        setzen = !setzen;
    };
    const auto flags_messen = [&](const char* zeile) {
        std::uint64_t geaendert = 0;
        auto flags = abwechselnd(
            [&] {
                flags_aendern();
                const auto t = Uhr::now();
                auto r = app::sync_now(b, &lauf->laufzeit());
                const double s = sekunden(Uhr::now() - t);
                if (!r || r->deleted != 0)
                    std::cerr << "Laufzeit: Flags-Lauf änderte den Bestand\n";
                if (r) geaendert = std::max<std::uint64_t>(geaendert, r->upserted);
                return s;
            },
            [&] {
                flags_aendern();
                // mbsync's maildir clock counts whole seconds: a run within the
                // second of the last one waits for it, which is no sync work.
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                return mbsync(rc_schnell);
            });
        std::printf(
            "  Flags-Lauf: sync_now änderte bis zu %llu Nachrichten (den Rest der Wächter)\n",
            static_cast<unsigned long long>(geaendert));
        ausgeben(zeile, "mbsync FSync no, 1 % Flags", flags, n);
    };

    if (nur_flags()) {
        // The same row while the embedding backlog drains, as right after a first sync.
        std::uint64_t offen = 0;
        if (auto z = b.kern->sperren())
            if (auto o = search::embed_queue_offen((*z)->api.haupt.speicher,
                                                   (*z)->api.haupt.einbettrest))
                offen = *o;
        std::printf("  Einbettung offen beim Beginn des Flags-Laufs: %llu\n",
                    static_cast<unsigned long long>(offen));
        flags_messen("Laufzeit, 1 % Flags geändert, Einbettung läuft");
    }
    {
        const auto t = Uhr::now();
        Befehlsmesser befehle(b);
        std::uint64_t sicherungen = 0, vektoren = 0;
        std::optional<std::uint64_t> anfangs_offen;
        bool alles = false;
        for (const auto ende = frist(); !alles && Uhr::now() < ende;) {
            {
                auto z = b.kern->sperren();
                if (!z) break;
                auto& k = (*z)->api;
                const auto offen = search::embed_queue_offen(k.haupt.speicher, k.haupt.einbettrest);
                if (!anfangs_offen && offen) anfangs_offen = *offen;
                sicherungen = search::suchindex_vektorsicherungen(k.index);
                vektoren = search::suchindex_vektoranzahl(k.index);
                alles = offen && *offen == 0 && search::suchindex_ausstehend(k.index) == 0;
            }
            if (!alles) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::printf(
            "  Einbettung im Hintergrund danach %s (beim Beginn %llu offen): %llu Vektoren, "
            "Vektordateien %llu-mal geschrieben\n",
            dauer(sekunden(Uhr::now() - t)).c_str(),
            static_cast<unsigned long long>(anfangs_offen.value_or(0)),
            static_cast<unsigned long long>(vektoren),
            static_cast<unsigned long long>(sicherungen));
        auto warten = befehle.ende();
        // Nothing left to embed: what was sampled waited for no embedding.
        if (anfangs_offen.value_or(0) == 0) warten.clear();
        warten_ausgeben("Befehl während der Einbettung", std::move(warten),
                        "keiner gemessen, die Einbettung war schon fertig");
    }

    // Unchanged: `sync_now` of the running program while its watcher holds
    // IDLE on INBOX, against mbsync's second run. The watcher looks at the
    // inbox once the folders are stored (a look that raises the change
    // stamp), then waits in IDLE. Its look is mostly handed to the first
    // sync and done before it ends, so no raise may follow: a few seconds
    // at most.
    for (const auto ende = Uhr::now() + std::chrono::seconds(5);
         app::sync_stand(b) <= stand_nach_abgleich && Uhr::now() < ende;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The watcher's IDLE begins right after its pass; mbsync's clock moves on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto ruhig_laufzeit = abwechselnd(
        [&] {
            const auto t = Uhr::now();
            auto r = app::sync_now(b, &lauf->laufzeit());
            const double s = sekunden(Uhr::now() - t);
            if (!r || r->upserted != 0 || r->deleted != 0)
                std::cerr << "Laufzeit: unveränderter Lauf änderte etwas\n";
            return s;
        },
        [&] { return mbsync(rc_schnell); });
    ausgeben("Laufzeit, unverändert, Wächter in IDLE", "mbsync, zweiter Lauf", ruhig_laufzeit, n);
    if (nur_leer()) return;

    flags_messen("Laufzeit, 1 % Flags geändert");
    lauf.reset();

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
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    platform::freigegebenen_speicher_behalten();  // as the app at its start
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("KELVO_SOURCE_DIR")) ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 1);
    // The account form puts the passwords into the keyring.
    if (!platform::test::gemeinsame_sitzung().bereit()) {
        std::cerr << "kein gnome-keyring in privater Sitzung\n";
        return 1;
    }
    std::string groessen = "2000,20000,100000";
    if (const char* g = std::getenv("KELVO_BENCH_MAIL_NACHRICHTEN")) groessen = g;
    if (!nur_karte() && !nur_wache() && !nur_erster() && !nur_leer() && !nur_flags()) mime_messen();
    std::stringstream ein(groessen);
    bool erste = true;
    for (std::string teil; std::getline(ein, teil, ',');) {
        groesse_messen(std::stoi(teil), erste);
        erste = false;
    }
    return 0;
}
