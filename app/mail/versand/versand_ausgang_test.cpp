// Sending through the outbox against Dovecot and an SMTP server that may be away, with the send
// journal: refusals, kills and SIGTERM at every step, a full journal folder, large sends, restarts.

#include "app/mail/versand/versand_intern.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "app/komposition/base64.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/mail/versand/testdata/versandtest.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "core/sha256.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/beenden.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"
#include "store/test_synczaehler.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {
namespace {

using namespace versandtest;
using store::test::sql;
using store::test::text;

// The main account at Dovecot and an SMTP server that may be away, over
// tarvex.db and the send journal in a data folder of the test's, without a
// runtime: each flush runs on the calling thread, also in a child process.
class Ausgang : public mail::test::Postfach {
  protected:
    static constexpr const char* konto = "absender@kelvo.test";
    // The sink holds a chosen connection's EHLO when asked to, else it takes every mail.
    Ausgang() : Postfach(mail::test::DovecotOptionen{}, "halten") {}

    Betrieb betrieb(std::uint16_t smtp_port, std::optional<std::uint16_t> imap_port = {}) {
        auto leser = store::store_open_in_data_dir(daten.pfad());
        auto kernspeicher = store::store_open_in_data_dir(daten.pfad());
        EXPECT_TRUE(leser && kernspeicher);
        (void)store::store_add_account(*leser, konto, "Anna", konto, "imap");
        sql(*leser, "INSERT OR REPLACE INTO meta(key, value) VALUES ('ms_konto', '" +
                        std::string(konto) + "')");
        auto e = einstellungen();
        e.smtp.port = smtp_port;
        if (imap_port) e.imap.port = *imap_port;
        mail::Grenzen g;
        g.imap = std::chrono::seconds(20);
        auto a =
            mail::imap_adapter_neu(konto, e, mail::Geheimnisse{kennwort, "smtp-geheim", {}, {}},
                                   versandjournal_pfad(daten.pfad()), g);
        EXPECT_TRUE(a) << (a ? "" : a.error().text());
        core::BackendHandle anbieter = *a;
        Betrieb b;
        b.datenordner = daten.pfad();
        b.anhaenge = anhangsregister_fuer_konto(konto, anbieter);
        Kern api{konto,   Kontozugang{std::move(*kernspeicher), anbieter},
                 {},      test::index_im_speicher(),
                 nullptr, true};
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(api), b.anhaenge, daten.pfad(), nullptr});
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b.hinweis = std::make_shared<Hinweisfach>();
        return b;
    }
    static void abarbeiten(Betrieb& b) {
        auto k = b.kern->sperren();
        ASSERT_TRUE(k);
        auto r = postausgang_alle_abarbeiten((**k).api, core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
    }
    std::string abfrage(const std::string& sql_text) {
        auto s = store::store_open_in_data_dir(daten.pfad());
        return s ? text(*s, sql_text) : std::string("kein Speicher");
    }
    std::vector<std::string> einreihen(const std::string& betreff, int anzahl) {
        auto s = store::store_open_in_data_dir(daten.pfad());
        EXPECT_TRUE(s);
        (void)store::store_add_account(*s, konto, "Anna", konto, "imap");
        std::vector<std::string> marken;
        for (int i = 0; i < anzahl; ++i) {
            auto n = mail({"anna@kelvo.test"});
            n.betreff = betreff + " " + std::to_string(i);
            auto t = nachricht_einreihen(*s, konto, n, 10 + i, true);
            EXPECT_TRUE(t) << t.error().text();
            marken.push_back(t ? *t : std::string());
        }
        return marken;
    }
    // How often the sink took a mail with this subject.
    std::size_t angekommen(const std::string& betreff) { return angekommen(betreff, senke); }
    static std::size_t angekommen(const std::string& betreff,
                                  const platform::test::SmtpSenke& bei) {
        std::size_t n = 0;
        for (const auto& e : bei.eintraege("data")) {
            const std::string t = base64_dekodieren(e["daten"].get<std::string>()).value_or("");
            n += t.find("Subject: " + betreff + "\r\n") != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // The sink's connections so far; `ehlo_halten(n)` holds the n-th one's EHLO
    // until `ehlo_freigeben(n)`.
    int verbindungen() const { return static_cast<int>(senke.eintraege("verbindung").size()); }
    void zahl_schreiben(const std::string& endung, int n) const {
        const std::string pfad = senke.logdatei().string() + endung;
        std::ofstream(pfad + ".neu") << n;
        std::filesystem::rename(pfad + ".neu", pfad);
    }
    void ehlo_halten(int n) const { zahl_schreiben(".halten", n); }
    void ehlo_freigeben(int n) const { zahl_schreiben(".weiter", n); }
    std::size_t kopien() {
        const std::string k = dovecot.doveadm("search -u " + benutzer + " mailbox Sent ALL");
        return static_cast<std::size_t>(std::count(k.begin(), k.end(), '\n'));
    }
    // Forks a child that flushes with `b` until nothing is left.
    pid_t kind_abarbeiten(const std::function<Betrieb()>& bauen,
                          const std::function<void()>& vorher = {}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (vorher) vorher();
            Betrieb b = bauen();
            for (int i = 0; i < 3; ++i) abarbeiten(b);
            std::_Exit(0);
        }
        return pid;
    }
    void warten_bis(const std::function<bool()>& bedingung, pid_t kind) {
        while (!bedingung()) {
            int status = 0;
            if (::waitpid(kind, &status, WNOHANG) == kind) return;  // done before the point
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Queues one mail and kills a flush with -9 while the server holds its EHLO (the journal
    // announces the exchange, no byte of the message left); answers the order's attempts and
    // text right before the kill.
    std::string vor_den_daten_toeten(const std::string& betreff) {
        einreihen(betreff, 1);
        const int gehalten = verbindungen() + 1;
        ehlo_halten(gehalten);
        const pid_t kind = kind_abarbeiten([&] { return betrieb(senke.starttls_port()); });
        EXPECT_GT(kind, 0);
        if (kind <= 0) return {};
        warten_bis([&] { return verbindungen() >= gehalten; }, kind);
        EXPECT_EQ(verbindungen(), gehalten) << "the flush ended before its SMTP exchange";
        const auto vorher =
            abfrage("SELECT attempts || ' ' || last_error FROM outbox WHERE done_at IS NULL");
        ::kill(kind, SIGKILL);
        ::waitpid(kind, nullptr, 0);
        ehlo_freigeben(gehalten);
        return vorher;
    }
    // The start's decision over the main account, as a start makes it before any flush.
    static void start_entscheiden(Betrieb& b) {
        auto k = b.kern->sperren();
        ASSERT_TRUE(k);
        auto ctx = sync_kontext(konto, (**k).api.haupt);
        auto r = sync::postausgang_beim_start(ctx, core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
    }
    std::filesystem::path journaldatei(const std::string& token) const {
        std::string schluessel = konto;
        schluessel.push_back('\0');
        schluessel += token;
        return versandjournal_pfad(daten.pfad()) / core::sha256_hex(schluessel);
    }
    // The digest of a queued send's bytes, as its journal entries carry it.
    std::string digest(const std::string& token) {
        auto m = sync::mutation_aus_json(
            abfrage("SELECT payload FROM outbox WHERE client_token = '" + token + "'"));
        if (!m || !std::holds_alternative<core::mutation::Send>(*m)) return {};
        const auto& roh = std::get<core::mutation::Send>(*m).raw_mime;
        return core::sha256_hex(std::string(roh.begin(), roh.end()));
    }
    // The main account's pending orders as the outbox view shows them.
    std::vector<PostausgangDto> sicht() {
        auto s = store::store_open_in_data_dir(daten.pfad());
        if (!s) return {};
        auto l = outbox_offene_auflisten(*s, konto,
                                         [](std::string_view) { return sync::Auftragstexte{}; });
        return l ? *l : std::vector<PostausgangDto>{};
    }
    std::vector<std::string> journalinhalt() const {
        std::vector<std::string> namen;
        std::error_code fehler;
        for (const auto& e :
             std::filesystem::directory_iterator(versandjournal_pfad(daten.pfad()), fehler))
            namen.push_back(e.path().filename().string());
        std::sort(namen.begin(), namen.end());
        return namen;
    }

    platform::test::Testordner daten;
};

// Sent while the SMTP server refuses connections: the command succeeds, the
// order waits without being blocked or spending an attempt, and once the
// server is back the mail reaches it exactly once, with one copy in Sent.
TEST_F(Ausgang, AbweisenderSmtpServerVerliertKeineMail) {
    const std::uint16_t port = platform::test::freier_port();
    Betrieb b = betrieb(port);
    Versandauftrag v;
    v.nachricht = mail({"anna@kelvo.test"});
    v.nachricht.betreff = "Wartet";
    auto r = mail_senden(b, std::move(v), Aufrufer{});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(abfrage("SELECT attempts FROM outbox WHERE done_at IS NULL"), "0");
    EXPECT_TRUE(abfrage("SELECT last_error FROM outbox")
                    .starts_with("Netzwerkfehler: SMTP-Verbindung gescheitert"))
        << abfrage("SELECT last_error FROM outbox");
    EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE last_error LIKE '%prüfen%'"), "0");

    platform::test::SmtpSenke wieder(ordner.pfad(), zertifikat, "normal", konto, "smtp-geheim",
                                     port);
    abarbeiten(b);
    abarbeiten(b);
    EXPECT_EQ(angekommen("Wartet", wieder), 1u);
    EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0");
    EXPECT_EQ(kopien(), 1u);
}

// A server that takes the connection and never greets, a silent listener or the sink stopped by
// its pid: while the flush waits for the greeting the outbox view reads the send as running,
// never as unclear, and a retry or discard is refused as running; after the greeting's limit
// the send waits as a plain failure, and goes out once when the server greets again.
TEST_F(Ausgang, OhneGrussLaeuftDerVersandUndWirdNieUnklar) {
    platform::test::StummerLauscher stumm;
    ASSERT_NE(stumm.port(), 0);
    for (const bool angehalten : {false, true}) {
        SCOPED_TRACE(angehalten ? "Senke angehalten" : "stummer Lauscher");
        const std::string betreff = angehalten ? "Angehalten" : "Stumm";
        const std::string marke = einreihen(betreff, 1).front();
        if (angehalten) senke.anhalten();
        Betrieb b = betrieb(angehalten ? senke.starttls_port() : stumm.port());
        std::atomic<bool> fertig{false};
        std::jthread flush([&] {
            abarbeiten(b);
            fertig = true;
        });
        bool lief = false;
        bool je_unklar = false;
        while (!fertig) {
            for (const auto& e : sicht()) {
                if (e.marke != marke) continue;
                je_unklar |= e.unklar;
                if (!e.laeuft || lief) continue;
                lief = true;
                auto s = store::store_open_in_data_dir(daten.pfad());
                ASSERT_TRUE(s);
                for (const bool erneut : {true, false}) {
                    auto r = outbox_eintrag_aendern(*s, marke, erneut);
                    ASSERT_FALSE(r);
                    EXPECT_EQ(r.error().text(), kAuftragLaeuft);
                }
                auto trotzdem = outbox_auftrag_trotzdem_verwerfen(*s, marke);
                ASSERT_FALSE(trotzdem);
                EXPECT_EQ(trotzdem.error().text(), kAuftragLaeuft);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        flush.join();
        EXPECT_TRUE(lief);
        EXPECT_FALSE(je_unklar);
        const auto danach = sicht();
        ASSERT_EQ(danach.size(), 1u);
        EXPECT_FALSE(danach[0].laeuft);
        EXPECT_FALSE(danach[0].unklar) << danach[0].fehler.value_or("");
        EXPECT_TRUE(danach[0].fehler) << "the cause is named";

        if (angehalten) senke.fortsetzen();
        Betrieb wieder = betrieb(senke.starttls_port());
        abarbeiten(wieder);
        EXPECT_EQ(angekommen(betreff + " 0"), 1u);
        EXPECT_TRUE(sicht().empty());
    }
}

// Three sends queued while the SMTP server takes the connection and never greets: one flush
// connects and waits for the first one's greeting only; the others, which would each wait as
// long under the core lock, are not tried in that run, spend nothing and show the same reason.
// Once the server greets, each goes out once.
TEST_F(Ausgang, OhneGrussWartenDieWeiterenSendungenUngefragt) {
    platform::test::StummerLauscher stumm;
    ASSERT_NE(stumm.port(), 0);
    einreihen("Dreifach", 3);
    Betrieb b = betrieb(stumm.port());
    abarbeiten(b);
    EXPECT_EQ(stumm.verbindungen_nehmen(), 1u);
    EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "3");
    EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE last_error = 'SMTP antwortet nicht "
                      "rechtzeitig: Vom Server kam kein SMTP-Gruß.'"),
              "3")
        << "each waiting send shows why";
    EXPECT_EQ(abfrage("SELECT sum(attempts) FROM outbox"), "0");

    Betrieb wieder = betrieb(senke.starttls_port());
    abarbeiten(wieder);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(angekommen("Dreifach " + std::to_string(i)), 1u) << i;
    EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0");
}

// A saved reply draft that is continued and sent keeps the thread lines it
// was saved with: the answered mail is the last id it refers to.
TEST_F(Ausgang, FortgesetzterAntwortentwurfBehaeltSeineFaeden) {
    Betrieb b = betrieb(platform::test::freier_port());
    {
        auto l = b.leser->sperren();
        ASSERT_TRUE(l);
        ASSERT_TRUE(store::store_replace_folders(
            **l, konto, std::vector{test::ordner("Drafts", core::FolderRole::drafts)}));
        auto entwurf = store::test::nachricht("d1", 1, "Drafts", konto);
        entwurf.extensions["mail.references"] = "r@x a@x";
        test::nachricht_speichern(**l, entwurf);
    }
    Versandauftrag v;
    v.nachricht = mail({"anna@kelvo.test"});
    v.antwort_auf = Antwortquelle{std::nullopt, "d1"};
    auto r = mail_senden(b, std::move(v), Aufrufer{});
    ASSERT_TRUE(r) << r.error().text();
    const auto m = sync::mutation_aus_json(abfrage("SELECT payload FROM outbox"));
    ASSERT_TRUE(m);
    const auto* send = std::get_if<core::mutation::Send>(&*m);
    ASSERT_TRUE(send);
    const std::string roh(send->raw_mime.begin(), send->raw_mime.end());
    EXPECT_NE(roh.find("In-Reply-To: <a@x>\r\nReferences: <r@x> <a@x>\r\n"), std::string::npos)
        << roh;
}

// kill -9 at 20 points of a flush of 8 sends (each claim made, each delivery
// journalled): after the restart every mail has reached the server exactly
// once and none is left blocked. Killed right after a mail reached the server,
// the next one may be on the wire or just taken: it may stay unclear, never sent twice.
TEST_F(Ausgang, KillWaehrendDesAbarbeitensSendetJedeMailGenauEinmal) {
    struct Punkt {
        std::string name;
        std::function<bool(const std::string& betreff)> erreicht;
        bool mitten_im_versand = false;
        // Killed while the server holds the EHLO of the k-th mail's connection.
        int vor_den_daten = 0;
    };
    const auto zaehlen = [&](const std::string& bedingung) {
        const auto n = abfrage("SELECT count(*) FROM outbox WHERE " + bedingung);
        return !n.empty() && std::isdigit(static_cast<unsigned char>(n[0])) ? std::stoi(n) : 0;
    };
    std::vector<Punkt> punkte;
    for (int k = 1; k <= 8; ++k)
        punkte.push_back({"anspruch_" + std::to_string(k), [&, k](const std::string&) {
                              return zaehlen(
                                         "last_error LIKE 'Ausführung begonnen%' OR done_at "
                                         "IS NOT NULL") >= k;
                          }});
    for (int k = 1; k <= 8; ++k)
        punkte.push_back({"erledigt_" + std::to_string(k), [&, k](const std::string&) {
                              return zaehlen("done_at IS NOT NULL") >= k;
                          }});
    for (int k : {1, 3, 5, 7})
        punkte.push_back({"beim_server_" + std::to_string(k),
                          [&, k](const std::string& betreff) {
                              std::size_t da = 0;
                              for (int i = 0; i < 8; ++i)
                                  da += angekommen(betreff + " " + std::to_string(i));
                              return da >= static_cast<std::size_t>(k);
                          },
                          true});
    int gehalten = 0;
    for (int k : {1, 4, 8})
        punkte.push_back({"vor_den_daten_" + std::to_string(k),
                          [&](const std::string&) { return verbindungen() >= gehalten; }, false,
                          k});
    int versuch = 0;
    for (const auto& p : punkte) {
        SCOPED_TRACE(p.name);
        const std::string betreff = "Kill " + std::to_string(++versuch);
        einreihen(betreff, 8);
        if (p.vor_den_daten > 0) {
            gehalten = verbindungen() + p.vor_den_daten;
            ehlo_halten(gehalten);
        }
        const auto bauen = [&] { return betrieb(senke.starttls_port()); };
        const pid_t kind = kind_abarbeiten(bauen);
        ASSERT_GT(kind, 0);
        warten_bis([&] { return p.erreicht(betreff); }, kind);
        ::kill(kind, SIGKILL);
        ::waitpid(kind, nullptr, 0);
        if (p.vor_den_daten > 0) ehlo_freigeben(gehalten);

        // A flush ends at its time bound on a loaded machine: flushed again
        // while orders can still run.
        Betrieb b = bauen();
        for (int runde = 0;
             runde < 20 && (runde < 2 || zaehlen("done_at IS NULL AND attempts < 5") > 0); ++runde)
            abarbeiten(b);
        if (!p.mitten_im_versand) {
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(angekommen(betreff + " " + std::to_string(i)), 1u) << i;
            EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0") << abfrage(
                "SELECT group_concat(last_error, ' | ') FROM outbox WHERE done_at IS NULL");
            continue;
        }
        // Killed while the next mail may be on the wire: that one may stay unclear (never sent
        // twice); every other mail reaches the server exactly once.
        std::size_t fehlend = 0;
        for (int i = 0; i < 8; ++i) {
            const auto n = angekommen(betreff + " " + std::to_string(i));
            EXPECT_LE(n, 1u) << i;
            fehlend += n == 0 ? 1 : 0;
        }
        const auto offen = abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL");
        EXPECT_LE(fehlend, 1u);
        // The unclear order may also be one the server took just before the kill, before it
        // was marked sent: it stays unclear all the same, and is never sent again.
        if (fehlend == 1) {
            EXPECT_EQ(offen, "1");
        }
        EXPECT_TRUE(offen == "0" || offen == "1") << offen;
        if (offen == "1") {
            EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL AND last_error "
                              "LIKE '%prüfen%'"),
                      "1");
        }
        // Clear the unclear order so the next round starts from an empty outbox.
        if (auto s = store::store_open_in_data_dir(daten.pfad()))
            store::test::sql(*s, "DELETE FROM outbox WHERE done_at IS NULL");
    }
}

// kill -9 while the server holds the EHLO, the journal showing the exchange
// begun: no byte of the message can have gone out, so after the restart the
// mail goes out once by itself and nothing is left blocked or unclear.
TEST_F(Ausgang, KillVorDenDatenSendetNachDemNeustartVonSelbstEinmal) {
    const auto vorher = vor_den_daten_toeten("Vor den Daten");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(vorher.starts_with("5 Ausführung begonnen")) << vorher;
    EXPECT_TRUE(senke.eintraege("data").empty());

    Betrieb b = betrieb(senke.starttls_port());
    abarbeiten(b);
    EXPECT_EQ(angekommen("Vor den Daten 0"), 1u);
    EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0")
        << abfrage("SELECT group_concat(last_error, ' | ') FROM outbox WHERE done_at IS NULL");
    EXPECT_EQ(kopien(), 1u);
}

// SIGTERM while the IMAP server hangs in the step before the delivery: the
// program ends within its bound, and after the restart the mail goes out once.
TEST_F(Ausgang, SigtermBeiHaengendemImapSendetNachDemNeustartEinmal) {
    platform::test::StummerLauscher haengt;
    ASSERT_NE(haengt.port(), 0);
    const std::uint16_t imap_haengt = haengt.port();

    einreihen("Haengt", 1);
    std::optional<platform::Signalwache> wache;
    const pid_t kind =
        kind_abarbeiten([&] { return betrieb(senke.starttls_port(), imap_haengt); },
                        [&] { wache.emplace([] {}, std::chrono::milliseconds(500)); });
    ASSERT_GT(kind, 0);
    warten_bis(
        [&] {
            return abfrage(
                       "SELECT count(*) FROM outbox WHERE last_error LIKE "
                       "'Ausführung begonnen%'") == "1";
        },
        kind);
    ::kill(kind, SIGTERM);
    int status = 0;
    ::waitpid(kind, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";

    Betrieb b = betrieb(senke.starttls_port());
    abarbeiten(b);
    EXPECT_EQ(angekommen("Haengt 0"), 1u);
    EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0");
    EXPECT_EQ(kopien(), 1u);
}

// The journal folder on a full file system at the first flush (only the lock
// file fits), or on a read-only one (not even that): nothing can have been
// sent, so the order waits with the German cause, spends no attempt and is not
// in doubt; with room again the next flush sends it once. A small tmpfs over
// the journal folder, in a mount namespace of a child's own.
TEST_F(Ausgang, JournalOhnePlatzWartetUndSendetDannEinmal) {
    const struct {
        const char* name;
        bool schreibgeschuetzt;
        const char* text;
    } faelle[] = {
        {"voll", false, "Versandjournal: Auf dem Datenträger ist kein Platz mehr"},
        {"schreibgeschuetzt", true, "Versandjournal: Das Dateisystem ist schreibgeschützt"},
    };
    const std::filesystem::path journal = versandjournal_pfad(daten.pfad());
    std::filesystem::create_directories(journal);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string betreff = std::string("Kein Platz ") + f.name;
        einreihen(betreff, 1);
        const int verbunden = verbindungen();
        int zum_kind[2];
        int zu_uns[2];
        ASSERT_EQ(::pipe(zum_kind), 0);
        ASSERT_EQ(::pipe(zu_uns), 0);
        const pid_t kind = ::fork();
        if (kind == 0) {
            const auto fuellung = journal / "fuellung";
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", journal.c_str(), "tmpfs", 0, "size=16k") != 0)
                std::_Exit(77);
            if (f.schreibgeschuetzt) {
                if (::mount(nullptr, journal.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) !=
                    0)
                    std::_Exit(78);
            } else {
                std::ofstream aus(fuellung, std::ios::binary);
                const std::string block(4096, 'x');
                while (aus.write(block.data(), block.size())) {
                }
            }
            Betrieb b = betrieb(senke.starttls_port());
            abarbeiten(b);
            char c = 1;
            if (::write(zu_uns[1], &c, 1) != 1 || ::read(zum_kind[0], &c, 1) != 1) std::_Exit(79);
            if (f.schreibgeschuetzt) {
                if (::mount(nullptr, journal.c_str(), nullptr, MS_REMOUNT, nullptr) != 0)
                    std::_Exit(80);
            } else {
                std::filesystem::remove(fuellung);
            }
            abarbeiten(b);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        ASSERT_GT(kind, 0);
        char c = 0;
        ASSERT_EQ(::read(zu_uns[0], &c, 1), 1) << "the child ended before its first flush";
        EXPECT_EQ(abfrage("SELECT attempts || '|' || last_error FROM outbox WHERE done_at IS NULL"),
                  std::string("0|") + f.text);
        const auto eintraege = sicht();
        ASSERT_EQ(eintraege.size(), 1u);
        EXPECT_FALSE(eintraege[0].unklar);
        EXPECT_FALSE(eintraege[0].haengt);
        EXPECT_EQ(verbindungen(), verbunden) << "the SMTP server saw a connection";
        EXPECT_EQ(angekommen(betreff + " 0"), 0u);
        ASSERT_EQ(::write(zum_kind[1], &c, 1), 1);
        int status = 0;
        ::waitpid(kind, &status, 0);
        for (int fd : {zum_kind[0], zum_kind[1], zu_uns[0], zu_uns[1]}) ::close(fd);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(angekommen(betreff + " 0"), 1u);
        EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0")
            << abfrage("SELECT group_concat(last_error, ' | ') FROM outbox WHERE done_at IS NULL");
    }
    EXPECT_EQ(kopien(), 2u);
}

// A 15 MB attachment (some 20 MB as sent, more in the queued order) leaves
// neither the database nor its log larger by more than a few MB once it went
// out, while the program's connections stay open: in a data folder of this
// version, and in one an earlier version made without auto-vacuum, which the
// first opening brings to it.
TEST_F(Ausgang, GrosserVersandGibtDenPlatzZurueck) {
    std::string anhang(15u << 20, '\0');
    std::uint64_t z = 0x9e3779b97f4a7c15u;
    for (char& c : anhang) {
        z ^= z << 13;
        z ^= z >> 7;
        z ^= z << 17;
        c = static_cast<char>(z);
    }
    const std::filesystem::path db = daten.pfad() / "tarvex.db";
    const auto groesse = [](const std::filesystem::path& p) {
        std::error_code f;
        const auto n = std::filesystem::file_size(p, f);
        return f ? std::uintmax_t{0} : n;
    };
    constexpr std::uintmax_t mb = 1u << 20;
    for (const bool alt : {false, true}) {
        SCOPED_TRACE(alt ? "earlier form" : "this version's form");
        std::filesystem::remove_all(daten.pfad());
        {
            auto s = store::store_open_in_data_dir(daten.pfad());
            ASSERT_TRUE(s) << s.error().text();
            // Some stored mail, so that the file is not empty.
            sql(*s,
                "INSERT INTO accounts VALUES ('x', 'X', 'x@x', 'imap');"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                "500) INSERT INTO messages (id, account, folder, thread, from_email, subject, "
                "received_at, vorschau) SELECT 'm' || i, 'x', 'INBOX', 't', 'x@y.de', "
                "'Betreff ' || i, i, printf('%.500c', 'x') FROM n");
            if (alt) sql(*s, "PRAGMA auto_vacuum = NONE; VACUUM");
            EXPECT_EQ(text(*s, "PRAGMA auto_vacuum"), alt ? "0" : "2");
        }
        Betrieb b = betrieb(senke.starttls_port());
        EXPECT_EQ(abfrage("PRAGMA auto_vacuum"), "2");
        const auto db_vorher = groesse(db);
        const auto log_vorher = groesse(db.string() + "-wal");

        Versandauftrag v;
        v.nachricht = mail({"anna@kelvo.test"});
        v.nachricht.betreff = alt ? "Gross alt" : "Gross neu";
        v.anhaenge.push_back({"gross.bin", "application/octet-stream", "", anhang});
        auto r = mail_senden(b, std::move(v), Aufrufer{});
        ASSERT_TRUE(r) << r.error().text();
        abarbeiten(b);
        EXPECT_EQ(angekommen(alt ? "Gross alt" : "Gross neu"), 1u);
        EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0");

        EXPECT_LE(groesse(db), db_vorher + 3 * mb) << db_vorher;
        EXPECT_LE(groesse(db.string() + "-wal"), std::max(log_vorher, 4 * mb) + mb);
    }
}

// A restart decides every send an earlier process left claimed at once, from
// the journal, before any flush or pass: one that never reached the final "."
// shows as waiting and the start's flush sends it once; one the journal shows
// sent reads as being settled and is settled without a second delivery; only
// an entry written right before the final "." reads as unclear.
TEST_F(Ausgang, StartEntscheidetJedeUnterbrocheneSendung) {
    const struct {
        const char* name;
        const char* eintrag;  // before the digest; nullptr: no entry
        bool unklar;
        bool wartet;         // attempts back to none
        std::size_t danach;  // deliveries after the start's flush
    } faelle[] = {
        {"kein_eintrag", nullptr, false, true, 1}, {"vorbereitet", "prepared:", false, true, 1},
        {"gesendet", "sent:", false, false, 0},    {"erledigt", "done:", false, false, 0},
        {"daten", "data:", true, false, 0},
    };
    std::vector<std::string> marken;
    for (const auto& f : faelle) {
        const auto t = einreihen(std::string("Start ") + f.name, 1);
        marken.push_back(t.at(0));
        std::filesystem::create_directories(versandjournal_pfad(daten.pfad()));
        if (f.eintrag != nullptr)
            std::ofstream(journaldatei(t[0]), std::ios::binary) << f.eintrag << digest(t[0]);
    }
    // What a kill leaves: every order claimed by the run that died.
    if (auto s = store::store_open_in_data_dir(daten.pfad()))
        store::test::sql(*s, "UPDATE outbox SET attempts = 5, last_error = '" +
                                 std::string(store::POSTAUSGANG_BEGONNEN) + "'");

    Betrieb b = betrieb(senke.starttls_port());
    ASSERT_NO_FATAL_FAILURE(start_entscheiden(b));
    EXPECT_TRUE(senke.eintraege("data").empty());
    const auto eintraege = sicht();
    ASSERT_EQ(eintraege.size(), std::size(faelle));
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        SCOPED_TRACE(faelle[i].name);
        const auto& e = eintraege[i];
        ASSERT_EQ(e.marke, marken[i]);
        EXPECT_EQ(e.unklar, faelle[i].unklar) << e.fehler.value_or("");
        EXPECT_EQ(e.haengt, !faelle[i].wartet) << e.fehler.value_or("");
        if (faelle[i].wartet) {
            EXPECT_EQ(e.fehler, std::string(sync::POSTAUSGANG_UNTERBROCHEN));
        }
    }

    // The start's flush: no pass, no further flush.
    postausgang_beim_start(b, nullptr);
    for (const auto& f : faelle)
        EXPECT_EQ(angekommen(std::string("Start ") + f.name + " 0"), f.danach) << f.name;
    EXPECT_EQ(abfrage("SELECT group_concat(client_token, ',') FROM outbox WHERE done_at IS NULL"),
              marken[4]);
    // The copies of the two sent without one (the journal's sent step) and of the two sent now.
    EXPECT_EQ(kopien(), 3u);
}

// kill -9 while the server holds the EHLO (the journal's entry announces the
// exchange, no byte of the message left): right after the restart the outbox
// shows the send waiting, not unclear, and the start's own flush sends it once.
TEST_F(Ausgang, NeustartNachKillVorDenDatenZeigtWartendUndSendetOhneDurchgang) {
    vor_den_daten_toeten("Neustart");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(sicht().at(0).unklar) << "the kill left the claim";

    Betrieb b = betrieb(senke.starttls_port());
    ASSERT_NO_FATAL_FAILURE(start_entscheiden(b));
    const auto e = sicht();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_FALSE(e[0].unklar);
    EXPECT_FALSE(e[0].haengt);
    EXPECT_EQ(e[0].versuche, 0u);
    postausgang_beim_start(b, nullptr);
    EXPECT_EQ(angekommen("Neustart 0"), 1u);
    EXPECT_EQ(abfrage("SELECT count(*) FROM outbox WHERE done_at IS NULL"), "0");
    EXPECT_EQ(kopien(), 1u);
}

// Sent mail leaves nothing in the journal folder once its completion has
// outlived the run that stored it: the next run takes the entries and locks
// back; an entry a kill left after the completion goes at the next start.
TEST_F(Ausgang, JournalWaechstNichtMitGesendetenMails) {
    const auto marken = einreihen("Aufgeraeumt", 3);
    Betrieb b = betrieb(senke.starttls_port());
    abarbeiten(b);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(angekommen("Aufgeraeumt " + std::to_string(i)), 1u);
    EXPECT_EQ(journalinhalt().size(), 6u) << "entries and locks stay within their run";
    abarbeiten(b);
    EXPECT_TRUE(journalinhalt().empty()) << journalinhalt().front();

    // A kill right after a completion: the entry of a send long done is back.
    const auto datei = journaldatei(marken[0]);
    std::ofstream(datei, std::ios::binary) << "done:" << std::string(64, 'a');
    std::ofstream(datei.string() + ".lock");
    // A done entry of an order still open stays: it settles that order.
    const auto offen = einreihen("Noch offen", 1);
    std::ofstream(journaldatei(offen[0]), std::ios::binary) << "done:" << digest(offen[0]);
    ASSERT_NO_FATAL_FAILURE(start_entscheiden(b));
    EXPECT_EQ(journalinhalt(),
              std::vector<std::string>{journaldatei(offen[0]).filename().string()});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(angekommen("Aufgeraeumt " + std::to_string(i)), 1u);
}

}  // namespace
}  // namespace kelvo::app
