#include "shell/konten/kontobefehle.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/dateien/herunterladen.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/kontoarten.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/standardkonto.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/mail/mail_seite.hpp"
#include "auth/speicher.hpp"
#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/kontenumgebung.hpp"
#include "shell/testdata/kontobefehlstest.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "store/pim/notizen.hpp"
#include "store/pim/termine.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::shell {
namespace {

using namespace kontotest;

TEST_F(Kontobefehle, ConnectsStoresAndComesBackAfterRestart) {
    std::string gross = benutzer;
    for (auto& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto e = einstellungen();
    auto r = rufen("imap_verbinden",
                   verbinden_argumente("  " + gross + " ", e, kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, nlohmann::json(benutzer).dump());
    EXPECT_EQ(rufen("konto_aktuell").json, nlohmann::json(benutzer).dump());
    EXPECT_EQ(meta_hauptkonto(), benutzer);
    EXPECT_GE(sync_stand(*state_), 1u);

    // The passwords live only in the keyring.
    const auto eintrag = schluessel(benutzer);
    ASSERT_TRUE(eintrag);
    const std::string geheim =
        core::json::to_json(mail::Geheimnisse{kennwort, "smtp-geheim", "", ""});
    const std::string erwartet =
        "tarvex/2 a 1\n" + nlohmann::json{{"refresh_token", geheim}}.dump();
    EXPECT_EQ(*eintrag, erwartet);
    auto gelesen = rufen("imap_einstellungen", nlohmann::json{{"adresse", benutzer}}.dump());
    ASSERT_EQ(gelesen.art, platform::Antwortart::erfolg) << gelesen.json;
    EXPECT_EQ(nlohmann::json::parse(gelesen.json).size(), 10u);
    EXPECT_EQ(gelesen.json.find("geheim"), std::string::npos);
    EXPECT_EQ(rufen("imap_einstellungen", nlohmann::json{{"adresse", gross}}.dump()).json,
              "\"IMAP-Konto nicht gefunden.\"");

    // A mail on the server is in the store after the pass: brought by the pass or, when it
    // was quicker, by the new-mail watcher, so the pass's own count may be 0.
    const auto gespeichert = [&] {
        auto db = store::store_open_in_data_dir(datenordner_);
        EXPECT_TRUE(db);
        return db ? store::store_count_all_messages(*db).value_or(-1) : -1;
    };
    const auto vorher = gespeichert();
    ablegen("INBOX", mail::test::testnachricht("Grüße aus dem Test", "gruss@kelvo.test"));
    auto pass = rufen("sync_now");
    ASSERT_EQ(pass.art, platform::Antwortart::erfolg) << pass.json;
    EXPECT_EQ(gespeichert(), vorher + 1) << pass.json;

    starten();
    auto liste = nlohmann::json::parse(rufen("konten").json);
    ASSERT_EQ(liste.size(), 1u) << liste;
    EXPECT_EQ(liste[0].at("adresse"), benutzer);
    EXPECT_EQ(liste[0].at("verbunden"), true);
    EXPECT_EQ(liste[0].at("protokoll"), "imap");
    {
        auto k = state_->kern->sperren();
        ASSERT_TRUE(k);
        EXPECT_EQ((*k)->api.hauptkonto, benutzer);
    }
    EXPECT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
}

// The keyring's write comes before the new core: the core's open stores the account's row, and
// a JMAP core reads its secrets from the keyring. A write the keyring refuses leaves nothing
// connected (no account, no main account, the core as before), and a later connect succeeds.
TEST_F(Kontobefehle, AKeyringThatRefusesTheWriteConnectsNothing) {
    auto verweigernd = std::make_shared<platform::SchluesselbundImSpeicher>();
    verweigernd->stoerung_setzen(platform::SchluesselbundFehler::Art::schreiben);
    const auto echt = state_->microsoft;
    state_->microsoft = app::ms_anmeldung_bauen(verweigernd, app::ms_login_config());
    const auto argumente =
        verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump();
    auto r = rufen("imap_verbinden", argumente);
    ASSERT_EQ(r.art, platform::Antwortart::fehler) << r.json;
    EXPECT_THAT(nlohmann::json::parse(r.json).at("text").get<std::string>(),
                testing::HasSubstr("Anmeldung konnte nicht sicher gespeichert werden."));
    EXPECT_EQ(meta_hauptkonto(), std::nullopt);
    EXPECT_EQ(rufen("konten").json, "[]");
    EXPECT_EQ(rufen("konto_aktuell").json, "null");
    {
        auto k = state_->kern->sperren();
        ASSERT_TRUE(k);
        EXPECT_EQ((*k)->api.hauptkonto, "");
    }

    state_->microsoft = echt;
    auto ok = rufen("imap_verbinden", argumente);
    ASSERT_EQ(ok.art, platform::Antwortart::erfolg) << ok.json;
    EXPECT_EQ(meta_hauptkonto(), benutzer);
}

TEST_F(Kontobefehle, RefusedInputChangesNothing) {
    const auto e = einstellungen();
    struct Fall {
        const char* name;
        nlohmann::json argumente;
        std::string text;
    };
    auto mit = [](nlohmann::json j, const char* k, nlohmann::json w) {
        j[k] = std::move(w);
        return j;
    };
    const std::string ports = " Üblich sind 465 für SSL/TLS und 587 für STARTTLS.";
    auto smtp_auf = [&](std::uint16_t port, const char* sicherheit) {
        auto a = verbinden_argumente(benutzer, e, kennwort, "smtp-geheim");
        a["einstellungen"]["smtp"]["port"] = port;
        a["einstellungen"]["smtp"]["sicherheit"] = sicherheit;
        return a;
    };
    auto mit_dav = e;
    mit_dav.carddav = dav::DavServer{
        "https://127.0.0.1:" + std::to_string(platform::test::freier_port()) + "/", "anna"};
    auto dav_auf = [&](const std::string& imap, const std::string& smtp) {
        auto a = verbinden_argumente(benutzer, mit_dav, imap, smtp);
        a["geheimnisse"]["carddav"] = "geheim";
        return a;
    };
    const Fall faelle[] = {
        {"keine Adresse", verbinden_argumente("max example.com", e, kennwort, "smtp-geheim"),
         "Bitte eine vollständige E-Mail-Adresse eintragen."},
        {"Aufbewahrung",
         mit(verbinden_argumente(benutzer, e, kennwort, "smtp-geheim"), "aufbewahrungTage", 7),
         "Ungültiger Aufbewahrungszeitraum."},
        {"SMTP-Kennwort", verbinden_argumente(benutzer, e, kennwort, "falsch"),
         "SMTP: Der Server hat die Anmeldung abgelehnt. Benutzername und Kennwort prüfen."},
        {"SMTP auf dem IMAP-Port", smtp_auf(dovecot.starttls_port(), "starttls"),
         "Auf diesem Port meldet sich kein SMTP-Server." + ports},
        {"SSL/TLS auf dem STARTTLS-Port", smtp_auf(senke.starttls_port(), "tls"),
         "Dieser SMTP-Port erwartet STARTTLS statt SSL/TLS." + ports},
        {"Port ohne Dienst", smtp_auf(platform::test::freier_port(), "starttls"),
         "SMTP: Auf diesem Port nimmt der Server keine Verbindung an. Server und Port prüfen."},
        {"CardDAV ohne Dienst", dav_auf(kennwort, "smtp-geheim"),
         "Netzwerkfehler: DAV-Verbindung fehlgeschlagen."},
        // SMTP and DAV are asked at once; the SMTP error still comes first.
        {"SMTP-Kennwort und CardDAV ohne Dienst", dav_auf(kennwort, "falsch"),
         "SMTP: Der Server hat die Anmeldung abgelehnt. Benutzername und Kennwort prüfen."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto r = rufen("imap_verbinden", f.argumente.dump());
        ASSERT_EQ(r.art, platform::Antwortart::fehler) << r.json;
        EXPECT_EQ(nlohmann::json::parse(r.json).at("text"), f.text);
        EXPECT_EQ(nlohmann::json::parse(r.json).at("freigabe"), nullptr);
    }

    // A wrong IMAP password stops before the SMTP or DAV server is asked, even with both wrong.
    const auto vorher = senke.eintraege().size();
    auto r = rufen("imap_verbinden", dav_auf("falsch", "falsch").dump());
    ASSERT_EQ(r.art, platform::Antwortart::fehler);
    EXPECT_NE(nlohmann::json::parse(r.json).at("text").get<std::string>().find("Anmeld"),
              std::string::npos)
        << r.json;
    EXPECT_EQ(senke.eintraege().size(), vorher);

    auto krumm = verbinden_argumente(benutzer, e, kennwort, "smtp-geheim");
    krumm["einstellungen"]["imap"]["port"] = 993.0;
    EXPECT_EQ(rufen("imap_verbinden", krumm.dump()).art, platform::Antwortart::fehler);

    EXPECT_EQ(schluessel(benutzer), std::nullopt);
    EXPECT_EQ(meta_hauptkonto(), std::nullopt);
    EXPECT_EQ(rufen("konten").json, "[]");
    EXPECT_EQ(rufen("konto_aktuell").json, "null");
    EXPECT_EQ(sync_stand(*state_), 0u);
}

TEST_F(Kontobefehle, RemovalRefusesWhileBusyOrMailWaitsThenLeavesNothing) {
    auto r = rufen("imap_verbinden",
                   verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    ablegen("INBOX", mail::test::testnachricht("Bleibt nicht", "weg@kelvo.test"));
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
    const std::string argumente = nlohmann::json{{"adresse", benutzer}}.dump();

    {
        // A pass holds the core.
        auto kern = state_->kern->sperren();
        ASSERT_TRUE(kern);
        EXPECT_EQ(rufen("konto_entfernen", argumente).json,
                  nlohmann::json(app::kEntfernenWaehrendAbgleich).dump());
        EXPECT_EQ(rufen("konto_trennen").json,
                  nlohmann::json(app::kEntfernenWaehrendAbgleich).dump());
    }

    // Unsent mail is never dropped silently, also one begun at the provider.
    const std::string mime = "To: anna@kelvo.test\r\nSubject: Noch da\r\n\r\nHallo\r\n";
    for (const bool begonnen : {false, true}) {
        SCOPED_TRACE(begonnen);
        {
            auto kern = state_->kern->sperren();
            ASSERT_TRUE(kern);
            auto& db = (*kern)->api.haupt.speicher;
            core::Mutation senden = core::mutation::Send{"t1", {mime.begin(), mime.end()}};
            ASSERT_TRUE(
                store::store_enqueue_outbox(db, "t1", benutzer, core::json::to_json(senden), 1));
            if (begonnen) {
                ASSERT_EQ(store::store_mark_outbox_started(db, benutzer, "t1", 5), 1);
            }
        }
        const std::string eine =
            "Im Postausgang von " + benutzer +
            " wartet noch eine Nachricht. Bitte sie zuerst senden oder verwerfen.";
        EXPECT_EQ(ohne_abgleich_rufen("konto_entfernen", argumente).json,
                  nlohmann::json(eine).dump());
        EXPECT_EQ(ohne_abgleich_rufen("konto_trennen").json, nlohmann::json(eine).dump());
        // The disconnect dialog names it; only the tokens it named may go with the account.
        auto verlust = nlohmann::json::parse(rufen("trennen_verlust").json);
        ASSERT_EQ(verlust.size(), 1u) << verlust;
        EXPECT_EQ(verlust[0]["postausgang"],
                  nlohmann::json::parse(R"([{"marke":"t1","betreff":"Noch da",)"
                                        R"("an":"anna@kelvo.test","unklar":)" +
                                        std::string(begonnen ? "true" : "false") + "}]"));
        EXPECT_EQ(ohne_abgleich_rufen("konto_trennen", R"({"verwerfen":["t2"]})").json,
                  nlohmann::json(eine).dump());
        EXPECT_EQ(rufen("konto_aktuell").json, nlohmann::json(benutzer).dump());
        EXPECT_TRUE(schluessel(benutzer));
        if (!begonnen) {
            auto kern = state_->kern->sperren();
            ASSERT_TRUE(kern);
            ASSERT_TRUE(
                store::store_delete_pending_outbox_entry((*kern)->api.haupt.speicher, "t1"));
        }
    }

    auto weg = ohne_abgleich_rufen("konto_trennen", R"({"verwerfen":["t1"]})");
    ASSERT_EQ(weg.art, platform::Antwortart::erfolg) << weg.json;
    EXPECT_EQ(rufen("konten").json, "[]");
    EXPECT_EQ(rufen("konto_aktuell").json, "null");
    EXPECT_EQ(schluessel(benutzer), std::nullopt);
    {
        auto kern = state_->kern->sperren();
        ASSERT_TRUE(kern);
        EXPECT_EQ((*kern)->api.hauptkonto, "");
        EXPECT_EQ(search::suchindex_dokumentanzahl((*kern)->api.index), 0u);
    }
}

TEST_F(Kontobefehle, NewMailArrivesWithoutAPass) {
    auto r = rufen("imap_verbinden",
                   verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
    // The watcher started before the folders were stored; it looks again after its pause
    // and then waits on the server.
    ASSERT_TRUE(bis([&] { return mail::test::zaehlen(dovecot.befehle(benutzer), " IDLE") > 0; }));
    const auto vorher = sync_stand(*state_);
    ablegen("INBOX", mail::test::testnachricht("Von selbst", "selbst@kelvo.test"));
    EXPECT_TRUE(bis([&] {
        if (sync_stand(*state_) <= vorher) return false;
        auto leser = state_->leser->sperren();
        if (!leser) return false;
        auto zeilen = app::neueste_nachrichten_auflisten(**leser, benutzer, std::nullopt, 10);
        return zeilen && std::ranges::any_of(
                             *zeilen, [](const auto& z) { return z.subject == "Von selbst"; });
    }));
    (void)bis([&] { return !meldungen().empty(); });
    EXPECT_THAT(meldungen(), ::testing::ElementsAre(HasSubstr("Von selbst")));
    // Removing the account returns while its watcher may wait in the server's IDLE.
    EXPECT_EQ(ohne_abgleich_rufen("konto_trennen").art, platform::Antwortart::erfolg);
}

// The watcher started by a connect signs in with the secrets the connect has just stored,
// without reading them back from the keyring; a later restart of the watchers reads them.
TEST_F(Kontobefehle, TheConnectHandsItsSecretsToTheWatcher) {
    auto gelesen = std::make_shared<std::atomic<int>>(0);
    app::Kontenbetrieb b = *betrieb_;
    b.arten["imap"].bauen = [gelesen, bauen = b.arten["imap"].bauen](
                                const auth::MsAnmeldung& ms, const fs::path& ordner,
                                const app::GemerktesPostfach& k) {
        gelesen->fetch_add(1);
        return bauen(ms, ordner, k);
    };
    betrieb_ = std::make_shared<const app::Kontenbetrieb>(std::move(b));
    starten();

    auto r = rufen("imap_verbinden",
                   verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
    ASSERT_TRUE(bis([&] { return mail::test::zaehlen(dovecot.befehle(benutzer), " IDLE") > 0; }));
    EXPECT_EQ(gelesen->load(), 0);
    ablegen("INBOX", mail::test::testnachricht("Mit dem Zugang der Verbindung", "a@kelvo.test"));
    (void)bis([&] { return !meldungen().empty(); });
    EXPECT_THAT(meldungen(), ::testing::ElementsAre(HasSubstr("Mit dem Zugang der Verbindung")));

    app::kontenaufgaben_neu_starten(*state_);
    EXPECT_EQ(gelesen->load(), 1);
    EXPECT_EQ(ohne_abgleich_rufen("konto_trennen").art, platform::Antwortart::erfolg);
}

TEST_F(Kontobefehle, DisconnectRemovesEveryAccount) {
    auto r = rufen("imap_verbinden",
                   verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    auto getrennt = ohne_abgleich_rufen("konto_trennen");
    ASSERT_EQ(getrennt.art, platform::Antwortart::erfolg) << getrennt.json;
    EXPECT_EQ(getrennt.json, "null");
    EXPECT_EQ(rufen("konten").json, "[]");
    EXPECT_EQ(rufen("konto_aktuell").json, "null");
    EXPECT_EQ(schluessel(benutzer), std::nullopt);
}

TEST_F(Kontobefehle, DavServicesAreTriedBeforeAnythingIsStored) {
    dav::test::Radicale r{ordner.pfad(),
                          {.mit_kennwort = true,
                           .zertifikat = zertifikat.zertifikat,
                           .schluessel = zertifikat.schluessel}};
    ASSERT_EQ(r.senden("MKCALENDAR", "/anna/kal/").status, 201);
    auto e = einstellungen();
    e.carddav = dav::DavServer{r.basis() + "/", "anna"};
    e.caldav = dav::DavServer{r.basis() + "/", "anna"};
    auto argumente = verbinden_argumente(benutzer, e, kennwort, "smtp-geheim");
    argumente["geheimnisse"]["carddav"] = "geheim";
    argumente["geheimnisse"]["caldav"] = "geheim";

    // The calendar service would pass; the contacts service has no address book.
    auto ohne = rufen("imap_verbinden", argumente.dump());
    ASSERT_EQ(ohne.art, platform::Antwortart::fehler) << ohne.json;
    EXPECT_EQ(nlohmann::json::parse(ohne.json).at("text"),
              "CardDAV: kein Adressbuch oder Kalender gefunden. Bitte Dienst- oder "
              "Sammlungsadresse prüfen.");
    EXPECT_EQ(schluessel(benutzer), std::nullopt);
    EXPECT_EQ(meta_hauptkonto(), std::nullopt);

    auto falsch = argumente;
    falsch["geheimnisse"]["caldav"] = "falsch";
    ASSERT_EQ(r.adressbuch_anlegen("/anna/buch/"), 201);
    auto abgelehnt = rufen("imap_verbinden", falsch.dump());
    ASSERT_EQ(abgelehnt.art, platform::Antwortart::fehler) << abgelehnt.json;
    EXPECT_EQ(schluessel(benutzer), std::nullopt);

    auto ok = rufen("imap_verbinden", argumente.dump());
    ASSERT_EQ(ok.art, platform::Antwortart::erfolg) << ok.json;
    // After a restart the stored account still reaches its address book.
    starten();
    auto k = state_->kern->sperren();
    ASSERT_TRUE(k);
    auto buecher = (*k)->api.haupt.anbieter->list_contact_folders();
    ASSERT_TRUE(buecher) << buecher.error().text();
    EXPECT_EQ(buecher->size(), 1u);
}

// The accessory pass of an account without contacts, calendars, tasks and notes answers while
// a pass holds the core (a first sync need not give way for it); one with a service waits for
// the core, and both answer as with a free core.
TEST_F(Kontobefehle, AccessoryPassWaitsForTheCoreOnlyWithAService) {
    dav::test::Radicale r{ordner.pfad(),
                          {.mit_kennwort = true,
                           .zertifikat = zertifikat.zertifikat,
                           .schluessel = zertifikat.schluessel}};
    ASSERT_EQ(r.senden("MKCALENDAR", "/anna/kal/").status, 201);
    ASSERT_EQ(r.adressbuch_anlegen("/anna/buch/"), 201);
    struct Fall {
        const char* name;
        bool dav;
    };
    for (const Fall& f : {Fall{"ohne Dienst", false}, Fall{"mit CardDAV und CalDAV", true}}) {
        SCOPED_TRACE(f.name);
        auto e = einstellungen();
        auto argumente = verbinden_argumente(benutzer, e, kennwort, "smtp-geheim");
        if (f.dav) {
            e.carddav = dav::DavServer{r.basis() + "/", "anna"};
            e.caldav = dav::DavServer{r.basis() + "/", "anna"};
            argumente = verbinden_argumente(benutzer, e, kennwort, "smtp-geheim");
            argumente["geheimnisse"]["carddav"] = "geheim";
            argumente["geheimnisse"]["caldav"] = "geheim";
        }
        auto verbunden = rufen("imap_verbinden", argumente.dump());
        ASSERT_EQ(verbunden.art, platform::Antwortart::erfolg) << verbunden.json;
        auto frei = rufen("sync_zubehoer", R"({"konto":null})");
        ASSERT_EQ(frei.art, platform::Antwortart::erfolg) << frei.json;

        // A holder of the core lets go once the answer came; with a service once someone
        // waits for the core (the call, or a watcher before it: the call waits all the same).
        std::atomic<bool> beantwortet = false;
        std::atomic<bool> losgelassen = false;
        std::latch gesperrt{1};
        std::thread halter([&] {
            auto kern = state_->kern->sperren();
            gesperrt.count_down();
            (void)bis([&] { return beantwortet || (f.dav && state_->kern->wartende() > 0); });
            losgelassen = true;
        });
        gesperrt.wait();
        auto belegt = rufen("sync_zubehoer", R"({"konto":null})");
        const bool nach_dem_loslassen = losgelassen;
        beantwortet = true;
        halter.join();
        EXPECT_EQ(nach_dem_loslassen, f.dav);
        ASSERT_EQ(belegt.art, platform::Antwortart::erfolg) << belegt.json;
        EXPECT_EQ(belegt.json, frei.json);
    }
}

TEST_F(Kontobefehle, FurtherAccountsStartPastBrokenOnesAndTheirWatchersBringMail) {
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        // In id order: the main account, a broken standard account, a JMAP account whose
        // secrets are missing, another.
        for (const char* id : {"a@test.de", "b@kaputt.de", "c@jmap.de", "d@test.de"})
            ASSERT_TRUE(store::store_add_account(*db, id, id, id, "graph"));
        ASSERT_TRUE(store::store_set_account_setting(*db, "b@kaputt.de", "protokoll", "imap"));
        ASSERT_TRUE(store::store_set_account_setting(*db, "c@jmap.de", "protokoll", "jmap"));
        ASSERT_TRUE(store::store_set_account_setting(
            *db, "c@jmap.de", "jmap_einstellungen",
            R"({"url":"https://jmap.example/","benutzer":"","anmeldung":"token"})"));
        ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "a@test.de"));
    }
    for (const char* id : {"a@test.de", "d@test.de"})
        testkonto(id).postfach->ablegen(sync::test::post(std::string(id) + "-1"));

    ::testing::internal::CaptureStderr();
    starten();
    const std::string fehlerausgabe = ::testing::internal::GetCapturedStderr();
    const std::string kaputt = "Ablage: IMAP-Serverdaten fehlen. Bitte neu verbinden.";
    EXPECT_THAT(fehlerausgabe,
                HasSubstr("Ein weiteres Konto konnte nicht angebunden werden: " + kaputt));
    EXPECT_THAT(fehlerausgabe,
                HasSubstr("Ein weiteres Konto konnte nicht angebunden werden: Der JMAP-Zugang "
                          "fehlt im Anmeldespeicher. Bitte neu verbinden."));
    {
        // The last problem stays: the JMAP account, whose watcher cannot be built either.
        auto fach = state_->hinweis->sperren();
        ASSERT_TRUE(fach);
        EXPECT_EQ(**fach, "Der JMAP-Zugang fehlt im Anmeldespeicher. Bitte neu verbinden.");
    }
    {
        auto k = state_->kern->sperren();
        ASSERT_TRUE(k);
        EXPECT_EQ((*k)->api.hauptkonto, "a@test.de");
        ASSERT_EQ((*k)->api.geteilte_postfaecher.size(), 1u);
        EXPECT_EQ((*k)->api.geteilte_postfaecher[0].first, "d@test.de");
    }
    {
        auto z = state_->konten_aufgaben->sperren();
        ASSERT_TRUE(z);
        EXPECT_EQ((**z).size(), 2u);  // the two accounts of the test kind
    }
    auto pass = rufen("sync_now");
    ASSERT_EQ(pass.art, platform::Antwortart::erfolg) << pass.json;

    // New mail in the further account arrives through its watcher alone, once it looked at
    // the stored inbox and waits on its stream.
    ASSERT_TRUE(bis([&] { return testkonto("d@test.de").klingel->wartet(); }));
    const auto vorher = sync_stand(*state_);
    // Received now, as a server stamps it: a watcher that started before the inbox was stored
    // counts what came after its own start.
    auto neu = sync::test::post("d-neu", "INBOX", core::jetzt_ms());
    neu.subject = "Von selbst";
    testkonto("d@test.de").postfach->ablegen(neu);
    testkonto("d@test.de").klingel->anstossen("INBOX");
    (void)bis([&] { return !meldungen().empty(); });
    EXPECT_GT(sync_stand(*state_), vorher);
    EXPECT_THAT(meldungen(), ::testing::ElementsAre(HasSubstr("Von selbst")));
    {
        auto leser = state_->leser->sperren();
        ASSERT_TRUE(leser);
        auto zeilen = app::neueste_nachrichten_auflisten(**leser, "d@test.de", std::nullopt, 10);
        ASSERT_TRUE(zeilen);
        EXPECT_EQ(zeilen->size(), 2u);
    }

    // A watcher that starts looks at the inbox before it waits: mail that came while none
    // was waiting is not left for the next pass.
    auto vorher_da = sync::test::post("d-vorher", "INBOX", neu.received_at + 1'000);
    vorher_da.subject = "Kam vorher";
    testkonto("d@test.de").postfach->ablegen(vorher_da);
    app::kontenaufgaben_neu_starten(*state_);
    (void)bis([&] { return meldungen().size() >= 2; });
    EXPECT_THAT(meldungen(),
                ::testing::ElementsAre(HasSubstr("Von selbst"), HasSubstr("Kam vorher")));

    // The last download was the further account's (its provider cannot deliver, the slot is
    // made all the same).
    EXPECT_FALSE(app::anhang_herunterladen(*state_->anhaenge, "d@test.de", "d-neu", "1"));
    {
        auto reg = state_->anhaenge->sperren();
        ASSERT_TRUE(reg);
        ASSERT_TRUE((**reg).letzter_abruf);
        EXPECT_EQ((**reg).letzter_abruf->konto, "d@test.de");
    }

    // Removing the further account ends its watcher; the main account keeps one.
    auto weg =
        ohne_abgleich_rufen("konto_entfernen", nlohmann::json{{"adresse", "d@test.de"}}.dump());
    ASSERT_EQ(weg.art, platform::Antwortart::erfolg) << weg.json;
    {
        // The registry forgets its provider and its last download, so that the account,
        // entered again, asks its provider afresh.
        auto reg = state_->anhaenge->sperren();
        ASSERT_TRUE(reg);
        EXPECT_FALSE((**reg).letzter_abruf);
        EXPECT_FALSE((**reg).anbieter.contains("d@test.de"));
        EXPECT_TRUE((**reg).anbieter.contains("a@test.de"));
    }
    {
        auto z = state_->konten_aufgaben->sperren();
        ASSERT_TRUE(z);
        EXPECT_EQ((**z).size(), 1u);
    }
}

TEST_F(Kontobefehle, PassesInventoryAndWhatDisconnectingLoses) {
    testkonten_starten({"a@test.de"});
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        core::Note notiz;
        notiz.id = "n1";
        notiz.account = "a@test.de";
        ASSERT_TRUE(store::store_upsert_notiz(*db, notiz));
        core::CalendarEvent termin;
        termin.id = "t1";
        termin.account = "a@test.de";
        termin.title = "Treffen";
        termin.starts_at = core::jetzt_ms();
        termin.ends_at = termin.starts_at + 3'600'000;
        ASSERT_TRUE(store::store_upsert_termin(*db, termin));
    }
    const std::string konto = nlohmann::json{{"account", "a@test.de"}}.dump();

    // A pass that waits for the core says so in the performance log.
    app::perf_log_open(datenordner_);
    {
        std::latch gesperrt(1);
        std::jthread halter([&] {
            auto k = state_->kern->sperren();
            gesperrt.count_down();
            // Held on while the pass provably waits, however late it comes.
            (void)bis([&] { return state_->kern->wartende() > 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        });
        gesperrt.wait();
        auto pass = rufen("sync_now");
        ASSERT_EQ(pass.art, platform::Antwortart::erfolg) << pass.json;
    }
    app::detail::perf_log_schliessen();
    {
        std::ifstream ein(datenordner_ / "leistung.log");
        const std::string log((std::istreambuf_iterator<char>(ein)),
                              std::istreambuf_iterator<char>());
        EXPECT_THAT(log, HasSubstr("\twarten\t"));
        EXPECT_THAT(log, HasSubstr("\tkern (Abgleich)\n"));
    }

    // The inventory never waits for a pass; the provider's answer is then unknown.
    {
        auto kern = state_->kern->sperren();
        ASSERT_TRUE(kern);
        EXPECT_EQ(
            rufen("account_inventory", konto).json,
            R"({"contacts":0,"calendar":1,"contactsConnected":null,"calendarConnected":null})");
    }
    // Free core: the provider answers. A watcher may hold the core for a moment,
    // which the inventory rightly answers as unknown, so ask again then.
    std::string inventar;
    (void)bis([&] {
        inventar = rufen("account_inventory", konto).json;
        return inventar.find("null") == std::string::npos;
    });
    EXPECT_EQ(inventar,
              R"({"contacts":0,"calendar":1,"contactsConnected":false,"calendarConnected":false})");

    auto zubehoer = rufen("sync_zubehoer", R"({"konto":null})");
    ASSERT_EQ(zubehoer.art, platform::Antwortart::erfolg) << zubehoer.json;
    EXPECT_EQ(nlohmann::json::parse(zubehoer.json).at("kontakte"), 0);
    auto fremd = rufen("sync_zubehoer", R"({"konto":"x@nirgends.de"})");
    ASSERT_EQ(fremd.art, platform::Antwortart::fehler);
    EXPECT_THAT(fremd.json, HasSubstr("x@nirgends.de"));

    EXPECT_EQ(rufen("trennen_verlust").json,
              R"([{"konto":"a@test.de","notizen":1,"aufgaben":0,"notizenBeimAnbieter":false,)"
              R"("aufgabenBeimAnbieter":false,"postausgang":[]}])");

    // A pass that breaks off says so in the user's words.
    *testkonto("a@test.de").werfen = true;
    EXPECT_EQ(rufen("sync_now").json, nlohmann::json("Der Abgleich brach ab: kaputt").dump());
}

TEST_F(Kontobefehle, AFailedExchangeLeavesTheStoredMailInView) {
    testkonten_starten({"a@test.de"});
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
    auto nachrichten = [&](app::Kernzustand& k) {
        auto z =
            app::neueste_nachrichten_auflisten(k.api.haupt.speicher, "a@test.de", std::nullopt, 10);
        return z ? z->size() : 0u;
    };
    // Once with the account's kind, once without it: the core comes back as at start.
    for (bool mit_art : {true, false}) {
        SCOPED_TRACE(mit_art);
        if (!mit_art) {
            app::Kontenbetrieb ohne = *betrieb_;
            ohne.arten.erase("graph");
            state_->kontenbetrieb = std::make_shared<const app::Kontenbetrieb>(std::move(ohne));
        }
        auto k = state_->kern->sperren();
        ASSERT_TRUE(k);
        auto leer = app::kern_oeffnen(std::nullopt);
        ASSERT_TRUE(leer);
        app::kern_ersetzen(**k, std::move(*leer));
        ASSERT_EQ(nachrichten(**k), 0u);
        app::kern_wie_beim_start_einsetzen(*state_, **k);
        EXPECT_EQ((**k).api.hauptkonto, mit_art ? "a@test.de" : "");
        EXPECT_EQ(nachrichten(**k), 1u);
    }
}

TEST_F(Kontobefehle, JmapSettingsReadBackWithoutSecrets) {
    const std::string text =
        R"({"url":"https://jmap.example/s","benutzer":"max","anmeldung":"kennwort","account_id":"",)"
        R"("erlaubte_origins":[],"carddav":null,"caldav":null})";
    {
        auto db = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(db);
        ASSERT_TRUE(store::store_add_account(*db, "j@x.de", "j@x.de", "j@x.de", "jmap"));
        ASSERT_TRUE(store::store_set_account_setting(*db, "j@x.de", "jmap_einstellungen", text));
        ASSERT_TRUE(store::store_set_account_setting(*db, "j@x.de", "protokoll", "jmap"));
    }
    // A record stored before the sender's name reads with an empty one.
    EXPECT_EQ(rufen("jmap_einstellungen", R"({"adresse":"j@x.de"})").json,
              text.substr(0, text.size() - 1) + R"(,"name":""})");
    EXPECT_EQ(rufen("jmap_einstellungen", R"({"adresse":"J@x.de"})").json,
              "\"JMAP-Konto nicht gefunden.\"");
    EXPECT_EQ(rufen("imap_einstellungen", R"({"adresse":"j@x.de"})").json,
              "\"IMAP-Konto nicht gefunden.\"");
}

TEST(Kontoarten, KindWithoutEntryCannotBeBuilt) {
    auto ms = app::ms_anmeldung_bauen(nullptr);
    for (auto [konto, art] : {std::pair<app::GemerktesPostfach, const char*>{
             app::GemerktEas{"a@b.c", "https://x", "a", "KP0000000000000001"}, "eas"}}) {
        auto r = app::anbieter_bauen(app::kontoarten_dieser_fassung(), *ms, "/nirgends", konto);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  std::string("Die Kontoart „") + art + "“ ist in dieser Fassung nicht enthalten.");
    }
    // Microsoft 365 builds without a request: signing in waits for the first one.
    EXPECT_TRUE(app::anbieter_bauen(app::kontoarten_dieser_fassung(), *ms, "/nirgends",
                                    app::GemerktGraph{"a@b.c"}));
}

}  // namespace
}  // namespace kelvo::shell
