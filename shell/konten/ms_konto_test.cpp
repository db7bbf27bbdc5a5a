// Connecting a Microsoft 365 account end to end: the browser sign-in at the
// OAuth fixture in its Microsoft shape, the mailbox at the Graph fake.
#include <gtest/gtest.h>
#include <algorithm>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/konten/geteiltes_postfach.hpp"
#include "app/konten/graph_konto.hpp"
#include "app/konten/kontoarten.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/konten/postwache.hpp"
#include "auth/speicher.hpp"
#include "auth/testdata/oidc_server.hpp"
#include "core/testdata/abwarten.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "platform/oeffnen.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/standardprogramm.hpp"
#include "shell/konten/kontobefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/kontenumgebung.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

class MsKonto : public ::testing::Test {
  protected:
    MsKonto() : laufzeit_(2) {}

    void SetUp() override {
        // A failed ASSERT here ends SetUp and the test body is skipped, but TearDown still runs;
        // its resets do nothing on empty members.
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        ASSERT_TRUE(oidc_.bereit());
        ASSERT_TRUE(graph_.bereit());
        browser_.setzen({graph::test::quelle("auth/testdata/browser.sh")});
        betrieb_ = std::make_shared<const app::Kontenbetrieb>(app::kontenbetrieb_dieser_fassung());
        // Comes last because it reads the addresses of both servers and hands on betrieb_.
        starten();
    }

    void TearDown() override {
        // The dispatcher goes before the fixture's hold on the state, while the runtime, the
        // servers and the data folder still exist.
        dispatcher_.reset();
        state_.reset();
    }

    // As the program starts, without the account tasks: the stored main account, the reader,
    // the commands.
    void starten() {
        auto e = auth::ms_konfiguration_neu("11112222-bbbb-3333-cccc-4444dddd5555",
                                            auth::MandantOrganisationen{});
        // Both base addresses must be replaced before the configuration is moved into the setup
        // below; otherwise sign-in and mailbox requests would not reach the local servers.
        e.anmelde_basis = oidc_.basis();
        e.graph_wurzel = graph_.wurzel();
        test::konten_befehle_aufbauen(
            datenordner_, {.betrieb = betrieb_, .microsoft = std::move(e), .aufgaben = false},
            laufzeit_, state_, zustaende_, dispatcher_);
    }

    // Needs a dispatcher, so starten() must have run. The default "{}" serves commands called
    // without arguments, such as sync_now and konten.
    test::Ergebnis rufen(std::string befehl, std::string argumente = "{}") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }

    // Opens the store afresh on each call, so the answer comes from what was written to disk and
    // not from the running state. An absent entry gives nullopt.
    std::optional<std::string> hauptkonto() {
        auto db = store::store_open_in_data_dir(datenordner_);
        EXPECT_TRUE(db);
        auto w = store::store_get_meta(*db, "ms_konto");
        return w ? *w : std::nullopt;
    }

    auth::test::OidcServer oidc_{"ms"};
    graph::test::GraphFake graph_;
    platform::test::Testordner ordner_;
    // Built from ordner_, which therefore has to be declared first: members are initialised in
    // declaration order.
    fs::path datenordner_ = ordner_ / "TARVEX";
    std::shared_ptr<const app::Kontenbetrieb> betrieb_;
    platform::test::Standardprogramm browser_{{"xdg-open"}};
    // Declared ahead of the state and the dispatcher, so it is destroyed after them.
    core::Laufzeit laufzeit_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_;
    std::optional<Dispatcher> dispatcher_;
};

TEST_F(MsKonto, VerbindetUndLiestNachDemNeustartDenPosteingang) {
    // With a null address the account name has to come from the sign-in itself. The answer is a
    // JSON string, which is why the expected text below carries its own quotes.
    auto r = rufen("konto_verbinden", R"({"adresse":null,"aufbewahrungTage":30})");
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "\"max@example.com\"");
    EXPECT_EQ(hauptkonto(), "max@example.com");

    starten();
    // Empties the request log so that the header check below looks at requests made after the
    // restart, when the sign-in has to come from what was stored.
    graph_.leeren();
    auto pass = rufen("sync_now");
    ASSERT_EQ(pass.art, platform::Antwortart::erfolg) << pass.json;
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        auto n = store::store_count_messages(*db, "max@example.com");
        ASSERT_TRUE(n);
        EXPECT_EQ(*n, 2);  // the third lies before the retention
    }
    const auto log = graph_.protokoll();
    // Without this the loop would pass on an empty log and prove nothing.
    ASSERT_FALSE(log.empty());
    for (const auto& e : log) {
        // A missing or non-string header becomes an empty text, which fails the check below
        // instead of throwing.
        const std::string a =
            e["authorization"].is_string() ? e["authorization"].get<std::string>() : "";
        // "Bearer " takes 7 characters, so a size above 20 demands at least 14 characters of
        // token.
        EXPECT_TRUE(a.starts_with("Bearer ") && a.size() > 20) << a;
    }
}

