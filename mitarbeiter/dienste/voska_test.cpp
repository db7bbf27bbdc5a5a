/*
 * These tests run the clean-up against a Secret Service keyring, a temporary database and a
 * temporary local data folder. The fixture puts a stored sign-in and a lock file in place before
 * each test. A test then calls lauf with a server address and compares four traces: the meta rows,
 * the keyring entry, the lock file and the text on standard error. Repeated calls within one test
 * stand for successive program starts, since the state stays in the database and the keyring.
 */
#include "mitarbeiter/dienste/voska.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "auth/testdata/oidc_server.hpp"
#include "auth/voska.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/testdata/nginx.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"

namespace kelvo::mitarbeiter {
namespace {

namespace fs = std::filesystem;

struct VoskaLage : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        speicher = platform::schluesselbund_secret_service();
        ASSERT_TRUE(speicher->schreiben(auth::kVoskaDienst, auth::kVoskaBenutzer, "altes-token"));
        fs::create_directories(lokal.pfad() / "Fenra Kelvo" / "OAuth");
        std::ofstream(lokal.pfad() / "Fenra Kelvo" / "OAuth" / "session.lock") << "";
    }
    void TearDown() override {
        // GoogleTest also calls this after a failed SetUp, when speicher may still be null. The
        // result is ignored because a test may have removed the entry already.
        if (speicher) (void)speicher->entfernen(auth::kVoskaDienst, auth::kVoskaBenutzer);
    }

    std::optional<std::string> eintrag() {
        // The outer result is dereferenced unchecked, so a keyring error is not expected here; a
        // missing entry shows as an empty optional.
        return *speicher->lesen(auth::kVoskaDienst, auth::kVoskaBenutzer);
    }
    std::string meta(const char* schluessel) {
        auto m = meta_lesen(ablage.db, schluessel);
        // A missing key reads as "-", which lets a test compare "not recorded" like any other
        // value.
        return *m ? **m : std::string("-");
    }
    void lauf(const std::string& basis, bool mit_lokal = true) {
        testing::internal::CaptureStderr();
        voska_bereinigung(ablage.ordner.pfad(), *speicher, basis,
                          mit_lokal ? std::optional(lokal.pfad()) : std::nullopt);
        // Replaced by each run, so it holds only the output of the latest one.
        fehlerausgabe = testing::internal::GetCapturedStderr();
    }
    bool sperrdatei_da() {
        return fs::exists(lokal.pfad() / "Fenra Kelvo" / "OAuth" / "session.lock");
    }

    test::Ablage ablage;
    platform::test::Testordner lokal;
    std::shared_ptr<platform::Schluesselbund> speicher;
    std::string fehlerausgabe;
};

TEST_F(VoskaLage, WiderrufBeimServerUndAlteZeilenGehenBeiJedemStart) {
    auth::test::OidcServer server("kel");
    ASSERT_TRUE(server.bereit());
    // The last key differs from a deleted one only by its final "2" and must survive: the deletion
    // may not treat that key as a prefix.
    ablage.sql(
        "INSERT INTO meta VALUES ('voskaWorkspace:1','a'),('voskaMessage:x','b'),"
        "('voskaThread:y','c'),('voskaDefaultWorkspace','d'),('voskaDefaultWorkspace2','e')");
    lauf(server.basis());
    EXPECT_EQ(fehlerausgabe, "");
    EXPECT_EQ(meta("retiredVoska"), "revoked");
    EXPECT_EQ(eintrag(), std::nullopt);
    EXPECT_FALSE(sperrdatei_da());
    EXPECT_FALSE(fs::exists(lokal.pfad() / "Fenra Kelvo" / "OAuth"));
    EXPECT_EQ(ablage.text("SELECT group_concat(id) FROM meta WHERE id LIKE 'voska%'"),
              "voskaDefaultWorkspace2");
    // At the next start only the rows go; nothing else is asked.
    ablage.sql("INSERT INTO meta VALUES ('voskaWorkspace:1','a'),('voskaDefaultWorkspace','d')");
    // A fresh entry after the recorded outcome shows whether the second run still reaches the
    // keyring; it must stay although the rows go again.
    ASSERT_TRUE(speicher->schreiben(auth::kVoskaDienst, auth::kVoskaBenutzer, "wieder"));
    lauf("http://127.0.0.1:1");
    EXPECT_EQ(eintrag(), "wieder");
    EXPECT_EQ(ablage.text("SELECT group_concat(id) FROM meta WHERE id LIKE 'voska%'"),
              "voskaDefaultWorkspace2");
}

