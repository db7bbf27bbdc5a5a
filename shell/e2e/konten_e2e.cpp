// The account commands end to end: the real program in browser mode, its
// commands posted to /ipc/<name> with the start key, against Dovecot, the
// SMTP sink and gnome-keyring, across a restart; a JMAP account against Cyrus.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/komposition/base64.hpp"
#include "core/json.hpp"
#include "core/testdata/abwarten.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/testdata/ablageschaeden.hpp"
#include "shell/testdata/echtes_programm.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/mail/testdata/imap_stoerer.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Uhr = std::chrono::steady_clock;

const char* programm_pfad = nullptr;

// The program in browser mode on its own data directory; stopped by its process id.
class Programm {
  public:
    explicit Programm(const fs::path& appdata) {
        int rohr[2];
        if (::pipe2(rohr, O_CLOEXEC) != 0) return;
        const std::string fehlerdatei = (appdata / "kelvo.stderr").string();
        const auto umgebung = kelvo::shell::test::browsermodus_umgebung(appdata);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(rohr[1], STDOUT_FILENO);
            const int fehler = ::open(fehlerdatei.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fehler >= 0) ::dup2(fehler, STDERR_FILENO);
            kelvo::shell::test::im_browsermodus_ausfuehren(programm_pfad, umgebung);
        }
        ::close(rohr[1]);
        if (auto adresse = kelvo::shell::test::programmadresse_lesen(rohr[0])) {
            basis_ = "http://127.0.0.1:" + std::to_string(adresse->port);
            schluessel_ = adresse->schluessel;
        }
        ::close(rohr[0]);
    }
    // The next step of most tests starts the program again on the same folder or damages its
    // files: it goes on from the state a user's program leaves, so the end is waited for, never
    // forced.
    ~Programm() { kelvo::shell::test::programm_beenden(pid_); }
    Programm(const Programm&) = delete;
    Programm& operator=(const Programm&) = delete;

    [[nodiscard]] bool bereit() const { return !basis_.empty(); }

    // Until `bedingung` holds, asked every `abstand`, with no bound of its own (a loaded machine
    // can outlast any); false once the program ended without it.
    bool abwarten(const std::function<bool()>& bedingung, std::string_view was,
                  std::chrono::milliseconds abstand = 100ms) const {
        bool geendet = false;
        kelvo::core::test::abwarten_bis([&] { return bedingung() || (geendet = beendet()); }, was,
                                        abstand);
        return !geendet || bedingung();
    }
    // Whether the process has ended, without collecting it.
    [[nodiscard]] bool beendet() const {
        siginfo_t info{};
        return pid_ <= 0 || (::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                             info.si_pid == pid_);
    }

    // What a crash leaves: the program killed, nothing of its end run.
    void toeten() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // `POST /ipc/<befehl>`: the status and the JSON answer.
    std::pair<long, nlohmann::json> rufen(
        const std::string& befehl,
        const nlohmann::json& argumente = nlohmann::json::object()) const {
        kelvo::platform::HttpAnfrage a{"POST",
                                       basis_ + "/ipc/" + befehl,
                                       {{"Authorization", "Bearer " + schluessel_},
                                        {"X-Kelvo-Fenster", "main"},
                                        {"Content-Type", "application/json"}},
                                       argumente.dump()};
        a.zeitlimit = 120s;
        auto r = kelvo::platform::HttpKlient().senden(a);
        if (!r) return {0, r.error().text()};
        auto j = nlohmann::json::parse(r->body, nullptr, false);
        return {r->status, j};
    }

    // The same with a body written by the caller (large arguments).
    std::pair<long, nlohmann::json> roh_rufen(const std::string& befehl,
                                              std::string koerper) const {
        kelvo::platform::HttpAnfrage a{"POST",
                                       basis_ + "/ipc/" + befehl,
                                       {{"Authorization", "Bearer " + schluessel_},
                                        {"X-Kelvo-Fenster", "main"},
                                        {"Content-Type", "application/json"}},
                                       std::move(koerper)};
        a.zeitlimit = 120s;
        auto r = kelvo::platform::HttpKlient().senden(a);
        if (!r) return {0, r.error().text()};
        return {r->status, nlohmann::json::parse(r->body, nullptr, false)};
    }

    // `konto_trennen` as the user would: a sync still running refuses it, so ask again
    // until it has ended.
    std::pair<long, nlohmann::json> trennen() const {
        auto getrennt = rufen("konto_trennen");
        abwarten(
            [&] {
                if (getrennt.first != 400 ||
                    getrennt.second.dump().find("Gerade läuft ein Abgleich") == std::string::npos)
                    return true;
                getrennt = rufen("konto_trennen");
                return false;
            },
            "das Ende des Abgleichs vor dem Trennen");
        return getrennt;
    }

  private:
    pid_t pid_ = -1;
    std::string basis_;
    std::string schluessel_;
};

// The notice's text, or empty while there is none.
std::string hinweis_von(const Programm& p) {
    const auto h = p.rufen("hinweis").second;
    return h.is_string() ? h.get<std::string>() : std::string();
}

// The first whole line of the program's standard error that holds `text`, waited for while
// `nebenbei` runs between looks; empty when the program ended without it. A line counts once its
// end arrived: the program writes it in one piece, but a look may fall between its bytes.
std::string zeile_abwarten(const Programm& p, const fs::path& datei, std::string_view text,
                           const std::function<void()>& nebenbei) {
    std::string zeile;
    p.abwarten(
        [&] {
            nebenbei();
            std::ifstream f(datei);
            const std::string inhalt((std::istreambuf_iterator<char>(f)), {});
            const auto t = inhalt.find(text);
            if (t == std::string::npos) return false;
            const auto anfang = inhalt.rfind('\n', t);
            const auto a = anfang == std::string::npos ? 0 : anfang + 1;
            const auto e = inhalt.find('\n', t);
            if (e == std::string::npos) return false;
            zeile = inhalt.substr(a, e - a);
            return true;
        },
        text);
    return zeile;
}

// A database of a stopped folder is damaged as SQLite will read it only when no log lies
// beside it: pages in a log stand in for the file's own.
void ohne_log(const fs::path& datenbank) {
    EXPECT_FALSE(fs::exists(fs::path(datenbank.string() + "-wal")))
        << datenbank << ": das beendete Programm ließ sein Protokoll liegen";
}