TEST_F(MsKonto, OhneKontonamenWirdNichtsGespeichert) {
    // The token exchange succeeds with status 200, but the answer has no ID token, so there is
    // nothing to take an account name from.
    oidc_.naechste_antwort(
        200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,"token_type":"Bearer"})");
    auto r = rufen("konto_verbinden", R"({"aufbewahrungTage":30})");
    ASSERT_EQ(r.art, platform::Antwortart::fehler) << r.json;
    EXPECT_EQ(nlohmann::json::parse(r.json).at("text"), app::kKeinKontoname);
    EXPECT_EQ(hauptkonto(), std::nullopt);
    // The keyring is checked as well as the store, because by the time the name turns out to be
    // missing the tokens have already been received.
    auto s = platform::schluesselbund_secret_service()->lesen(auth::kAnmeldeDienst, "");
    EXPECT_TRUE(!s || !*s);
}

TEST_F(MsKonto, FehlendeZustimmungNenntDieFreigabe) {
    // The general error code is invalid_client; the missing consent shows in the AADSTS65001 of
    // the description.
    oidc_.naechste_antwort(
        400,
        R"({"error":"invalid_client","error_description":"AADSTS65001: The user or administrator has not consented."})");
    auto r = rufen("konto_verbinden", R"({"adresse":"max@example.com","aufbewahrungTage":30})");
    ASSERT_EQ(r.art, platform::Antwortart::fehler) << r.json;
    const auto f = nlohmann::json::parse(r.json);
    ASSERT_TRUE(f.at("freigabe").is_string()) << r.json;
    EXPECT_TRUE(f.at("freigabe")
                    .get<std::string>()
                    .starts_with(oidc_.basis() + "/example.com/v2.0/adminconsent?"))
        << r.json;

    // Spaces around the address are accepted.
    auto ok = rufen("freigabe_starten", R"({"adresse":" max@example.com "})");
    EXPECT_EQ(ok.art, platform::Antwortart::erfolg) << ok.json;
    // Without an "@" there is no domain to name the tenant, so the command fails.
    auto ohne = rufen("freigabe_starten", R"({"adresse":"kein-mandant"})");
    EXPECT_EQ(ohne.art, platform::Antwortart::fehler) << ohne.json;
}

// A mailbox shared with max, reached with max's sign-in; tried before anything
// is stored, and served after a restart like his own.
TEST_F(MsKonto, GeteiltesPostfachUeberDieAnmeldungDesHauptkontos) {
    ASSERT_EQ(rufen("konto_verbinden", R"({"adresse":null,"aufbewahrungTage":30})").art,
              platform::Antwortart::erfolg);
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);

    graph_.leeren();
    // The refusal is tied to the path of the shared mailbox, where "@" is written as %40; requests
    // for max's own mailbox do not match it.
    graph_.skript(
        nlohmann::json::array({{{"pfad", "/users/team%40example.org/"},
                                {"status", 403},
                                {"body", {{"error", {{"message", "Zugriff verweigert"}}}}},
                                {"mal", 10}}}));
    auto nein = rufen("geteiltes_postfach", R"({"adresse":"team@example.org","hauptkonto":null})");
    ASSERT_EQ(nein.art, platform::Antwortart::fehler) << nein.json;
    // Only the beginning is compared, since the reason for the refusal follows it.
    EXPECT_TRUE(nlohmann::json::parse(nein.json).at("text").get<std::string>().starts_with(
        "Der Graph-Zugriff auf team@example.org wurde abgelehnt: "))
        << nein.json;
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        auto ids = store::store_list_account_ids(*db);
        ASSERT_TRUE(ids);
        EXPECT_EQ(*ids, std::vector<std::string>{"max@example.com"});
        // Settings are counted separately from the account list, as rows left there would not show
        // up in it.
        EXPECT_EQ(
            store::test::text(
                *db, "SELECT count(*) FROM account_settings WHERE account = 'team@example.org'"),
            "0");
    }

    graph_.leeren();
    // Read before the command, because the first sync starts on its own and could already have
    // moved the counter by the time the command returns.
    const auto vorher = state_->stand->load();
    auto r = rufen("geteiltes_postfach", R"({"adresse":"  Team@Example.ORG ","hauptkonto":null})");
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "\"team@example.org\"");
    // The main account's own background requests may come between; the shared mailbox's first
    // request is its folder list.
    const auto log = graph_.protokoll();
    // An entry without a path yields an empty text here and is passed over.
    const auto erste = std::find_if(log.begin(), log.end(), [](const auto& e) {
        return e.value("pfad", std::string()).starts_with("/v1.0/users/team%40example.org/");
    });
    ASSERT_NE(erste, log.end()) << "keine Anfrage für das geteilte Postfach";
    EXPECT_EQ((*erste)["methode"], "GET");
    EXPECT_EQ((*erste)["pfad"], "/v1.0/users/team%40example.org/mailFolders?$top=100");
    // A token of max's sign-in (the fixture signs in no one else), fetched by
    // the shared mailbox's own token source.
    const std::string token = erste->value("authorization", std::string());
    EXPECT_TRUE(token.starts_with("Bearer ") && token.size() > 20) << token;
    // The first sync runs on its own; the restart waits for it.
    core::test::abwarten_bis([&] { return state_->stand->load() >= vorher + 2; },
                             "der erste Abgleich des geteilten Postfachs",
                             std::chrono::milliseconds(100));
    // Stops the test if the wait ran out. With a counter of 5 before the command, 7 or more is
    // accepted, since other passes may raise it too.
    ASSERT_GE(state_->stand->load(), vorher + 2);
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        // A missing setting reads as "<fehlt>", which keeps it apart from one stored as empty
        // text; the three empty values below must really be present.
        const auto wert = [&](const char* schluessel) {
            auto w = store::store_get_account_setting(*db, "team@example.org", schluessel);
            return w && *w ? **w : std::string("<fehlt>");
        };
        EXPECT_EQ(wert("protokoll"), "graph-geteilt");
        EXPECT_EQ(wert("eas_haupt"), "max@example.com");
        EXPECT_EQ(wert("eas_server"), "");
        EXPECT_EQ(wert("eas_benutzer"), "");
        EXPECT_EQ(wert("eas_geraet"), "");
        // The command named no retention; the value equals the 30 days max was connected with.
        EXPECT_EQ(wert("aufbewahrung_tage"), "30");
    }

    starten();
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
    auto db = store::store_open_in_data_dir(datenordner_);
    ASSERT_TRUE(db);
    // Counted under the shared address, so max's own messages do not add to the number.
    auto n = store::store_count_messages(*db, "team@example.org");
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 2);
}

