// Connecting an Exchange mailbox end to end: the command, the fake Exchange
// over TLS, the keyring in its own D-Bus session, a restart.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/konten/ews_konto.hpp"
#include "app/konten/imap_einstellungen.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/kontoarten.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "auth/speicher.hpp"
#include "core/json.hpp"
#include "core/testdata/abwarten.hpp"
#include "ews/testdata/apache_kerberos.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "shell/konten/kontobefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/kontenumgebung.hpp"
#include "store/konten.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using Modus = ews::test::EwsFake::Modus;

class EwsKonto : public ::testing::Test {
  protected:
    EwsKonto() : laufzeit_(2) {}

    void SetUp() override {
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        // The inbox reports one new and one changed message; the fake has both in full.
        fake_.abgleich("syncfolderitems_neu.xml");
        fake_.items("items_abgleich.xml");
        auto b = app::kontenbetrieb_dieser_fassung();
        b.pausen.ohne_ablage = std::chrono::milliseconds(100);
        b.pausen.fehler = std::chrono::milliseconds(100);
        betrieb_ = std::make_shared<const app::Kontenbetrieb>(std::move(b));
        (void)platform::schluesselbund_secret_service()->entfernen(auth::kAnmeldeDienst, kAdresse);
        starten(false);
    }

    void TearDown() override {
        dispatcher_.reset();
        state_.reset();
        (void)platform::schluesselbund_secret_service()->entfernen(auth::kAnmeldeDienst, kAdresse);
    }

    // As the program starts: the stored main account, its tasks, the commands.
    void starten(bool aufgaben = true) {
        test::konten_befehle_aufbauen(
            datenordner_,
            {.betrieb = betrieb_,
             .microsoft = auth::ms_konfiguration_neu("11112222-bbbb-3333-cccc-4444dddd5555",
                                                     auth::MandantOrganisationen{}),
             .aufgaben = aufgaben},
            laufzeit_, state_, zustaende_, dispatcher_);
    }

    test::Ergebnis verbinden(const std::string& server, const std::string& kennwort = "geheim",
                             bool windows = false) {
        nlohmann::json a = {{"server", server},       {"adresse", "  Max@Example.Test "},
                            {"benutzer", ""},         {"kennwort", kennwort},
                            {"aufbewahrungTage", 30}, {"windowsAnmeldung", windows}};
        return test::befehl_rufen(*dispatcher_, "exchange_verbinden", a.dump());
    }

    std::string fehlertext(const test::Ergebnis& r) {
        EXPECT_EQ(r.art, platform::Antwortart::fehler) << r.json;
        return nlohmann::json::parse(r.json).at("text").get<std::string>();
    }

    std::optional<std::string> hauptkonto() {
        auto db = store::store_open_in_data_dir(datenordner_);
        EXPECT_TRUE(db);
        auto w = store::store_get_meta(*db, "ms_konto");
        return w ? *w : std::nullopt;
    }

    std::optional<std::string> schluessel() {
        auto s = platform::schluesselbund_secret_service()->lesen(auth::kAnmeldeDienst, kAdresse);
        return s ? *s : std::nullopt;
    }

    std::string server() const { return "localhost:" + std::to_string(fake_.port()); }

    static constexpr const char* kAdresse = "Max@Example.Test";
    ews::test::EwsFake fake_;
    platform::test::Testordner ordner_;
    fs::path datenordner_ = ordner_ / "TARVEX";
    std::shared_ptr<const app::Kontenbetrieb> betrieb_;
    core::Laufzeit laufzeit_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_;
    std::optional<Dispatcher> dispatcher_;
};