class KontenE2e : public kelvo::mail::test::Postfach {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kelvo::platform::test::gemeinsame_sitzung().bereit());
        fs::create_directories(appdata);
    }
    // A failure under load is read from what the program said, not guessed.
    void TearDown() override {
        if (!HasFailure()) return;
        std::ifstream fehler(appdata / "kelvo.stderr");
        std::cerr << "kelvo.stderr:\n" << std::string(std::istreambuf_iterator<char>(fehler), {});
    }

    // Connecting `wer` (a Dovecot user with the test's password) to `imap` (implicit TLS) with
    // the SMTP sink for sending.
    nlohmann::json argumente_fuer(std::uint16_t imap, const std::string& wer) const {
        auto e = einstellungen();
        e.imap = kelvo::mail::Mailserver{"127.0.0.1", imap, kelvo::mail::Sicherheit::tls, wer};
        return {{"adresse", wer},
                {"einstellungen", nlohmann::json::parse(kelvo::core::json::to_json(e))},
                {"geheimnisse", {{"imap", kennwort}, {"smtp", "smtp-geheim"}}},
                {"aufbewahrungTage", nullptr}};
    }
    nlohmann::json argumente_fuer(std::uint16_t imap) const {
        return argumente_fuer(imap, benutzer);
    }

    // The first step of most tests: `p` up and the test's account connected to `imap`
    // (Dovecot's when 0), then with `abgleichen` a first pass. Under ASSERT_NO_FATAL_FAILURE.
    void verbinden(const Programm& p, bool abgleichen = true, std::uint16_t imap = 0,
                   const std::string& wer = {}) const {
        ASSERT_TRUE(p.bereit()) << "kelvo nannte keine Adresse";
        auto verbunden = p.rufen("imap_verbinden", argumente_fuer(imap ? imap : dovecot.tls_port(),
                                                                  wer.empty() ? benutzer : wer));
        ASSERT_EQ(verbunden.first, 200) << verbunden.second;
        if (!abgleichen) return;
        auto pass = p.rufen("sync_now");
        ASSERT_EQ(pass.first, 200) << pass.second;
    }

    fs::path appdata = ordner / "appdata";
};

TEST_F(KontenE2e, ConnectReadBackRestartAndNewMail) {
    const auto e = einstellungen();
    const nlohmann::json argumente{
        {"adresse", "  Max@Example.COM "},
        {"einstellungen", nlohmann::json::parse(kelvo::core::json::to_json(e))},
        {"geheimnisse", {{"imap", kennwort}, {"smtp", "smtp-geheim"}}},
        {"aufbewahrungTage", nullptr}};
    {
        Programm p(appdata);
        ASSERT_TRUE(p.bereit()) << "kelvo nannte keine Adresse";
        auto [status, konto] = p.rufen("imap_verbinden", argumente);
        ASSERT_EQ(status, 200) << konto;
        EXPECT_EQ(konto, "max@example.com");
        EXPECT_EQ(p.rufen("konto_aktuell").second, "max@example.com");
        auto gelesen = p.rufen("imap_einstellungen", {{"adresse", "max@example.com"}});
        ASSERT_EQ(gelesen.first, 200) << gelesen.second;
        EXPECT_EQ(gelesen.second.size(), 10u);
        EXPECT_EQ(gelesen.second.dump().find(kennwort), std::string::npos);
    }
    // The passwords went to the keyring only.
    auto eintrag =
        kelvo::platform::schluesselbund_secret_service()->lesen("Fenra Kelvo", "max@example.com");
    ASSERT_TRUE(eintrag && *eintrag);
    const std::string geheim =
        kelvo::core::json::to_json(kelvo::mail::Geheimnisse{kennwort, "smtp-geheim", "", ""});
    const std::string erwartet =
        "tarvex/2 a 1\n" + nlohmann::json{{"refresh_token", geheim}}.dump();
    EXPECT_EQ(**eintrag, erwartet);

    Programm p(appdata);
    ASSERT_TRUE(p.bereit());
    auto konten = p.rufen("konten").second;
    ASSERT_EQ(konten.size(), 1u) << konten;
    EXPECT_EQ(konten[0].at("adresse"), "max@example.com");
    EXPECT_EQ(konten[0].at("verbunden"), true);
    EXPECT_EQ(konten[0].at("protokoll"), "imap");

    // Once a pass has stored the folders, new mail comes on its own.
    ASSERT_EQ(p.rufen("sync_now").first, 200);
    const auto vorher = p.rufen("sync_stand").second.get<std::uint64_t>();
    std::this_thread::sleep_for(1s);
    ablegen("INBOX", kelvo::mail::test::testnachricht("Von selbst", "selbst@kelvo.test"));
    EXPECT_TRUE(
        p.abwarten([&] { return p.rufen("sync_stand").second.get<std::uint64_t>() > vorher; },
                   "den Stempel der neuen Post", 200ms));

    auto getrennt = p.trennen();
    EXPECT_EQ(getrennt.first, 200) << getrennt.second;
    EXPECT_EQ(p.rufen("konten").second, nlohmann::json::array());
    EXPECT_EQ(p.rufen("konto_aktuell").second, nullptr);
}

// A sign-in gone from the keyring is the failure it is, after a restart: a further account's is
// named in the pass's `teilFehler` while the main account syncs; the main account's fails every
// pass with the sentence the start's notice gives. `konten` still marks the stored main account.
TEST_F(KontenE2e, FehlenderZugangImSchluesselbundIstEinFehler) {
    const std::string weiteres = "weiter-" + benutzer;
    dovecot.benutzer_anlegen(weiteres, kennwort);
    {
        Programm p(appdata);
        // The account connected last is the main one.
        ASSERT_NO_FATAL_FAILURE(verbinden(p, false, 0, weiteres));
        ASSERT_NO_FATAL_FAILURE(verbinden(p, false));
    }
    const std::string fehlt = "Der IMAP-Zugang fehlt im Anmeldespeicher. Bitte neu verbinden.";
    const auto vergessen = [](const std::string& konto) {
        auto weg =
            kelvo::platform::schluesselbund_secret_service()->entfernen("Fenra Kelvo", konto);
        ASSERT_TRUE(weg && *weg) << konto;
    };
    ASSERT_NO_FATAL_FAILURE(vergessen(weiteres));
    {
        Programm p(appdata);
        ASSERT_TRUE(p.bereit());
        auto pass = p.rufen("sync_now");
        ASSERT_EQ(pass.first, 200) << pass.second;
        EXPECT_EQ(pass.second.value("teilFehler", nlohmann::json()),
                  "Konto " + weiteres + " nicht angebunden: " + fehlt)
            << pass.second;
    }
    ASSERT_NO_FATAL_FAILURE(vergessen(benutzer));
    Programm p(appdata);
    ASSERT_TRUE(p.bereit());
    for (int pass = 0; pass < 2; ++pass) {
        auto r = p.rufen("sync_now");
        EXPECT_EQ(r.first, 400) << r.second;
        EXPECT_EQ(r.second, fehlt);
    }
    EXPECT_EQ(hinweis_von(p), fehlt);
    auto konten = p.rufen("konten").second;
    ASSERT_EQ(konten.size(), 2u) << konten;
    for (const auto& k : konten) EXPECT_EQ(k.at("verbunden"), k.at("adresse") == benutzer) << k;
}

// A JMAP account against Cyrus (its SMTP sink up): connected, stored, found after a restart.
class JmapKontenE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kelvo::platform::test::gemeinsame_sitzung().bereit());
        umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
        fs::create_directories(appdata);
        // The mailbox comes with the first delivery.
        cyrus.einliefern({kelvo::jmap::test::Cyrus::mail("Willkommen")});
    }
    kelvo::platform::test::Testordner ordner;
    kelvo::platform::test::Umgebung umgebung;
    kelvo::platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    kelvo::jmap::test::Cyrus cyrus{ordner.pfad(), zertifikat};
    fs::path appdata = ordner / "appdata";
};

