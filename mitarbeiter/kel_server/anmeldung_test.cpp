/*
 * Runs the browser sign-in and the disconnect against a fake Kel-Server and checks what remains
 * afterwards. The sign-in blocks until the redirect comes back, so the tests start it on a second
 * thread, read the address that a recording script wrote to a file, and then play it through with
 * another script, call the redirect themselves or cancel. Outcomes are checked in the returned
 * record, the 'kelServer' row of meta, the stored token and the number of revocation requests the
 * fake received. The live state is shared by the whole process, so the disconnect tests look at it
 * too.
 */
#include "mitarbeiter/kel_server/anmeldung.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include "auth/formular.hpp"
#include "auth/kel_tokens.hpp"
#include "core/url.hpp"
#include "mitarbeiter/kel_server/stand.hpp"
#include "mitarbeiter/kel_server/testdata/test_kel_server.hpp"
#include "platform/oeffnen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Without KELVO_SOURCE_DIR the path is relative to the working directory:
// "auth/testdata/browser.sh" becomes "../auth/testdata/browser.sh".
std::string quelle(const std::string& pfad) {
    const char* q = std::getenv("KELVO_SOURCE_DIR");
    return std::string(q ? q : "..") + "/" + pfad;
}

// The browser is the recording opener; the test plays the person at the browser.
class KelBrowseranmeldung : public testing::Test {
  protected:
    void SetUp() override {
        // The tests start without a link row; the later counts of 0 rows in meta depend on that.
        v_.a.sql("DELETE FROM meta WHERE id='kelServer'");
        platform::standardprogramm_setzen({quelle("platform/testdata/aufzeichnen.sh")});
        // The script gets its output file through the environment. It has to be the same path that
        // geoeffnet() waits for.
        umgebung_.setzen("KELVO_AUFZEICHNUNG", aufzeichnung_.string());
        // curl trusts the fake's certificate through its own variable.
        if (const char* z = std::getenv("SSL_CERT_FILE")) umgebung_.setzen("CURL_CA_BUNDLE", z);
    }
    void TearDown() override {
        // The opener is set outside the fixture, so it must be put back or later tests would keep
        // the recorder. A test may end without a stored token, which is why the result of the
        // removal is dropped.
        platform::standardprogramm_setzen({"xdg-open"});
        (void)v_.speicher->entfernen(auth::kKelOAuthDienst, v_.fake.basis());
    }

    // A future from std::async waits in its destructor, so a test has to end the sign-in by
    // redirect, cancel or failure; otherwise it hangs until `grenze` runs out, 60 seconds by
    // default. The lambda uses the fixture's members, which outlive the futures local to a test.
    std::future<Ergebnis<ordered_json>> anmelden(std::chrono::nanoseconds grenze = 60s) {
        return std::async(std::launch::async, [this, grenze] {
            return kel_server_anmelden(v_.a.ordner.pfad(), v_.speicher, v_.fake.basis(), grenze);
        });
    }
    // The address the sign-in opened in the browser, once it has.
    std::string geoeffnet() {
        // The sign-in runs on another thread, so the file may not exist yet. The address is read
        // up to the NUL byte, and the file is removed so that the next call waits for a new
        // address instead of returning the old one.
        EXPECT_TRUE(test::warten_bis([&] { return fs::exists(aufzeichnung_); }));
        std::ifstream ein(aufzeichnung_, std::ios::binary);
        std::string url;
        std::getline(ein, url, '\0');
        fs::remove(aufzeichnung_);
        return url;
    }
    static int browser(const std::string& url) {
        // The single quotes keep the shell from treating the "&" between query parameters as a
        // command separator. This holds as long as neither the path nor the address contains a
        // single quote.
        return std::system(("'" + quelle("auth/testdata/browser.sh") + "' '" + url + "'").c_str());
    }
    // Through the interaction to the loopback redirect.
    Ergebnis<ordered_json> durchlaufen() {
        // The order matters: the sign-in must run before there is an address to read, and the
        // browser must be done before get(), which would otherwise block until the time limit.
        auto f = anmelden();
        EXPECT_EQ(browser(geoeffnet()), 0);
        return f.get();
    }
    // The outer dereference assumes that the read itself worked; an empty optional then means that
    // no token is stored for the fake.
    std::optional<std::string> token() {
        return *auth::kel_server_oauth_lesen(*v_.speicher, v_.fake.basis());
    }
    std::size_t widerrufe() { return v_.fake.anfragen("/token/revocation").size(); }