TEST_F(EwsKonto, VerbindetMitKennwortUndKommtNachDemNeustartWieder) {
    fake_.zugang("TWF4QEV4YW1wbGUuVGVzdDpnZWhlaW0=");
    auto r = verbinden(server());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "\"Max@Example.Test\"");
    const auto log = fake_.protokoll();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].authorization, "Basic TWF4QEV4YW1wbGUuVGVzdDpnZWhlaW0=");
    EXPECT_EQ(log[0].operation, "GetFolder");
    EXPECT_NE(log[0].body.find("Id=\"msgfolderroot\""), std::string::npos);
    EXPECT_EQ(schluessel(), "tarvex/2 a 1\n{\"refresh_token\":\"geheim\"}");
    EXPECT_EQ(hauptkonto(), kAdresse);
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        EXPECT_EQ(*store::store_get_account_setting(*db, kAdresse, "eas_server"), fake_.endpunkt());
        EXPECT_EQ(*store::store_get_account_setting(*db, kAdresse, "eas_benutzer"), kAdresse);
    }

    starten();
    auto konten = test::befehl_rufen(*dispatcher_, "konten", "{}");
    ASSERT_EQ(konten.art, platform::Antwortart::erfolg) << konten.json;
    const auto liste = nlohmann::json::parse(konten.json);
    ASSERT_EQ(liste.size(), 1u) << konten.json;
    EXPECT_EQ(liste[0].at("adresse"), kAdresse);
    EXPECT_EQ(liste[0].at("protokoll"), "ews");
    // One watcher: the main account's own; none in the list of the others.
    EXPECT_TRUE(**state_->neue_post_haupt->sperren());
    EXPECT_TRUE((**state_->konten_aufgaben->sperren()).empty());
    // The watcher listens once the inbox is in the store.
    auto pass = test::befehl_rufen(*dispatcher_, "sync_now", "{}");
    EXPECT_EQ(pass.art, platform::Antwortart::erfolg) << pass.json;
    core::test::abwarten_bis(
        [&] {
            const auto ops = fake_.operationen();
            return std::find(ops.begin(), ops.end(), "GetStreamingEvents") != ops.end();
        },
        "das Zuhören des Wächters", std::chrono::milliseconds(25));
    const auto ops = fake_.operationen();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "GetStreamingEvents"), ops.end())
        << testing::PrintToString(ops);
    for (const auto& e : fake_.protokoll()) EXPECT_EQ(e.body.find("geheim"), std::string::npos);
    // The sync fetched the new mail whole.
    auto db = store::store_open_in_data_dir(datenordner_);
    ASSERT_TRUE(db);
    EXPECT_EQ(store::test::zahl(*db, "SELECT count(*) FROM " KELVO_TEST_MIT_KOERPER
                                     " WHERE id = 'm1' AND subject = 'Willkommen' AND body_text = "
                                     "'Hallo Max'"),
              1);
}

TEST_F(EwsKonto, FalscheEingabenAendernNichts) {
    struct Fall {
        std::string server, adresse, kennwort;
        bool windows;
        std::string text;
    };
    const std::vector<Fall> faelle = {
        {"http://localhost:" + std::to_string(fake_.port()), kAdresse, "geheim", false,
         "Ohne Verschluesselung geht es nicht: Die Anmeldung wuerde im Klartext uebertragen. Bitte "
         "eine https-Adresse angeben."},
        {"", kAdresse, "geheim", false, "Es fehlt die Serveradresse."},
        {server(), "max.example.test", "geheim", false,
         "Es fehlt die E-Mail-Adresse des Postfachs — sie wird der Absender."},
        {server(), kAdresse, "", false, "Es fehlt das Kennwort."},
    };
    for (const auto& f : faelle) {
        nlohmann::json a = {{"server", f.server},     {"adresse", f.adresse},
                            {"benutzer", ""},         {"kennwort", f.kennwort},
                            {"aufbewahrungTage", 30}, {"windowsAnmeldung", f.windows}};
        EXPECT_EQ(fehlertext(test::befehl_rufen(*dispatcher_, "exchange_verbinden", a.dump())),
                  f.text);
    }
    EXPECT_TRUE(fake_.protokoll().empty());
    EXPECT_EQ(schluessel(), std::nullopt);
    EXPECT_EQ(hauptkonto(), std::nullopt);
}