TEST_F(JmapKontenE2e, ConnectStoreAndRestart) {
    const nlohmann::json argumente{
        {"adresse", "  Max@Example.ORG "},
        {"einstellungen",
         {{"url", cyrus.basis()}, {"benutzer", "max@example.org"}, {"anmeldung", "kennwort"}}},
        {"geheimnisse", {{"zugang", "geheim1"}}},
        {"aufbewahrungTage", nullptr}};
    const std::string gespeichert =
        R"({"url":")" + cyrus.basis() +
        R"(","benutzer":"max@example.org","anmeldung":"kennwort","account_id":"",)"
        R"("erlaubte_origins":[],"carddav":null,"caldav":null,"name":""})";
    {
        Programm p(appdata);
        ASSERT_TRUE(p.bereit()) << "kelvo nannte keine Adresse";
        auto [status, konto] = p.rufen("jmap_verbinden", argumente);
        ASSERT_EQ(status, 200) << konto;
        EXPECT_EQ(konto, "max@example.org");
        EXPECT_EQ(p.rufen("konto_aktuell").second, "max@example.org");
        auto gelesen = p.rufen("jmap_einstellungen", {{"adresse", "max@example.org"}});
        ASSERT_EQ(gelesen.first, 200) << gelesen.second;
        EXPECT_EQ(gelesen.second, nlohmann::json::parse(gespeichert));
    }
    // The rows as another reader of tarvex.db sees them.
    const auto einstellung = [&](const std::string& schluessel) {
        const std::string befehl =
            "sqlite3 -readonly '" + (appdata / "TARVEX" / "tarvex.db").string() +
            "' \"SELECT value FROM account_settings WHERE account = 'max@example.org' AND key = '" +
            schluessel + "'\"";
        std::string aus;
        if (FILE* p = ::popen(befehl.c_str(), "r")) {
            char puffer[512];
            while (std::fgets(puffer, sizeof puffer, p)) aus += puffer;
            ::pclose(p);
        }
        if (!aus.empty() && aus.back() == '\n') aus.pop_back();
        return aus;
    };
    EXPECT_EQ(einstellung("jmap_einstellungen"), gespeichert);
    EXPECT_EQ(einstellung("protokoll"), "jmap");
    std::ifstream db_datei(appdata / "TARVEX" / "tarvex.db", std::ios::binary);
    const std::string inhalt{std::istreambuf_iterator<char>(db_datei), {}};
    EXPECT_EQ(inhalt.find("geheim1"), std::string::npos);
    auto eintrag =
        kelvo::platform::schluesselbund_secret_service()->lesen("Fenra Kelvo", "max@example.org");
    ASSERT_TRUE(eintrag && *eintrag);
    const nlohmann::json erwartet = {
        {"refresh_token", R"({"zugang":"geheim1","carddav":"","caldav":""})"}};
    EXPECT_EQ(**eintrag, "tarvex/2 a 1\n" + erwartet.dump());

    Programm p(appdata);
    ASSERT_TRUE(p.bereit());
    auto konten = p.rufen("konten").second;
    ASSERT_EQ(konten.size(), 1u) << konten;
    EXPECT_EQ(konten[0].at("adresse"), "max@example.org");
    EXPECT_EQ(konten[0].at("protokoll"), "jmap");
    EXPECT_EQ(konten[0].at("verbunden"), true);
    // The start's first sync may still run.
    auto getrennt = p.trennen();
    EXPECT_EQ(getrennt.first, 200) << getrennt.second;
}

// A server whose answer to LIST nests a million deep: connecting fails with
// the reader's error inside the step limit, nothing is stored, and the
// program goes on answering.
TEST_F(KontenE2e, TiefVerschachtelteAntwortBeendetDasProgrammNicht) {
    kelvo::mail::test::ImapStoerer stoerer(ordner.pfad(), zertifikat, "tief");
    Programm p(appdata);
    ASSERT_TRUE(p.bereit());
    const auto anfang = Uhr::now();
    auto [status, fehler] = p.rufen("imap_verbinden", argumente_fuer(stoerer.port()));
    EXPECT_LT(Uhr::now() - anfang, std::chrono::milliseconds(kelvo::mail::Grenzen{}.imap));
    EXPECT_EQ(status, 400) << fehler;
    EXPECT_NE(fehler.dump().find("Unerwartete Antwort des Anbieters: IMAP: parse: "),
              std::string::npos)
        << fehler;
    auto fassung = p.rufen("fassung");
    EXPECT_EQ(fassung.first, 200) << fassung.second;
    EXPECT_TRUE(fassung.second.is_string()) << fassung.second;
    EXPECT_EQ(p.rufen("konten").second, nlohmann::json::array());
}

// One folder name that cannot be sent back to the server (a CR in it) does
// not stop the account: it connects, and INBOX's mail arrives.
TEST_F(KontenE2e, OrdnerMitZeilenumbruchHaeltDasKontoNichtAuf) {
    kelvo::mail::test::ImapStoerer stoerer(ordner.pfad(), zertifikat, "umbruch_ordner");
    Programm p(appdata);
    ASSERT_NO_FATAL_FAILURE(verbinden(p, true, stoerer.port()));
    const bool da = p.abwarten(
        [&] {
            auto liste = p.rufen("messages", {{"konto", benutzer}, {"folder", "INBOX"}});
            return liste.first == 200 &&
                   liste.second.dump().find("Trotz allem da") != std::string::npos;
        },
        "die Post in INBOX", 200ms);
    EXPECT_TRUE(da) << std::ifstream(appdata / "kelvo.stderr").rdbuf();
    const auto ordnerliste = p.rufen("folders", {{"konto", benutzer}}).second.dump();
    EXPECT_NE(ordnerliste.find("a\\rb"), std::string::npos) << ordnerliste;
}