    test::KelVerbunden v_;
    platform::test::Umgebung umgebung_;
    fs::path aufzeichnung_ = v_.a.ordner.pfad() / "browser";
};

TEST_F(KelBrowseranmeldung, AnmeldungVerbindetMitOauthUndTrennenVergisstSieNurAufWunsch) {
    auto r = durchlaufen();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["method"], "oauth");
    EXPECT_EQ((*r)["connected"], true);
    EXPECT_EQ((*r)["reachable"], true);
    EXPECT_EQ((*r)["keyRejected"], false);
    EXPECT_EQ((*r)["keyStored"], true);
    ASSERT_TRUE(token());

    // With false as last argument only the link ends: the token stays, so keyStored remains true,
    // while reachable turns null and the live state loses its access.
    auto aus = kel_server_trennen(v_.a.ordner.pfad(), v_.speicher, false);
    ASSERT_TRUE(aus) << aus.error();
    EXPECT_EQ((*aus)["connected"], false);
    EXPECT_EQ((*aus)["keyStored"], true);
    EXPECT_TRUE((*aus)["reachable"].is_null());
    EXPECT_FALSE(kel_live_zustand_sperren()->zugang);

    // Connecting without a key takes the stored sign-in up again.
    auto wieder =
        kel_server_verbinden(v_.a.ordner.pfad(), v_.speicher, v_.fake.basis(), std::nullopt);
    ASSERT_TRUE(wieder) << wieder.error();
    EXPECT_EQ((*wieder)["method"], "oauth");
    EXPECT_EQ((*wieder)["connected"], true);

    // With true the sign-in is forgotten as well. The count of 1 below covers both disconnects, so
    // it also shows that the first one revoked nothing.
    aus = kel_server_trennen(v_.a.ordner.pfad(), v_.speicher, true);
    ASSERT_TRUE(aus) << aus.error();
    EXPECT_EQ((*aus)["keyStored"], false);
    EXPECT_EQ(widerrufe(), 1u);
    EXPECT_FALSE(token());
    // The key of the fixture went with it.
    EXPECT_FALSE(*auth::kel_server_schluessel_lesen(*v_.speicher, v_.fake.basis()));
}

TEST_F(KelBrowseranmeldung, NurEineAnmeldungZugleichUndAbbrechenBeendetSie) {
    // Waiting for the opened address makes sure that the first sign-in is really under way before
    // the second one is tried.
    auto erste = anmelden();
    (void)geoeffnet();
    // This call runs on the test's own thread and has to come back with the error at once, while
    // the first sign-in keeps waiting.
    auto zweite = kel_server_anmelden(v_.a.ordner.pfad(), v_.speicher, v_.fake.basis());
    EXPECT_EQ(zweite.error().text, kAnmeldungLaeuftBereits);
    kel_server_anmeldung_abbrechen();
    EXPECT_EQ(erste.get().error().text, "Die Anmeldung wurde abgebrochen.");
    // A refused address does not count as a running sign-in; the next one starts afresh, and
    // its wait has its limit.
    EXPECT_NE(kel_server_anmelden(v_.a.ordner.pfad(), v_.speicher, "ftp://x").error().text,
              kAnmeldungLaeuftBereits);
    // A limit of 0 seconds lets the wait expire immediately. The message names five minutes
    // whatever limit was passed.
    auto dritte = anmelden(0s);
    EXPECT_EQ(dritte.get().error().text,
              "Die Anmeldung im Browser wurde nicht innerhalb von fünf Minuten abgeschlossen. "
              "Bitte erneut anmelden.");
    // Neither the cancelled, the refused nor the expired sign-in may leave a link row behind.
    EXPECT_EQ(v_.a.zahl("SELECT count(*) FROM meta WHERE id='kelServer'"), 0);
}