TEST_F(EwsKonto, AbgelehnteProbe) {
    const std::string vorn =
        "Der EWS-Endpunkt " + fake_.endpunkt() + " hat die Probe nicht bestanden: ";
    fake_.modus(Modus::anmeldung_401);
    EXPECT_EQ(fehlertext(verbinden(server())),
              vorn +
                  "Anmeldung erforderlich: Ordnerrollen (GetFolder): 401 — Der Server lehnt die "
                  "Anmeldung ab.");
    fake_.modus(Modus::leer_503);
    EXPECT_TRUE(fehlertext(verbinden(server())).ends_with(" Der Rumpf der Antwort war leer."));
    fake_.modus(Modus::umleitung_302);
    fake_.leeren();
    EXPECT_TRUE(
        fehlertext(verbinden(server())).starts_with(vorn + "Der Server meldet einen Fehler (302)"));
    EXPECT_EQ(fake_.protokoll().size(), 1u);  // the redirect was not followed
    EXPECT_EQ(schluessel(), std::nullopt);
    EXPECT_EQ(hauptkonto(), std::nullopt);
}

TEST_F(EwsKonto, FremdesZertifikatBeiDerProbe) {
    ews::test::EwsFake fremd(true);
    EXPECT_EQ(fehlertext(verbinden("localhost:" + std::to_string(fremd.port()))),
              "Der EWS-Endpunkt " + fremd.endpunkt() +
                  " hat die Probe nicht bestanden: Netzwerkfehler: Ordnerrollen (GetFolder): Dem "
                  "Zertifikat des Servers wird nicht vertraut. Bei einem eigenen Exchange muss das "
                  "Stammzertifikat der Firma auf diesem Rechner installiert sein.");
}

TEST_F(EwsKonto, BereitsUeberImapVerbunden) {
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        ASSERT_TRUE(store::store_add_account(*db, "max@example.test", "max@example.test",
                                             "max@example.test", "imap"));
        mail::Einstellungen e;
        e.imap = {"imap.example.test", 993, mail::Sicherheit::tls, "max"};
        e.smtp = {"smtp.example.test", 465, mail::Sicherheit::tls, "max"};
        auto r = app::imap_einstellungen_speichern(*db, "max@example.test", e);
        ASSERT_TRUE(r) << r.error().text();
    }
    const auto text = fehlertext(verbinden(server()));
    EXPECT_TRUE(text ==
                    "Diese Adresse ist bereits über IMAP oder JMAP verbunden. Bitte zuerst deren "
                    "lokale Verbindung entfernen, bevor du das Protokoll wechselst." ||
                text.find("Einstellungen") != std::string::npos)
        << text;
    EXPECT_TRUE(fake_.protokoll().empty());
    EXPECT_EQ(schluessel(), std::nullopt);
}

TEST_F(EwsKonto, AuftragAusDemStillstandGehtNurEinmalHinaus) {
    ASSERT_EQ(verbinden(server()).art, platform::Antwortart::erfolg);
    dispatcher_.reset();
    state_.reset();
    // Written into the outbox while the program is stopped; an earlier attempt had gone out.
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        const core::Mutation m = core::mutation::Send{"marke-aus-dem-stillstand", {'H', 'i'}};
        ASSERT_TRUE(store::store_enqueue_outbox(*db, "marke-aus-dem-stillstand", kAdresse,
                                                core::json::to_json(m), 1));
    }
    fake_.gesendet_ablegen("marke-aus-dem-stillstand");
    starten();
    fake_.leeren();
    // The flush the start runs.
    {
        auto kern = state_->kern->sperren();
        ASSERT_TRUE(kern);
        auto r = app::postausgang_alle_abarbeiten((*kern)->api, 2);
        ASSERT_TRUE(r) << r.error().text();
    }
    const auto ops = fake_.operationen();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "CreateItem"), 0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "FindItem"), 1) << testing::PrintToString(ops);
    auto db = store::store_open_in_data_dir(datenordner_);
    ASSERT_TRUE(db);
    auto ergebnis = store::store_get_outbox_result(*db, "marke-aus-dem-stillstand");
    ASSERT_TRUE(ergebnis && *ergebnis);
    EXPECT_TRUE((*ergebnis)->done_at);
}