TEST_F(VoskaLage, FuenfmalNichtErreichbarDannOhneWiderrufEntfernt) {
    // nginx (rootless) before a closed port answers 502.
    const auto port = platform::test::freier_port();
    // The second free port has no listener, so the proxy answers by itself and each run gets a
    // reply that is not a revocation.
    auto nginx =
        platform::test::nginx_starten(lokal.pfad(), port,
                                      "    location / { proxy_pass http://127.0.0.1:" +
                                          std::to_string(platform::test::freier_port()) + "; }\n");
    ASSERT_TRUE(nginx->bereit()) << nginx->protokoll();
    const std::string basis = "http://127.0.0.1:" + std::to_string(port);
    // Attempts 1 to 4 only raise the count; the sign-in and the lock file must both outlast them.
    for (int versuch = 1; versuch <= 4; ++versuch) {
        lauf(basis);
        EXPECT_EQ(meta("retiredVoskaTries"), std::to_string(versuch));
        EXPECT_EQ(meta("retiredVoska"), "-");
        EXPECT_EQ(eintrag(), "altes-token");
        EXPECT_TRUE(sperrdatei_da());
    }
    // The stored 4 makes this attempt 5, which removes the sign-in without the server and records
    // that in the outcome.
    lauf(basis);
    EXPECT_EQ(meta("retiredVoska"), "removed-unrevoked");
    EXPECT_EQ(eintrag(), std::nullopt);
    EXPECT_FALSE(sperrdatei_da());
    // The token must not leak into the error output, whatever the run reports.
    EXPECT_EQ(fehlerausgabe.find("altes-token"), std::string::npos);
}

TEST_F(VoskaLage, OhneEintragNichtsUndOhneLocalAppDataKeineDatei) {
    ASSERT_TRUE(speicher->entfernen(auth::kVoskaDienst, auth::kVoskaBenutzer));
    lauf("http://127.0.0.1:1", false);
    // With no entry to hand back the clean-up ends in the first run, although the address has no
    // working server.
    EXPECT_EQ(meta("retiredVoska"), "nothing");
    // The outcome is final, yet the lock file stays because no local data folder was passed.
    EXPECT_TRUE(sperrdatei_da());
}

TEST_F(VoskaLage, ZaehlerDerNichtsIstUndNegativerZaehler) {
    const struct {
        const char* gespeichert;
        const char* danach;
    } faelle[] = {{"abc", "1"}, {"-3", "-2"}};
    // Text that is no number counts as 0 and becomes 1; -3 is taken as a number and becomes -2.
    // Both lie below the limit, so the sign-in stays.
    for (const auto& f : faelle) {
        ASSERT_TRUE(meta_schreiben(ablage.db, "retiredVoskaTries", f.gespeichert));
        lauf("http://127.0.0.1:1");
        EXPECT_EQ(meta("retiredVoskaTries"), f.danach);
        EXPECT_EQ(eintrag(), "altes-token");
    }
}

TEST_F(VoskaLage, UngeschuetzteAdresseWirdGemeldetUndNichtsVermerkt) {
    lauf("http://voska.example.com");
    EXPECT_EQ(fehlerausgabe, "VOSKA-Anmeldung ließ sich nicht zurückgeben: " +
                                 std::string(auth::kWiderrufNichtVorbereitet) + "\n");
    // The error returns before the count is written, so a wrong address never uses up one of the
    // five attempts.
    EXPECT_EQ(meta("retiredVoskaTries"), "-");
    EXPECT_EQ(eintrag(), "altes-token");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