// Settings that cannot be stored take the mailbox out again with its row: at
// the next start it must not come back as an account without a sign-in.
TEST_F(MsKonto, GeteiltesPostfachOhneEinstellungenHinterlaesstNichts) {
    ASSERT_EQ(rufen("konto_verbinden", R"({"adresse":null,"aufbewahrungTage":30})").art,
              platform::Antwortart::erfolg);
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        // The trigger becomes part of the database file, so it also strikes on the connection the
        // command uses. It aborts the insert of a single key, leaving the account row and the
        // other settings writable, which makes this a failure partway through saving.
        store::test::sql(*db,
                         "CREATE TRIGGER kaputt BEFORE INSERT ON account_settings WHEN NEW.key = "
                         "'eas_geraet' BEGIN SELECT RAISE(ABORT, 'Platte voll'); END");
    }
    auto r = rufen("geteiltes_postfach", R"({"adresse":"team@example.org","hauptkonto":null})");
    ASSERT_EQ(r.art, platform::Antwortart::fehler) << r.json;
    EXPECT_TRUE(
        nlohmann::json::parse(r.json).at("text").get<std::string>().starts_with("Speicher: "))
        << r.json;
    auto db = store::store_open_in_data_dir(datenordner_);
    ASSERT_TRUE(db);
    auto ids = store::store_list_account_ids(*db);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, std::vector<std::string>{"max@example.com"});
    EXPECT_EQ(store::test::text(
                  *db, "SELECT count(*) FROM account_settings WHERE account = 'team@example.org'"),
              "0");
    // Asks the running program too, as its account list could still name the mailbox after the
    // rows are gone.
    const auto konten = nlohmann::json::parse(rufen("konten").json);
    for (const auto& k : konten) EXPECT_NE(k.at("adresse"), "team@example.org") << konten;
}

// Refusals before any request: an address without "@", no lending account,
// a named account that is not stored.
TEST_F(MsKonto, GeteiltesPostfachBrauchtAdresseUndHauptkonto) {
    const auto text = [&](const char* argumente) {
        auto r = rufen("geteiltes_postfach", argumente);
        EXPECT_EQ(r.art, platform::Antwortart::fehler) << r.json;
        return nlohmann::json::parse(r.json).at("text").get<std::string>();
    };
    // No main account exists yet either, so this answer also shows that the address is checked
    // first.
    EXPECT_EQ(text(R"({"adresse":"  ","hauptkonto":null})"), app::kFreigabeOhneAdresse);
    // Has to run before the connect below: the address is valid now, and the lack of a main
    // account is what remains to refuse.
    EXPECT_EQ(text(R"({"adresse":"team@example.org","hauptkonto":null})"),
              app::kFreigabeOhneHauptkonto);
    ASSERT_EQ(rufen("konto_verbinden", R"({"adresse":null,"aufbewahrungTage":30})").art,
              platform::Antwortart::erfolg);
    EXPECT_EQ(text(R"({"adresse":"team@example.org","hauptkonto":"Max@example.com"})"),
              app::kFreigabeOhneHauptkonto);
    // Connecting max may have caused requests of its own, so the log need not be empty; its last
    // entry must not concern the shared mailbox.
    EXPECT_TRUE(graph_.protokoll().empty() ||
                graph_.protokoll().back()["pfad"].get<std::string>().find("team") ==
                    std::string::npos);
}

}  // namespace
}  // namespace kelvo::shell