TEST_F(EwsKonto, KerberosHinterApache) {
    platform::test::KerberosBereich bereich;
    ews::test::ApacheVorEws apache(bereich, fake_);
    const std::string ziel = "localhost:" + std::to_string(apache.port());
    // Without a ticket the server's Negotiate challenge stays unanswered.
    EXPECT_TRUE(fehlertext(verbinden(ziel, "", true))
                    .ends_with("401 — Der Server lehnt die Anmeldung ab."));
    EXPECT_EQ(schluessel(), std::nullopt);

    ASSERT_TRUE(bereich.anmelden());
    fake_.leeren();
    auto r = verbinden(ziel, "", true);
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "\"Max@Example.Test\"");
    const auto log = fake_.protokoll();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].remote_user, "max@KELVO.TEST");
    EXPECT_EQ(schluessel(), "tarvex/2 a 1\n{\"refresh_token\":\"\"}");
}

TEST_F(EwsKonto, FreigabeVonHand) {
    auto rufen = [&](const std::string& a) {
        return test::befehl_rufen(*dispatcher_, "geteiltes_postfach", a);
    };
    // Without an Exchange account nothing is asked of any server.
    EXPECT_EQ(fehlertext(rufen(R"({"adresse":"team@example.test","hauptkonto":null})")),
              "Freigegebene Postfächer gehen nur an einem verbundenen Exchange-Postfach.");
    EXPECT_EQ(fehlertext(rufen(R"({"adresse":"team","hauptkonto":null})")),
              "Bitte die E-Mail-Adresse des freigegebenen Postfachs angeben.");
    EXPECT_TRUE(fake_.protokoll().empty());

    ASSERT_EQ(verbinden(server()).art, platform::Antwortart::erfolg);
    auto r = rufen(R"({"adresse":"  Team@Example.TEST ","hauptkonto":null})");
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "\"team@example.test\"");
    auto db = store::store_open_in_data_dir(datenordner_);
    ASSERT_TRUE(db);
    EXPECT_EQ(*store::store_get_account_setting(*db, "team@example.test", "protokoll"),
              "ews-geteilt");
    EXPECT_EQ(*store::store_get_account_setting(*db, "team@example.test", "eas_haupt"), kAdresse);
    const auto geraet = *store::store_get_account_setting(*db, "team@example.test", "eas_geraet");
    ASSERT_TRUE(geraet);
    EXPECT_EQ(geraet->size(), 18u);
    EXPECT_TRUE(geraet->starts_with("KP"));
    EXPECT_EQ((**state_->konten_aufgaben->sperren()).size(), 1u);
    // A mailbox that is already there is refused by the core, once its first pass let go.
    std::string zweimal;
    core::test::abwarten_bis(
        [&] {
            zweimal = fehlertext(rufen(R"({"adresse":"team@example.test","hauptkonto":null})"));
            return !zweimal.starts_with("Gerade läuft ein Abgleich.");
        },
        "das Ende des ersten Abgleichs", std::chrono::milliseconds(50));
    EXPECT_EQ(zweimal, "Ablage: team@example.test ist bereits angebunden.");
    fake_.modus(Modus::anmeldung_401);
    EXPECT_TRUE(
        fehlertext(rufen(R"({"adresse":"andere@example.test","hauptkonto":null})"))
            .starts_with("Der Server hat den Zugriff auf andere@example.test nicht angenommen: "));
}

TEST_F(EwsKonto, ActiveSyncZiehtEinmalNachEwsUm) {
    dispatcher_.reset();
    state_.reset();
    zustaende_.reset();
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        ASSERT_TRUE(store::store_add_account(*db, kAdresse, kAdresse, kAdresse, "eas"));
        for (const auto& [k, w] : std::vector<std::pair<std::string, std::string>>{
                 {"protokoll", "eas"},
                 {"eas_server", "https://localhost:" + std::to_string(fake_.port()) +
                                    "/Microsoft-Server-ActiveSync"},
                 {"eas_benutzer", kAdresse},
                 {"eas_geraet", "KP0000000000000001"}})
            ASSERT_TRUE(store::store_set_account_setting(*db, kAdresse, k, w));
        ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", kAdresse));
    }
    auth::Anmeldeablage ablage{std::string(auth::kAnmeldeDienst),
                               platform::schluesselbund_secret_service()};
    ASSERT_TRUE(auth::anmeldung_ablegen(ablage, {kAdresse, "", "geheim", 0}));
    auto ms =
        app::ms_anmeldung_bauen(platform::schluesselbund_secret_service(),
                                auth::ms_konfiguration_neu("11112222-bbbb-3333-cccc-4444dddd5555",
                                                           auth::MandantOrganisationen{}));
    app::Hinweisfach hinweis;
    auto kern = app::activesync_auf_ews_umziehen(betrieb_->arten, *ms, datenordner_, hinweis);
    ASSERT_TRUE(kern && *kern) << (kern ? kern->error() : "");
    EXPECT_EQ((**kern).api.hauptkonto, kAdresse);
    kern.reset();
    auto db = store::store_open_in_data_dir(datenordner_);
    ASSERT_TRUE(db);
    EXPECT_EQ(*store::store_get_account_setting(*db, kAdresse, "protokoll"), "ews");
    EXPECT_EQ(*store::store_get_account_setting(*db, kAdresse, "eas_server"), fake_.endpunkt());
    {
        auto z = hinweis.sperren();
        ASSERT_TRUE(z);
        EXPECT_EQ(**z, std::optional<std::string>(std::string(app::kActiveSyncUmgezogen)));
    }
    // The next start finds an ordinary Exchange account.
    app::Hinweisfach danach;
    EXPECT_FALSE(app::activesync_auf_ews_umziehen(betrieb_->arten, *ms, datenordner_, danach));
}

