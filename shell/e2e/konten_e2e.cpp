// The account commands end to end: the real program in browser mode, its
// commands posted to /ipc/<name> with the start key, against Dovecot, the
// SMTP sink and gnome-keyring, across a restart; a JMAP account against Cyrus.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "platform/http_client.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/testdata/echtes_programm.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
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
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(rohr[1], STDOUT_FILENO);
            const int fehler = ::open(fehlerdatei.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fehler >= 0) ::dup2(fehler, STDERR_FILENO);
            kelvo::shell::test::im_browsermodus_ausfuehren(programm_pfad, appdata);
        }
        ::close(rohr[1]);
        if (auto adresse = kelvo::shell::test::programmadresse_lesen(rohr[0])) {
            basis_ = "http://127.0.0.1:" + std::to_string(adresse->port);
            schluessel_ = adresse->schluessel;
        }
        ::close(rohr[0]);
    }
    ~Programm() { kelvo::shell::test::programm_beenden(pid_, 20s); }
    Programm(const Programm&) = delete;
    Programm& operator=(const Programm&) = delete;

    [[nodiscard]] bool bereit() const { return !basis_.empty(); }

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

  private:
    pid_t pid_ = -1;
    std::string basis_;
    std::string schluessel_;
};

class KontenE2e : public kelvo::mail::test::Postfach {
  protected:
    void SetUp() override { ASSERT_TRUE(kelvo::platform::test::gemeinsame_sitzung().bereit()); }
    fs::path appdata = ordner / "appdata";
};

TEST_F(KontenE2e, ConnectReadBackRestartAndNewMail) {
    fs::create_directories(appdata);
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
        EXPECT_EQ(gelesen.second.size(), 8u);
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
    bool gestiegen = false;
    for (const auto ende = Uhr::now() + 60s; !gestiegen && Uhr::now() < ende;
         std::this_thread::sleep_for(200ms))
        gestiegen = p.rufen("sync_stand").second.get<std::uint64_t>() > vorher;
    EXPECT_TRUE(gestiegen);

    auto getrennt = p.rufen("konto_trennen");
    EXPECT_EQ(getrennt.first, 200) << getrennt.second;
    EXPECT_EQ(p.rufen("konten").second, nlohmann::json::array());
    EXPECT_EQ(p.rufen("konto_aktuell").second, nullptr);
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
        R"("erlaubte_origins":[],"carddav":null,"caldav":null})";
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
    auto getrennt = p.rufen("konto_trennen");
    EXPECT_EQ(getrennt.first, 200) << getrennt.second;
}

}  // namespace

int main(int argc, char** argv) {
    return kelvo::shell::test::programm_tests_ausfuehren(argc, argv, programm_pfad);
}