TEST_F(KelBrowseranmeldung, FehlschlaegeSpeichernKeineVerbindungUndKeinLebendesToken) {
    struct Fall {
        const char* name;
        std::function<void()> vorher;
        // An empty text means that only the failure is checked, not its message.
        std::string text;
        // Revocations expected: 0 if the sign-in failed before a token was issued, 1 if a later
        // step failed and the fresh token had to be withdrawn.
        std::size_t widerrufen;
        // False when the sign-in fails before it opens an address; waiting for one would then fail
        // the test.
        bool im_browser = true;
    };
    const std::vector<Fall> faelle = {
        {"ohne Anmeldung im Browser",
         [&] {
             v_.fake.antwort("/health", 200, R"({"status":"ok","version":"0.7.1"})");
             v_.fake.antwort("/.well-known/oauth-authorization-server", 404, "{}");
         },
         "Dieser Kel-Server (Version 0.7.1) bietet die Anmeldung im Browser noch nicht an; sie "
         "kommt mit Version 0.8.2. Bis dahin verbindest du dich mit dem persönlichen "
         "Zugangsschlüssel.",
         0, false},
        {"Code abgelehnt", [&] { v_.fake.antwort("/token", 400, R"({"error":"invalid_grant"})"); },
         "Der Kel-Server hat die Anmeldung nicht bestätigt. Bitte erneut anmelden.", 0},
        // Refused again after the renewal the client tries once.
        {"/me lehnt ab", [&] { v_.fake.antwort("/me", 401, "{}", 2); },
         "Der Kel-Server nimmt die neue Anmeldung nicht an. Bitte erneut anmelden.", 1},
        {"Verbindung nicht speicherbar",
         [&] {
             // RAISE(ABORT) makes SQLite reject the insert, so the failure comes at the last step,
             // after the server has accepted the sign-in.
             v_.a.sql(
                 "CREATE TRIGGER sperre BEFORE INSERT ON meta WHEN NEW.id='kelServer' BEGIN "
                 "SELECT RAISE(ABORT,'gesperrt'); END");
         },
         "", 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // The revocations are counted per case. Without an empty request log the last case would
        // see 2 instead of 1.
        v_.fake.leeren();
        f.vorher();
        // The fake's answers and the trigger must be in place by now, because the new thread
        // starts its requests at once.
        auto future = anmelden();
        if (f.im_browser) {
            EXPECT_EQ(browser(geoeffnet()), 0);
        }
        auto r = future.get();
        ASSERT_FALSE(r);
        if (!f.text.empty()) {
            EXPECT_EQ(r.error().text, f.text);
        }
        EXPECT_EQ(widerrufe(), f.widerrufen);
        EXPECT_FALSE(token());
        // Only the last case creates the trigger, hence IF EXISTS.
        v_.a.sql("DROP TRIGGER IF EXISTS sperre");
        EXPECT_EQ(v_.a.zahl("SELECT count(*) FROM meta WHERE id='kelServer'"), 0);
    }
}

TEST_F(KelBrowseranmeldung, SchlaegtDasSpeichernFehlBleibtDieAnmeldungNurNebenIhremLink) {
    // An earlier "oauth" link of this server: the new sign-in replaced its token and stays.
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v_.a.db, {v_.fake.basis(), true, "u1", "Max", "operator", "0.6.2", "oauth"}));
    // The link row already exists here, so the trigger blocks the UPDATE rather than the INSERT of
    // the previous test. The row keeps its "oauth" method and still needs a token, so nothing may
    // be revoked or removed.
    v_.a.sql(
        "CREATE TRIGGER sperre BEFORE UPDATE ON meta WHEN NEW.id='kelServer' BEGIN "
        "SELECT RAISE(ABORT,'gesperrt'); END");
    auto r = durchlaufen();
    ASSERT_FALSE(r);
    EXPECT_EQ(widerrufe(), 0u);
    EXPECT_TRUE(token());
}