// A shared mailbox still stored as ActiveSync is not connected; the notice asks to enter it anew.
TEST_F(EwsKonto, FreigabeUeberActiveSyncBittetUmNeueintrag) {
    ASSERT_EQ(verbinden(server()).art, platform::Antwortart::erfolg);
    dispatcher_.reset();
    state_.reset();
    zustaende_.reset();
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        const std::string alt = "alt@example.test";
        ASSERT_TRUE(store::store_add_account(*db, alt, alt, alt, "eas"));
        for (const auto& [k, w] : std::vector<std::pair<std::string, std::string>>{
                 {"protokoll", "eas-geteilt"},
                 {"eas_haupt", kAdresse},
                 {"eas_server", "https://localhost/Microsoft-Server-ActiveSync"},
                 {"eas_benutzer", kAdresse},
                 {"eas_geraet", "KP0000000000000002"}})
            ASSERT_TRUE(store::store_set_account_setting(*db, alt, k, w));
    }
    auto ms =
        app::ms_anmeldung_bauen(platform::schluesselbund_secret_service(),
                                auth::ms_konfiguration_neu("11112222-bbbb-3333-cccc-4444dddd5555",
                                                           auth::MandantOrganisationen{}));
    app::Hinweisfach hinweis;
    auto kern = app::hauptkonto_oeffnen(betrieb_->arten, *ms, datenordner_, &hinweis);
    ASSERT_TRUE(kern && *kern) << (kern ? kern->error() : "");
    EXPECT_TRUE((**kern).api.geteilte_postfaecher.empty());
    auto z = hinweis.sperren();
    ASSERT_TRUE(z);
    EXPECT_EQ(**z,
              "Das freigegebene Postfach alt@example.test war über ActiveSync angebunden — "
              "bitte in den Einstellungen entfernen und neu eintragen (läuft dann über EWS).");
}

TEST_F(EwsKonto, FreigabeAusDerAutodiscoverAntwort) {
    fake_.autodiscover(ews::test::fixture("autodiscover.xml"));
    ASSERT_EQ(verbinden(server()).art, platform::Antwortart::erfolg);
    auto db = store::store_open_in_data_dir(datenordner_);
    ASSERT_TRUE(db);
    auto ids = store::store_list_account_ids(*db);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::string>{kAdresse, "team@example.test"}));
    EXPECT_EQ(*store::store_get_account_setting(*db, "team@example.test", "protokoll"),
              "ews-geteilt");
    EXPECT_EQ(*store::store_get_account_setting(*db, "team@example.test", "eas_haupt"), kAdresse);
    EXPECT_EQ(*store::store_get_account_setting(*db, "team@example.test", "aufbewahrung_tage"),
              "30");
    EXPECT_EQ((**state_->konten_aufgaben->sperren()).size(), 1u);
    auto konten = nlohmann::json::parse(test::befehl_rufen(*dispatcher_, "konten", "{}").json);
    ASSERT_EQ(konten.size(), 2u) << konten.dump();
}

}  // namespace
}  // namespace kelvo::shell