// A folder made at the server after the first pass, filled there by a copy
// and subscribed, is listed by the next `sync_now` with all its mail; the
// unread figures are the server's.
TEST_F(KontenE2e, NeuerServerordnerNachDemErstenAbgleich) {
    constexpr int n = 2'000;
    std::vector<std::string> gelesen, ungelesen;
    for (int i = 1; i <= n; ++i)
        (i % 5 == 0 ? ungelesen : gelesen)
            .push_back(kelvo::mail::test::testnachricht("Nr " + std::to_string(i),
                                                        "nr" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, gelesen, "S");
    dovecot.einlegen(benutzer, ungelesen);
    Programm p(appdata);
    ASSERT_NO_FATAL_FAILURE(verbinden(p));

    dovecot.doveadm("mailbox create -u " + benutzer + " Archiv");
    dovecot.doveadm("copy -u " + benutzer + " Archiv mailbox INBOX all");
    dovecot.doveadm("mailbox subscribe -u " + benutzer + " Archiv");
    const auto unseen = [&](const std::string& ordner) {
        const std::string aus =
            dovecot.doveadm("search -u " + benutzer + " mailbox " + ordner + " unseen");
        return static_cast<std::uint64_t>(std::count(aus.begin(), aus.end(), '\n'));
    };
    auto pass = p.rufen("sync_now");
    ASSERT_EQ(pass.first, 200) << pass.second;
    const auto liste = p.rufen("folders", {{"konto", benutzer}});
    ASSERT_EQ(liste.first, 200) << liste.second;
    std::map<std::string, nlohmann::json> nach_id;
    for (const auto& o : liste.second) nach_id.emplace(o.at("id").get<std::string>(), o);
    ASSERT_TRUE(nach_id.contains("Archiv"))
        << liste.second << std::ifstream(appdata / "kelvo.stderr").rdbuf();
    for (const std::string o : {"INBOX", "Archiv"}) {
        SCOPED_TRACE(o);
        EXPECT_EQ(nach_id.at(o).at("total").get<std::uint64_t>(), static_cast<std::uint64_t>(n));
        EXPECT_EQ(nach_id.at(o).at("unread").get<std::uint64_t>(), unseen(o)) << nach_id.at(o);
    }
}

// The server's state changes under the running program: INBOX gets a new
// UIDVALIDITY (its index files removed while Dovecot is stopped), a folder
// is renamed and one deleted. One `sync_now` brings the program to what the
// server holds: each mail once, in its folder, and nothing else.
TEST_F(KontenE2e, EinAbgleichFolgtDemGeaendertenServer) {
    for (const char* o : {"Zweit", "Alt", "Weg"})
        dovecot.doveadm("mailbox create -u " + benutzer + " " + o);
    std::vector<std::string> post;
    for (int i = 1; i <= 30; ++i)
        post.push_back(kelvo::mail::test::testnachricht("Nr " + std::to_string(i),
                                                        "nr" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, post);
    for (int i = 1; i <= 2; ++i) {
        const auto n = std::to_string(i);
        ablegen("Alt", kelvo::mail::test::testnachricht("Altpost " + n, "alt" + n + "@k"));
        ablegen("Weg", kelvo::mail::test::testnachricht("Wegpost " + n, "weg" + n + "@k"));
    }
    Programm p(appdata);
    ASSERT_NO_FATAL_FAILURE(verbinden(p));
    const auto seite = [&](const std::string& ordner) {
        auto r =
            p.rufen("messages_page",
                    {{"account", benutzer}, {"folder", ordner}, {"offset", 0}, {"limit", 100}});
        EXPECT_EQ(r.first, 200) << ordner << ": " << r.second;
        return r.second;
    };
    // Full-text hits of the search over all mailboxes (the meaning search adds its own).
    const auto gefunden = [&](const std::string& text) {
        auto r = p.rufen("suche", {{"query", text}, {"bereich", "alles"}});
        EXPECT_EQ(r.first, 200) << text << ": " << r.second;
        std::size_t n = 0;
        for (const auto& t : r.second.value("treffer", nlohmann::json::array()))
            n += t.value("subject", std::string()).find(text) != std::string::npos;
        return n;
    };
    ASSERT_EQ(seite("INBOX").value("total", 0u), 30u);
    ASSERT_EQ(gefunden("Wegpost"), 2u);

    dovecot.anhalten();
    for (const auto& e : fs::directory_iterator(dovecot.maildir(benutzer))) {
        const std::string name = e.path().filename().string();
        if (name == "dovecot-uidlist" || name.starts_with("dovecot.index")) fs::remove(e.path());
    }
    dovecot.fortsetzen();
    ablegen("Zweit", kelvo::mail::test::testnachricht("Zweit neu", "zweit@k"));
    dovecot.doveadm("mailbox rename -u " + benutzer + " Alt Neu");
    dovecot.doveadm("mailbox delete -r -u " + benutzer + " Weg");

    auto pass = p.rufen("sync_now");
    EXPECT_EQ(pass.first, 200) << pass.second;
    const auto eingang = seite("INBOX");
    EXPECT_EQ(eingang.value("total", 0u), 30u) << eingang;
    std::set<std::string> betreffe;
    for (const auto& z : eingang.at("messages")) betreffe.insert(z.value("subject", std::string()));
    EXPECT_EQ(betreffe.size(), 30u);
    EXPECT_NE(seite("Zweit").dump().find("Zweit neu"), std::string::npos);
    EXPECT_EQ(seite("Neu").value("total", 0u), 2u);
    EXPECT_EQ(gefunden("Wegpost"), 0u);
    EXPECT_EQ(gefunden("Altpost"), 2u);
    const auto ordner = p.rufen("folders", {{"konto", benutzer}}).second.dump();
    EXPECT_EQ(ordner.find("\"Weg\""), std::string::npos) << ordner;
    EXPECT_EQ(ordner.find("\"Alt\""), std::string::npos) << ordner;

    // What the server holds, counted by doveadm, is what the program counts.
    std::size_t beim_server = 0;
    std::istringstream liste(dovecot.doveadm("mailbox list -u " + benutzer));
    for (std::string name; std::getline(liste, name);) {
        if (name.empty()) continue;
        const std::string aus =
            dovecot.doveadm("search -u " + benutzer + " mailbox " + name + " all");
        beim_server += static_cast<std::size_t>(std::count(aus.begin(), aus.end(), '\n'));
    }
    EXPECT_EQ(beim_server, 33u);
    EXPECT_EQ(p.rufen("status").second.value("messageCount", 0u), beim_server);
}

// Moved, deleted and flagged in the running program while Dovecot is
// stopped: each command's flush fails before anything is sent and spends
// no attempt; once the server is back, one flush carries the six flags and
// two passes show the moved and the deleted mail in their folders, once.
TEST_F(KontenE2e, AenderungenOhneServerKommenAn) {
    dovecot.doveadm("mailbox create -u " + benutzer + " Archive");
    std::vector<std::string> post{kelvo::mail::test::testnachricht("Ins Archiv", "archiv@k"),
                                  kelvo::mail::test::testnachricht("In den Papierkorb", "korb@k")};
    for (int i = 1; i <= 6; ++i)
        post.push_back(kelvo::mail::test::testnachricht("Fahne " + std::to_string(i),
                                                        "f" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, post);
    Programm p(appdata);
    ASSERT_NO_FATAL_FAILURE(verbinden(p));
    const auto seite = [&](const std::string& ordner) {
        return p
            .rufen("messages_page",
                   {{"account", benutzer}, {"folder", ordner}, {"offset", 0}, {"limit", 100}})
            .second;
    };
    std::map<std::string, std::string> kennung;
    const auto vorher = seite("INBOX");
    for (const auto& z : vorher.at("messages")) kennung[z.at("subject")] = z.at("id");
    ASSERT_EQ(kennung.size(), 8u);
    const auto beim_server = [&](const std::string& ordner, const std::string& suche) {
        const std::string aus =
            dovecot.doveadm("search -u " + benutzer + " mailbox " + ordner + " " + suche);
        return static_cast<std::size_t>(std::count(aus.begin(), aus.end(), '\n'));
    };

    dovecot.anhalten();
    auto r = p.rufen("verschieben",
                     {{"id", kennung["Ins Archiv"]}, {"konto", benutzer}, {"ziel", "Archive"}});
    EXPECT_EQ(r.first, 200) << r.second;
    r = p.rufen("loeschen", {{"id", kennung["In den Papierkorb"]}, {"konto", benutzer}});
    EXPECT_EQ(r.first, 200) << r.second;
    for (int i = 1; i <= 6; ++i) {
        if (i > 1) std::this_thread::sleep_for(500ms);
        r = p.rufen("markiert", {{"id", kennung["Fahne " + std::to_string(i)]},
                                 {"konto", benutzer},
                                 {"markiert", true}});
        EXPECT_EQ(r.first, 200) << r.second;
    }
    // The flushes the commands started fail without reaching anyone.
    std::this_thread::sleep_for(1s);
    const auto wartend = p.rufen("postausgang").second.dump();
    EXPECT_NE(wartend.find("Ins Archiv"), std::string::npos) << wartend;
    dovecot.fortsetzen();

    auto flush = p.rufen("postausgang_anstossen");
    EXPECT_EQ(flush.first, 200) << flush.second;
    EXPECT_EQ(beim_server("INBOX", "FLAGGED"), 6u);
    for (int pass = 0; pass < 2; ++pass) {
        auto a = p.rufen("sync_now");
        EXPECT_EQ(a.first, 200) << a.second;
    }
    EXPECT_EQ(beim_server("Archive", "SUBJECT \"Ins Archiv\""), 1u);
    EXPECT_EQ(beim_server("Trash", "SUBJECT \"In den Papierkorb\""), 1u);
    EXPECT_EQ(beim_server("INBOX", "all"), 6u);
    const auto archiv = seite("Archive");
    EXPECT_EQ(archiv.value("total", 0u), 1u) << archiv;
    EXPECT_NE(archiv.dump().find("Ins Archiv"), std::string::npos);
    const auto korb = seite("Trash");
    EXPECT_EQ(korb.value("total", 0u), 1u) << korb;
    EXPECT_NE(korb.dump().find("In den Papierkorb"), std::string::npos);
    const auto eingang = seite("INBOX");
    EXPECT_EQ(eingang.value("total", 0u), 6u) << eingang;
    for (const auto& z : eingang.at("messages")) EXPECT_TRUE(z.value("isFlagged", false)) << z;
}

// The viewer's content from the running program: each attachment of a mail
// in Dovecot in its variant, without a file in the tray; a dropped file of
// 12 MiB; the kinds the page may offer; a folder in the file manager (a
// recording xdg-open on the PATH).
TEST_F(KontenE2e, AnhaengeUndDateienImBetrachter) {
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    const fs::path wurzel = quelle ? quelle : "../..";
    std::ifstream ein(wurzel / "dokument/testdata/post.eml", std::ios::binary);
    const std::string post((std::istreambuf_iterator<char>(ein)), {});
    ASSERT_FALSE(post.empty());
    ablegen("INBOX", post);

    kelvo::platform::test::Umgebung umgebung;
    const auto bin = ordner / "bin";
    fs::create_directories(bin);
    fs::copy_file(wurzel / "platform/testdata/aufzeichnen.sh", bin / "xdg-open");
    const auto aufzeichnung = ordner / "aufzeichnung";
    umgebung.setzen("PATH", bin.string() + ":" + std::getenv("PATH"));
    umgebung.setzen("KELVO_AUFZEICHNUNG", aufzeichnung.string());
    const auto ablagefach = fs::temp_directory_path() / "tarvex-anhaenge";
    const auto faecher = [&] {
        std::set<std::string> aus;
        std::error_code f;
        for (const auto& e : fs::directory_iterator(ablagefach, f)) aus.insert(e.path().string());
        return aus;
    };
    const auto faecher_vorher = faecher();

    Programm p(appdata);
    ASSERT_NO_FATAL_FAILURE(verbinden(p));
    const auto seite =
        p.rufen("messages_page",
                {{"account", benutzer}, {"folder", "INBOX"}, {"offset", 0}, {"limit", 10}})
            .second;
    ASSERT_EQ(seite.at("messages").size(), 1u) << seite;
    const std::string id = seite["messages"][0].at("id");
    const std::pair<const char*, const char*> anhaenge[] = {
        {"brief.docx", "text"},  {"mappe.xlsx", "mappe"}, {"folien.pptx", "klartext"},
        {"weiter.eml", "email"}, {"bild.png", "bild"},    {"rechnung.pdf", "pdf"}};
    for (std::size_t i = 0; i < std::size(anhaenge); ++i) {
        const auto [name, art] = anhaenge[i];
        auto r = p.rufen(
            "anhang_ansehen",
            {{"id", id}, {"konto", nullptr}, {"anhang", std::to_string(i)}, {"name", name}});
        ASSERT_EQ(r.first, 200) << name << ": " << r.second;
        EXPECT_EQ(r.second.at("art"), art) << name;
        EXPECT_EQ(r.second.at("name"), name);
    }
    auto mappe = p.rufen("anhang_ansehen",
                         {{"id", id}, {"konto", nullptr}, {"anhang", "1"}, {"name", "mappe.xlsx"}});
    EXPECT_EQ(mappe.second["mappe"]["blaetter"][0]["zeilen"][0][0]["text"], "15.03.2023");
    auto innen = p.rufen("anhang_ansehen",
                         {{"id", id}, {"konto", nullptr}, {"anhang", "3"}, {"name", "weiter.eml"}});
    EXPECT_EQ(innen.second["email"]["to"], "b@example.org, Bernd <c@example.org>");
    auto md = p.rufen("anhang_ansehen",
                      {{"id", id}, {"konto", nullptr}, {"anhang", "0"}, {"name", "notiz.md"}});
    EXPECT_EQ(md.first, 400);
    EXPECT_EQ(md.second, "Für „notiz.md“ ist keine Vorschau verfügbar.");
    EXPECT_EQ(faecher(), faecher_vorher);

    auto klein =
        p.rufen("datei_ansehen", {{"name", "a.txt"}, {"inhalt", {71, 114, 252, 223, 101}}});
    ASSERT_EQ(klein.first, 200) << klein.second;
    EXPECT_EQ(
        klein.second.dump(),
        R"({"art":"klartext","klartext":{"kodierung":"Windows-1252","text":"Grüße","warnungen":[]},"name":"a.txt"})");
    EXPECT_EQ(p.rufen("datei_ansehen", {{"name", "a.txt"}, {"inhalt", {1, 256}}}).first, 400);
    std::string koerper = R"({"name":"gross.txt","inhalt":[)";
    for (std::size_t i = 0; i < 12'582'912; ++i) koerper += i ? ",120" : "120";
    koerper += "]}";
    auto gross = p.roh_rufen("datei_ansehen", std::move(koerper));
    ASSERT_EQ(gross.first, 200) << gross.second.dump().substr(0, 300);
    EXPECT_EQ(gross.second["klartext"]["text"].get<std::string>().size(), 8'388'608u);
    EXPECT_EQ(gross.second["klartext"]["warnungen"][0]["art"], "abgeschnitten");
    // Every other command keeps its 4 MiB.
    EXPECT_EQ(p.roh_rufen("dokument_zeigbar",
                          R"({"name":")" + std::string(5 * 1024 * 1024, 'x') + R"("})")
                  .first,
              413);

    for (const auto& [name, zeigbar] :
         {std::pair{"x.pptx", true}, std::pair{"x.dotm", true}, std::pair{"x.md", false}})
        EXPECT_EQ(p.rufen("dokument_zeigbar", {{"name", name}}).second, zeigbar) << name;

    std::ofstream(ordner / "datei.txt") << "x";
    auto kein = p.rufen("ordner_zeigen", {{"pfad", (ordner / "datei.txt").string()}});
    EXPECT_EQ(kein.first, 400);
    EXPECT_EQ(kein.second, "Das ist kein Ordner.");
    fs::create_directories(ordner / "Ziel");
    fs::create_directory_symlink(ordner / "Ziel", ordner / "verweis");
    auto gezeigt = p.rufen("ordner_zeigen", {{"pfad", (ordner / "verweis").string()}});
    EXPECT_EQ(gezeigt.first, 200) << gezeigt.second;
    EXPECT_TRUE(p.abwarten([&] { return fs::exists(aufzeichnung); }, "den gezeigten Ordner", 50ms));
    std::ifstream aufgezeichnet(aufzeichnung, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(aufgezeichnet)), {}),
              fs::canonical(ordner / "Ziel").string() + '\0');
}

// The arguments of `senden` for a short mail.
nlohmann::json mail(const std::string& betreff) {
    return nlohmann::json{{"an", {"empfaenger@kelvo.test"}}, {"cc", nlohmann::json::array()},
                          {"bcc", nlohmann::json::array()},  {"betreff", betreff},
                          {"html", "<p>Hallo</p>"},          {"anhaenge", nlohmann::json::array()}};
}

// Mails the sink took whose text names `betreff`.
std::size_t gesendet(const kelvo::platform::test::SmtpSenke& senke, const std::string& betreff) {
    std::size_t n = 0;
    for (const auto& e : senke.eintraege("data")) {
        const auto text = kelvo::app::base64_dekodieren(e.value("daten", std::string()));
        n += text && text->find("Subject: " + betreff) != std::string::npos;
    }
    return n;
}

// Damaged files as users meet them after a crash, a full disk or a restored backup, in a
// stopped data folder: each is met at once with its German notice and without the engine's
// English; nothing more is written into it and it is kept as it was; the way back lists the
// mail again from Dovecot and sends a queued mail once, or names it when it could not be read.
TEST_F(KontenE2e, BeschaedigteAblageWirdBeiseitegelegtUndVomServerNeuAufgebaut) {
    std::vector<std::string> post;
    for (int i = 1; i <= 40; ++i)
        post.push_back(kelvo::mail::test::testnachricht("Post " + std::to_string(i),
                                                        "post" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, post);
    namespace st = kelvo::store::test;
    const struct {
        const char* name;
        void (*beschaedigen)(const fs::path&);
        bool ausgang_lesbar;  // the queued send can be read out
        bool konten_lesbar;   // the account's settings can
    } faelle[] = {
        {"nachrichten", [](const fs::path& d) { st::tabellenseite_nullen(d, "messages"); }, true,
         true},
        {"postausgang", [](const fs::path& d) { st::tabellenseite_nullen(d, "outbox"); }, false,
         true},
        {"erste_seite", &st::erste_seite_nullen, false, false},
        {"halbiert", &st::halbieren, false, false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const fs::path wurzel = ordner / fall.name;
        const fs::path datei = wurzel / "TARVEX" / "tarvex.db";
        fs::create_directories(wurzel);
        const auto posteingang = [&](const Programm& p) {
            return p.rufen(
                "messages_page",
                {{"account", benutzer}, {"folder", "INBOX"}, {"offset", 0}, {"limit", 100}});
        };
        {
            Programm p(wurzel);
            ASSERT_NO_FATAL_FAILURE(verbinden(p));
            ASSERT_EQ(posteingang(p).second.value("total", 0u), 40u);
        }
        // A send queued in the stopped folder, its flush still to come.
        const std::string betreff = std::string("Wartend ") + fall.name;
        {
            auto t = kelvo::app::test::sendung_einreihen(datei, benutzer, betreff);
            ASSERT_TRUE(t) << t.error();
        }
        ohne_log(datei);
        fall.beschaedigen(datei);
        const std::string kaputt = st::dateiinhalt(datei);

        Programm p(wurzel);
        ASSERT_TRUE(p.bereit());
        // Whatever a read meets on the way, it is said in German.
        const auto erst = posteingang(p);
        for (const char* englisch : {"malformed", "not a database", "Datenbankfehler"})
            EXPECT_EQ(erst.second.dump().find(englisch), std::string::npos) << erst.second;
        std::string hinweis;
        p.abwarten(
            [&] {
                hinweis = hinweis_von(p);
                return hinweis.find("liegt unverändert unter") != std::string::npos;
            },
            "den Hinweis auf die beiseitegelegte Datei");
        ASSERT_NE(hinweis.find("liegt unverändert unter"), std::string::npos) << hinweis;
        EXPECT_NE(hinweis.find(fall.konten_lesbar ? "die Konten wieder verbunden"
                                                  : "sind neu zu verbinden"),
                  std::string::npos)
            << hinweis;
        EXPECT_EQ(hinweis.find("wartende Sendungen") == std::string::npos, fall.ausgang_lesbar)
            << hinweis;
        // The damaged file kept, byte for byte.
        std::size_t behalten = 0;
        for (const auto& e : fs::directory_iterator(wurzel / "TARVEX" / "beschaedigt"))
            behalten += e.path().extension() == ".db" && st::dateiinhalt(e.path()) == kaputt;
        EXPECT_EQ(behalten, 1u);
        if (!fall.konten_lesbar) {
            auto wieder = p.rufen("imap_verbinden", argumente_fuer(dovecot.tls_port()));
            ASSERT_EQ(wieder.first, 200) << wieder.second;
        }
        // The mail listed again from the server.
        auto liste = nlohmann::json::object();
        p.abwarten(
            [&] {
                (void)p.rufen("sync_now");
                auto r = posteingang(p);
                if (r.first == 200) liste = r.second;
                return liste.value("total", 0u) == 40u;
            },
            "die 40 Mails vom Server", 200ms);
        EXPECT_EQ(liste.value("total", 0u), 40u) << liste;
        if (fall.ausgang_lesbar) {
            p.abwarten([&] { return gesendet(senke, betreff) > 0; }, "die wartende Sendung");
            // A further pass sends it no second time.
            EXPECT_EQ(p.rufen("sync_now").first, 200);
        }
        EXPECT_EQ(gesendet(senke, betreff), fall.ausgang_lesbar ? 1u : 0u);
        std::ifstream fehler(wurzel / "kelvo.stderr");
        const std::string ausgabe((std::istreambuf_iterator<char>(fehler)), {});
        EXPECT_EQ(ausgabe.find("Laeuft Fenra Kelvo bereits"), std::string::npos);
    }
}

// A second program on a data folder the first one holds does what its notice says: it sends
// nothing, refused with the sentence its sync gives, and takes messages to Kel, which land
// where the first program's Kel answers them.
TEST_F(KontenE2e, ZweiterProzessSendetNichtUndNimmtNachrichtenAnKel) {
    Programm a(appdata);
    ASSERT_NO_FATAL_FAILURE(verbinden(a, false));
    Programm b(appdata);
    ASSERT_TRUE(b.bereit());
    std::string hinweis;
    b.abwarten(
        [&] {
            hinweis = hinweis_von(b);
            return hinweis.find("läuft bereits") != std::string::npos;
        },
        "den Hinweis des zweiten Programms");
    EXPECT_NE(hinweis.find("ändern und senden lässt sich im anderen Fenster. Nachrichten an Kel "
                           "nimmt es an: Kel im anderen Fenster beantwortet sie."),
              std::string::npos)
        << hinweis;
    const std::string gehalten =
        "Fenra Kelvo läuft schon und hält diesen Datenordner; Änderungen nur dort.";
    auto von_b = b.rufen("senden", mail("Aus dem zweiten Fenster"));
    EXPECT_EQ(von_b.first, 400);
    EXPECT_EQ(von_b.second, gehalten);
    EXPECT_EQ(b.rufen("sync_now").second, gehalten);
    auto frage = b.rufen("agent_senden", {{"text", "Frage aus dem zweiten Fenster"}});
    EXPECT_EQ(frage.first, 200) << frage.second;
    EXPECT_EQ(kelvo::shell::test::nachrichten_an_kel(appdata / "TARVEX" / "mitarbeiter.db",
                                                     "Frage aus dem zweiten Fenster"),
              1);
    // The first program sends; the second one's mail never goes out.
    auto von_a = a.rufen("senden", mail("Aus dem ersten Fenster"));
    EXPECT_EQ(von_a.first, 200) << von_a.second;
    a.abwarten([&] { return gesendet(senke, "Aus dem ersten Fenster") > 0; },
               "die Sendung des ersten Programms");
    EXPECT_EQ(gesendet(senke, "Aus dem ersten Fenster"), 1u);
    EXPECT_EQ(gesendet(senke, "Aus dem zweiten Fenster"), 0u);
}

// The sink stopped by its pid, a server that takes the connection and never greets: while the
// program waits for the greeting the outbox shows the send as running, never as unclear, and a
// pass asked for beside it answers; once the sink answers again the mail goes out once.
TEST_F(KontenE2e, HaengenderSmtpServerZeigtDenVersandAlsLaufend) {
    Programm p(appdata);
    ASSERT_NO_FATAL_FAILURE(verbinden(p));
    const std::string betreff = "Beim stummen Server";
    senke.anhalten();
    auto gesandt = p.rufen("senden", mail(betreff));
    ASSERT_EQ(gesandt.first, 200) << gesandt.second;
    bool lief = false;
    bool je_unklar = false;
    std::optional<std::pair<long, nlohmann::json>> pass;
    std::jthread daneben;
    nlohmann::json eintrag;
    p.abwarten(
        [&] {
            auto liste = p.rufen("postausgang");
            eintrag = nullptr;
            // A fault ends the wait; the checks below name it.
            if (liste.first != 200) return true;
            for (const auto& e : liste.second)
                if (e.value("betreff", "") == betreff) eintrag = e;
            if (eintrag.is_null()) return true;
            je_unklar |= eintrag.value("unklar", false);
            const bool laeuft = eintrag.value("laeuft", false);
            if (laeuft && !lief) daneben = std::jthread([&] { pass = p.rufen("sync_now"); });
            lief |= laeuft;
            return lief && !laeuft;
        },
        "das Ende des laufenden Versands", 20ms);
    ASSERT_FALSE(eintrag.is_null()) << p.rufen("postausgang").second;
    EXPECT_TRUE(lief) << eintrag;
    EXPECT_FALSE(je_unklar) << eintrag;
    EXPECT_FALSE(eintrag.value("laeuft", true)) << eintrag;
    if (daneben.joinable()) daneben.join();
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->first, 200) << pass->second;

    senke.fortsetzen();
    p.abwarten(
        [&] {
            if (gesendet(senke, betreff) > 0) return true;
            (void)p.rufen("postausgang_anstossen");
            return false;
        },
        "die Sendung nach dem Stummsein");
    EXPECT_EQ(p.rufen("sync_now").first, 200);
    EXPECT_EQ(gesendet(senke, betreff), 1u);
}

// The full-text index deleted, then its files overwritten, while the program runs: the next
// pass sets it aside and opens it anew, as the start does with a damaged one, says so in German
// and rebuilds it from the store; no pass answers in the engine's English or blames another
// process. A mitarbeiter.db damaged in the stopped folder is set aside and kept, and Kel
// starts anew and takes messages again.
TEST_F(KontenE2e, SuchindexUndKelsAblageImLaufErneuert) {
    const fs::path daten = appdata / "TARVEX";
    std::vector<std::string> post;
    for (int i = 1; i <= 20; ++i)
        post.push_back(kelvo::mail::test::testnachricht("Index " + std::to_string(i),
                                                        "index" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, post);
    {
        Programm p(appdata);
        ASSERT_NO_FATAL_FAILURE(verbinden(p));
        const auto status_bis = [&](std::size_t mails, const std::string& text) {
            nlohmann::json status;
            std::string hinweis;
            const bool da = p.abwarten(
                [&] {
                    status = p.rufen("status").second;
                    const auto h = hinweis_von(p);
                    if (!h.empty()) hinweis = h;
                    return status.value("messageCount", 0u) == mails &&
                           status.value("indexedDocuments", 0u) == mails &&
                           hinweis.find(text) != std::string::npos;
                },
                text, 200ms);
            EXPECT_TRUE(da) << status << " / " << hinweis;
        };
        int neu = 0;
        const auto pass_mit_neuer_post = [&] {
            ++neu;
            ablegen("INBOX", kelvo::mail::test::testnachricht("Neu " + std::to_string(neu),
                                                              "neu" + std::to_string(neu) + "@k"));
            auto pass = p.rufen("sync_now");
            EXPECT_EQ(pass.first, 200) << pass.second;
            for (const char* falsch :
                 {"DatabaseNotFoundError", "glass", "anderen Prozess", "already"})
                EXPECT_EQ(pass.second.dump().find(falsch), std::string::npos) << pass.second;
        };
        // As a user's `rm -rf` would, while the program may write a file there.
        for (std::error_code f; fs::remove_all(daten / "index", f), f;)
            std::this_thread::sleep_for(10ms);
        pass_mit_neuer_post();
        status_bis(21, "Der Suchindex fehlte.");
        // Every byte of the engine's files, its revision file too.
        for (const auto& e : fs::directory_iterator(daten / "index"))
            if (e.path().extension() == ".glass" || e.path().filename() == "iamglass")
                std::ofstream(e.path(), std::ios::binary | std::ios::in | std::ios::out)
                    << std::string(fs::file_size(e.path()), 'x');
        pass_mit_neuer_post();
        pass_mit_neuer_post();
        status_bis(23, "Der Suchindex war beschädigt.");
    }
    ASSERT_NO_FATAL_FAILURE(ohne_log(daten / "mitarbeiter.db"));
    kelvo::store::test::erste_seite_nullen(daten / "mitarbeiter.db");
    const std::string kaputt = kelvo::store::test::dateiinhalt(daten / "mitarbeiter.db");
    Programm p(appdata);
    ASSERT_TRUE(p.bereit());
    // The notice may give way to a later one; the same sentence goes to standard error. The
    // co-worker starts after the first answer.
    const auto zeile =
        zeile_abwarten(p, appdata / "kelvo.stderr", "Kels Ablage mitarbeiter.db war beschädigt",
                       [&] { (void)p.rufen("hinweis"); });
    EXPECT_NE(zeile.find("Kel hat eine neue angelegt"), std::string::npos) << zeile;
    std::size_t behalten = 0;
    for (const auto& e : fs::directory_iterator(daten / "beschaedigt"))
        behalten += e.path().filename().string().starts_with("mitarbeiter-") &&
                    e.path().extension() == ".db" &&
                    kelvo::store::test::dateiinhalt(e.path()) == kaputt;
    EXPECT_EQ(behalten, 1u);
    auto frage = p.rufen("agent_senden", {{"text", "Bist du wieder da?"}});
    EXPECT_EQ(frage.first, 200) << frage.second;
}

// Damage inside the full-text index's own file while the program runs, met by a search: SQLite's
// error names no file, yet only the index file goes aside and is built anew from the store;
// tarvex.db is neither set aside nor its mail fetched again, no answer carries the engine's
// English, and the search finds every mail again.
TEST_F(KontenE2e, BeschaedigterVolltextImLaufGehtAlleinBeiseite) {
    const fs::path daten = appdata / "TARVEX";
    constexpr std::size_t kMails = 30;
    std::vector<std::string> post;
    for (std::size_t i = 1; i <= kMails; ++i)
        post.push_back(kelvo::mail::test::testnachricht("Volltext " + std::to_string(i),
                                                        "volltext" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, post);
    Programm p(appdata);
    ASSERT_NO_FATAL_FAILURE(verbinden(p));
    std::string antwort;
    const auto gefunden = [&] {
        auto r = p.rufen("suche", {{"query", "Volltext"}, {"bereich", "alles"}});
        antwort = r.second.dump();
        for (const char* englisch : {"malformed", "no such", "Datenbankfehler"})
            EXPECT_EQ(antwort.find(englisch), std::string::npos) << antwort;
        std::size_t n = 0;
        if (!r.second.is_object()) return n;
        for (const auto& t : r.second.value("treffer", nlohmann::json::array()))
            n += t.value("subject", std::string()).starts_with("Volltext ");
        return n;
    };
    const auto alle_gefunden = [&] {
        return p.abwarten([&] { return gefunden() == kMails; }, "jede Mail in der Suche", 200ms);
    };
    ASSERT_TRUE(alle_gefunden()) << antwort;
    const auto knoten = [](const fs::path& datei) {
        struct stat st {};
        return ::stat(datei.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const auto ablage = knoten(daten / "tarvex.db");
    const auto index = knoten(daten / "volltext.db");
    {
        // FTS5's structure record cut short in a commit of its own, which every connection of
        // the program reads anew: the b-tree whole, the index's own error.
        auto v = kelvo::store::Verbindung::oeffnen(daten / "volltext.db");
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->stapel("PRAGMA busy_timeout = 5000"));
        ASSERT_TRUE(
            v->stapel("UPDATE mail_fts_data SET block = substr(block, 1, 7) WHERE id = 10"));
    }
    EXPECT_TRUE(alle_gefunden()) << antwort;
    std::size_t index_beiseite = 0;
    for (const auto& e : fs::directory_iterator(daten / "beschaedigt")) {
        const auto name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with("tarvex-")) << name;
        index_beiseite += name.starts_with("volltext-") && e.path().extension() == ".db";
    }
    EXPECT_EQ(index_beiseite, 1u);
    EXPECT_EQ(knoten(daten / "tarvex.db"), ablage);
    EXPECT_NE(knoten(daten / "volltext.db"), index);
    EXPECT_EQ(hinweis_von(p).find("liegt unverändert unter"), std::string::npos);
    const auto status = p.rufen("status").second;
    EXPECT_EQ(status.value("messageCount", 0u), kMails) << status;
}

// Backups of tarvex.db and mitarbeiter.db restored over a folder whose program was killed in a
// later run: SQLite would lay that run's logs over the older files. Both logs are set aside
// and kept, both files open as the backup holds them, the mail comes again from the server. A
// copy of the killed folder with its own logs starts with everything of the killed run.
TEST_F(KontenE2e, SicherungNebenNeueremLogWirdBeiseitegelegt) {
    const fs::path daten = appdata / "TARVEX";
    const auto post = [&](int von, int bis) {
        std::vector<std::string> n;
        for (int i = von; i <= bis; ++i)
            n.push_back(kelvo::mail::test::testnachricht("Lauf " + std::to_string(i),
                                                         "lauf" + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, n);
    };
    const auto mails = [](const Programm& p) {
        return p.rufen("status").second.value("messageCount", 0u);
    };
    const auto kel = [&](const fs::path& d, const char* text) {
        return kelvo::shell::test::nachrichten_an_kel(d / "TARVEX" / "mitarbeiter.db", text);
    };
    post(1, 10);
    {
        Programm p(appdata);
        ASSERT_NO_FATAL_FAILURE(verbinden(p));
        EXPECT_EQ(mails(p), 10u);
        EXPECT_EQ(p.rufen("agent_senden", {{"text", "Vor der Sicherung"}}).first, 200);
    }
    fs::create_directories(ordner / "sicherung");
    for (const char* datei : {"tarvex.db", "mitarbeiter.db"}) {
        ASSERT_NO_FATAL_FAILURE(ohne_log(daten / datei));
        fs::copy_file(daten / datei, ordner / "sicherung" / datei);
    }
    post(11, 15);
    {
        Programm p(appdata);
        ASSERT_TRUE(p.bereit());
        EXPECT_EQ(p.rufen("sync_now").first, 200);
        EXPECT_EQ(p.rufen("agent_senden", {{"text", "Zweiter Lauf"}}).first, 200);
    }
    post(16, 20);
    {
        Programm p(appdata);
        ASSERT_TRUE(p.bereit());
        EXPECT_EQ(p.rufen("sync_now").first, 200);
        EXPECT_EQ(mails(p), 20u);
        EXPECT_EQ(p.rufen("agent_senden", {{"text", "Dritter Lauf"}}).first, 200);
        p.toeten();
    }
    for (const char* datei : {"tarvex.db", "mitarbeiter.db"}) {
        std::error_code f;
        ASSERT_GT(fs::file_size(daten / (std::string(datei) + "-wal"), f), 0u) << datei;
    }
    const fs::path absturz = ordner / "absturz";
    fs::create_directories(absturz);
    fs::copy(appdata, absturz, fs::copy_options::recursive);
    fs::remove(absturz / "kelvo.stderr");
    for (const char* datei : {"tarvex.db", "mitarbeiter.db"})
        fs::copy_file(ordner / "sicherung" / datei, daten / datei,
                      fs::copy_options::overwrite_existing);

    {
        Programm p(appdata);
        ASSERT_TRUE(p.bereit());
        const auto gelegt = zeile_abwarten(p, appdata / "kelvo.stderr",
                                           "Protokoll neben tarvex.db beiseitegelegt", [] {});
        EXPECT_NE(gelegt.find("-neueres-log.db-wal"), std::string::npos) << gelegt;
        const auto satz =
            zeile_abwarten(p, appdata / "kelvo.stderr",
                           "Neben Kels Ablage mitarbeiter.db lag ein Protokoll", [] {});
        EXPECT_NE(satz.find("Kel arbeitet mit dem Stand der Datei"), std::string::npos) << satz;
        std::size_t beiseite = 0;
        for (const auto& e : fs::directory_iterator(daten / "beschaedigt"))
            beiseite += e.path().string().ends_with("-neueres-log.db-wal");
        EXPECT_EQ(beiseite, 2u);
        // Nothing the server holds is lost: the pass brings the later mail again.
        p.abwarten(
            [&] {
                if (mails(p) == 20u) return true;
                (void)p.rufen("sync_now");
                return false;
            },
            "die spätere Post vom Server", 200ms);
        EXPECT_EQ(mails(p), 20u);
    }
    EXPECT_EQ(kel(appdata, "Vor der Sicherung"), 1);
    EXPECT_EQ(kel(appdata, "Dritter Lauf"), 0);

    {
        Programm p(absturz);
        ASSERT_TRUE(p.bereit());
        EXPECT_EQ(mails(p), 20u);
    }
    EXPECT_FALSE(fs::exists(absturz / "TARVEX" / "beschaedigt"));
    for (const char* text : {"Vor der Sicherung", "Zweiter Lauf", "Dritter Lauf"})
        EXPECT_EQ(kel(absturz, text), 1) << text;
}

}  // namespace

int main(int argc, char** argv) {
    return kelvo::shell::test::programm_tests_ausfuehren(argc, argv, programm_pfad);
}