TEST_F(KelBrowseranmeldung, FehlerImRueckwegZaehltNurMitDemRichtigenState) {
    auto f = anmelden();
    const auto url = core::Url::lesen(geoeffnet());
    ASSERT_TRUE(url);
    std::string rueckweg, state;
    // The redirect address and the state are taken from the opened address, as a real server would
    // take them. An address without a query gives an empty loop and stops at the assertion below.
    for (const auto& [k, w] : auth::formular_dekodieren(url->query().value_or(""))) {
        if (k == "redirect_uri") rueckweg = w;
        if (k == "state") state = w;
    }
    ASSERT_FALSE(rueckweg.empty());
    const auto status = [&](const std::string& s) {
        // The server names itself in the redirect (RFC 9207).
        auto a = platform::HttpKlient().get(
            rueckweg + "?" +
            auth::formular_kodieren(
                {{"error", "access_denied"}, {"state", s}, {"iss", v_.fake.basis()}}));
        // Status 0 stands for a request without an answer and matches neither expected value.
        return a ? a->status : 0;
    };
    // The foreign state comes first: it is refused with 400 and must leave the sign-in waiting.
    // Only the error with the right state ends it, so the reverse order would prove nothing.
    EXPECT_EQ(status("fremd"), 400);
    EXPECT_EQ(status(state), 200);
    EXPECT_EQ(f.get().error().text,
              "Die Anmeldung wurde im Browser nicht abgeschlossen oder vom Kel-Server abgelehnt.");
}

TEST(KelTrennen, OhneAntwortBleibtDieAnmeldungUndDerLinkVerbunden) {
    test::KelVerbunden v;
    // A sign-in stored for a server that no longer answers.
    const std::string tot = "https://127.0.0.1:1";
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {tot, true, "u1", "Max", "operator", "0.6.2", "oauth"}));
    ASSERT_TRUE(v.speicher->schreiben(auth::kKelOAuthDienst, tot, "rt-1"));
    // Forgetting needs the server to confirm the revocation. Without an answer the call fails and
    // changes nothing, so token and link are still there for another try.
    auto r = kel_server_trennen(v.a.ordner.pfad(), v.speicher, true);
    EXPECT_EQ(r.error().text, kWiderrufOhneAntwort);
    EXPECT_TRUE(*auth::kel_server_oauth_lesen(*v.speicher, tot));
    EXPECT_TRUE((*kel_server_verbindung_lesen(v.a.db))->connected);
    (void)v.speicher->entfernen(auth::kKelOAuthDienst, tot);

    // Without a link: the short record, and the live state is reset all the same.
    v.a.sql("DELETE FROM meta WHERE id='kelServer'");
    // Set by hand so that the check at the end can tell a reset flag from one that was never set.
    kel_live_zustand_sperren()->schluessel_abgelehnt = true;
    r = kel_server_trennen(v.a.ordner.pfad(), v.speicher, false);
    ASSERT_TRUE(r);
    // The comparison is by text, so the order of the keys counts as well as their values.
    EXPECT_EQ(r->dump(), R"({"connected":false,"server":"","keyStored":false})");
    EXPECT_FALSE(kel_live_zustand_sperren()->schluessel_abgelehnt);
}

TEST(KelTrennen, SchluesselVergessenSendetNichtsUndQueuedDeletionsBleiben) {
    test::KelVerbunden v;
    // A deletion still queued for the server. Forgetting the key must keep it, and the record
    // reports it as pending.
    v.a.sql("INSERT INTO kel_server_deletions(server,owner,kind,target,zeit) VALUES ('" +
            v.fake.basis() + "','u1','run','r1',0)");
    auto r = kel_server_trennen(v.a.ordner.pfad(), v.speicher, true);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["keyStored"], false);
    EXPECT_EQ((*r)["pendingDeletions"], 1);
    EXPECT_EQ((*r)["keyRejected"], false);
    // Unlike a browser sign-in, a plain key is forgotten locally; the empty request log shows that
    // the fake was not contacted.
    EXPECT_TRUE(v.fake.anfragen().empty());
    EXPECT_FALSE(*auth::kel_server_schluessel_lesen(*v.speicher, v.fake.basis()));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
