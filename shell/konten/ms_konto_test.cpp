// Connecting a Microsoft 365 account end to end: the browser sign-in at the
// OAuth fixture in its Microsoft shape, the mailbox at the Graph fake.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/konten/graph_konto.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/kontoarten.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/konten/postwache.hpp"
#include "auth/speicher.hpp"
#include "auth/testdata/oidc_server.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "platform/oeffnen.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "shell/konten/kontobefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

class MsKonto : public ::testing::Test {
  protected:
    MsKonto() : laufzeit_(2) {}

    void SetUp() override {
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        ASSERT_TRUE(oidc_.bereit());
        ASSERT_TRUE(graph_.bereit());
        platform::standardprogramm_setzen({graph::test::quelle("auth/testdata/browser.sh")});
        betrieb_ = std::make_shared<const app::Kontenbetrieb>(app::kontenbetrieb_dieser_fassung());
        starten();
    }

    void TearDown() override {
        dispatcher_.reset();
        state_.reset();
    }

    // As the program starts: the stored main account, the reader, the commands.
    void starten() {
        dispatcher_.reset();
        state_.reset();
        zustaende_ = std::make_shared<Zustaende>();
        auto e = auth::ms_konfiguration_neu("11112222-bbbb-3333-cccc-4444dddd5555",
                                            auth::MandantOrganisationen{});
        e.anmelde_basis = oidc_.basis();
        e.graph_wurzel = graph_.wurzel();
        auto ms = app::ms_anmeldung_bauen(platform::schluesselbund_secret_service(), std::move(e));
        auto kern =
            app::hauptkonto_oeffnen(betrieb_->arten, *ms, datenordner_)
                .value_or(std::expected<app::Kernzustand, std::string>(std::unexpected("")));
        if (!kern) {
            auto leer = app::kern_oeffnen(datenordner_);
            ASSERT_TRUE(leer) << leer.error().text();
            kern = std::move(*leer);
        }
        auto leser = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(leser);
        Gemeinsames g;
        state_ = std::make_shared<AppState>();
        state_->datenordner = datenordner_;
        state_->microsoft = ms;
        state_->anhaenge = kern->anhaenge;
        state_->kern =
            std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*kern));
        state_->leser =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        state_->stand = g.stand;
        state_->fortschritt = g.fortschritt;
        state_->hinweis = std::make_shared<app::Hinweisfach>();
        state_->neue_post_haupt = g.neue_post_haupt;
        state_->konten_aufgaben = g.konten_aufgaben;
        state_->entdeckung = g.entdeckung;
        state_->kontenbetrieb = betrieb_;
        zustaende_->verwalten(state_);
        Befehlstabelle t;
        kontobefehle_eintragen(t);
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
    }

    test::Ergebnis rufen(std::string befehl, std::string argumente = "{}") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }

    std::optional<std::string> ms_konto() {
        auto db = store::store_open_in_data_dir(datenordner_);
        EXPECT_TRUE(db);
        auto w = store::store_get_meta(*db, "ms_konto");
        return w ? *w : std::nullopt;
    }

    auth::test::OidcServer oidc_{"ms"};
    graph::test::GraphFake graph_;
    platform::test::Testordner ordner_;
    fs::path datenordner_ = ordner_ / "TARVEX";
    std::shared_ptr<const app::Kontenbetrieb> betrieb_;
    core::Laufzeit laufzeit_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_;
    std::optional<Dispatcher> dispatcher_;
};

TEST_F(MsKonto, VerbindetUndLiestNachDemNeustartDenPosteingang) {
    auto r = rufen("konto_verbinden", R"({"adresse":null,"aufbewahrungTage":30})");
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "\"max@example.com\"");
    EXPECT_EQ(ms_konto(), "max@example.com");

    starten();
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
    ASSERT_FALSE(log.empty());
    for (const auto& e : log) {
        const std::string a =
            e["authorization"].is_string() ? e["authorization"].get<std::string>() : "";
        EXPECT_TRUE(a.starts_with("Bearer ") && a.size() > 20) << a;
    }
}

TEST_F(MsKonto, OhneKontonamenWirdNichtsGespeichert) {
    oidc_.naechste_antwort(
        200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,"token_type":"Bearer"})");
    auto r = rufen("konto_verbinden", R"({"aufbewahrungTage":30})");
    ASSERT_EQ(r.art, platform::Antwortart::fehler) << r.json;
    EXPECT_EQ(nlohmann::json::parse(r.json).at("text"), app::kKeinKontoname);
    EXPECT_EQ(ms_konto(), std::nullopt);
    auto s = platform::schluesselbund_secret_service()->lesen(auth::kAnmeldeDienst, "");
    EXPECT_TRUE(!s || !*s);
}

TEST_F(MsKonto, FehlendeZustimmungNenntDieFreigabe) {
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

    auto ok = rufen("freigabe_starten", R"({"adresse":" max@example.com "})");
    EXPECT_EQ(ok.art, platform::Antwortart::erfolg) << ok.json;
    auto ohne = rufen("freigabe_starten", R"({"adresse":"kein-mandant"})");
    EXPECT_EQ(ohne.art, platform::Antwortart::fehler) << ohne.json;
}

}  // namespace
}  // namespace kelvo::shell
