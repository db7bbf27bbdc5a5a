// JMAP accounts through the account commands: against Cyrus, and against the fake where another
// connect must run at the same moment.

#include "shell/konten/jmapkonto.hpp"
#include "core/testdata/abwarten.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

nlohmann::json jmap_argumente(const std::string& adresse, nlohmann::json einstellungen,
                              nlohmann::json geheimnisse) {
    return {{"adresse", adresse},
            {"einstellungen", std::move(einstellungen)},
            {"geheimnisse", std::move(geheimnisse)},
            {"aufbewahrungTage", nullptr}};
}

std::string fehlertext(const Ergebnis& r) {
    EXPECT_EQ(r.art, platform::Antwortart::fehler) << r.json;
    auto j = nlohmann::json::parse(r.json, nullptr, false);
    return j.is_object() && j.contains("text") ? j["text"].get<std::string>() : r.json;
}

TEST_F(Kontobefehle, JmapRefusalsStoreNothingAndATokenConnects) {
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);
    // The mailbox comes with the first delivery.
    cyrus.einliefern({jmap::test::Cyrus::mail("Willkommen")});
    const nlohmann::json e = {
        {"url", cyrus.basis()}, {"benutzer", "max@example.org"}, {"anmeldung", "kennwort"}};
    auto mit = [](nlohmann::json j, const char* k, nlohmann::json w) {
        j[k] = std::move(w);
        return j;
    };
    struct Fall {
        const char* name;
        nlohmann::json argumente;
        std::string text;
    };
    const std::string adresse_text = "Bitte eine vollständige E-Mail-Adresse eintragen.";
    const Fall faelle[] = {
        {"Aufbewahrung",
         mit(jmap_argumente("max@example.org", e, {{"zugang", "geheim1"}}), "aufbewahrungTage", 31),
         "Ungültiger Aufbewahrungszeitraum."},
        {"CardDAV ohne Kennwort",
         jmap_argumente(
             "max@example.org",
             mit(e, "carddav", {{"url", cyrus.basis()}, {"benutzer", "max@example.org"}}),
             {{"zugang", "geheim1"}}),
         "Anmeldung erforderlich: Für DAV fehlt das Kennwort."},
        {"falsches Kennwort", jmap_argumente("max@example.org", e, {{"zugang", "falsch"}}),
         "Anmeldung erforderlich: JMAP-Anmeldung oder Berechtigung fehlt. Zugangsdaten prüfen."},
        {"Leerzeichen", jmap_argumente("max mustermann@example.org", e, {{"zugang", "geheim1"}}),
         adresse_text},
        {"ohne Namen", jmap_argumente("@example.org", e, {{"zugang", "geheim1"}}), adresse_text},
        {"ohne Domain", jmap_argumente("max@", e, {{"zugang", "geheim1"}}), adresse_text},
        {"http",
         jmap_argumente("max@example.org", mit(e, "url", "http://127.0.0.1:1/"),
                        {{"zugang", "geheim1"}}),
         "JMAP benötigt HTTPS ohne Zugangsdaten oder Fragment in der Adresse."},
        {"leeres Token",
         jmap_argumente("max@example.org", mit(e, "anmeldung", "token"), {{"zugang", ""}}),
         "Anmeldung erforderlich: JMAP-Kennwort oder Zugriffstoken fehlt."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(fehlertext(rufen("jmap_verbinden", f.argumente.dump())), f.text);
    }
    EXPECT_EQ(rufen("konten").json, "[]");
    EXPECT_EQ(schluessel("max@example.org"), std::nullopt);
    // The IMAP address keeps its own access.
    EXPECT_EQ(fehlertext(rufen("imap_verbinden",
                               verbinden_argumente("max@", einstellungen(), kennwort, "s").dump())),
              adresse_text);

    auto token =
        rufen("jmap_verbinden",
              jmap_argumente("max@example.org",
                             {{"url", cyrus.basis()}, {"benutzer", ""}, {"anmeldung", "token"}},
                             {{"zugang", jmap::test::Cyrus::token("max@example.org")}})
                  .dump());
    ASSERT_EQ(token.art, platform::Antwortart::erfolg) << token.json;
    EXPECT_EQ(token.json, "\"max@example.org\"");
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);

    // Without its SMTP server Cyrus offers no submission, which a JMAP account needs.
    jmap::test::Cyrus ohne_versand(ordner.pfad() / "ohne", zertifikat, {.smtp_senke = false});
    ohne_versand.einliefern({jmap::test::Cyrus::mail("Willkommen")});
    EXPECT_EQ(fehlertext(rufen("jmap_verbinden", jmap_argumente("anders@example.org",
                                                                mit(e, "url", ohne_versand.basis()),
                                                                {{"zugang", "geheim1"}})
                                                     .dump())),
              "Nicht unterstützt: Das ausgewählte JMAP-Konto muss E-Mail und Versand mit "
              "Schreibzugriff anbieten.");
    EXPECT_EQ(ohne_abgleich_rufen("konto_trennen").art, platform::Antwortart::erfolg);
}

// Whether the newest mail of `konto` in the store holds `betreff`.
bool im_speicher(AppState& state, const std::string& konto, const std::string& betreff) {
    auto leser = state.leser->sperren();
    if (!leser) return false;
    auto zeilen = app::neueste_nachrichten_auflisten(**leser, konto, std::nullopt, 50);
    return zeilen &&
           std::ranges::any_of(*zeilen, [&](const auto& z) { return z.subject == betreff; });
}

// IMAP and JMAP side by side in both orders: the newer connection is the main account, the
// older one stays listed and syncing; removing the main account hands over to the other,
// which keeps syncing after a restart.
TEST_F(Kontobefehle, TheOlderAccountKeepsSyncingAndTakesOverWhenTheMainOneGoes) {
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Willkommen")});
    const std::string jmap_konto = "max@example.org";
    const auto imap_verbinden = [&] {
        auto r =
            rufen("imap_verbinden",
                  verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
        ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    };
    const auto jmap_verbinden = [&] {
        auto r =
            rufen("jmap_verbinden",
                  jmap_argumente(
                      jmap_konto,
                      {{"url", cyrus.basis()}, {"benutzer", jmap_konto}, {"anmeldung", "kennwort"}},
                      {{"zugang", "geheim1"}})
                      .dump());
        ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    };
    int nummer = 0;
    // A new mail at each server reaches the store through one pass.
    const auto beide_bringen_post = [&](const std::vector<std::string>& konten) {
        const std::string betreff = "Runde " + std::to_string(++nummer);
        for (const auto& konto : konten) {
            if (konto == benutzer)
                ablegen("INBOX",
                        mail::test::testnachricht(
                            betreff + " IMAP", "runde" + std::to_string(nummer) + "@kelvo.test"));
            else
                cyrus.einliefern({jmap::test::Cyrus::mail(betreff + " JMAP")});
        }
        auto pass = rufen("sync_now");
        ASSERT_EQ(pass.art, platform::Antwortart::erfolg) << pass.json;
        for (const auto& konto : konten)
            EXPECT_TRUE(
                im_speicher(*state_, konto, betreff + (konto == benutzer ? " IMAP" : " JMAP")))
                << konto << " " << betreff;
    };
    const auto gelistet = [&] {
        std::map<std::string, bool> aus;
        for (const auto& k : nlohmann::json::parse(rufen("konten").json))
            aus[k.at("adresse").get<std::string>()] = k.at("verbunden").get<bool>();
        return aus;
    };

    struct Reihenfolge {
        const char* name;
        bool imap_zuerst;
    };
    for (const auto& f :
         {Reihenfolge{"IMAP, dann JMAP", true}, Reihenfolge{"JMAP, dann IMAP", false}}) {
        SCOPED_TRACE(f.name);
        const std::string aelter = f.imap_zuerst ? benutzer : jmap_konto;
        const std::string neuer = f.imap_zuerst ? jmap_konto : benutzer;
        if (f.imap_zuerst) {
            imap_verbinden();
            jmap_verbinden();
        } else {
            jmap_verbinden();
            imap_verbinden();
        }
        EXPECT_EQ(rufen("konto_aktuell").json, nlohmann::json(neuer).dump());
        EXPECT_EQ(gelistet(), (std::map<std::string, bool>{{aelter, false}, {neuer, true}}));
        beide_bringen_post({aelter, neuer});
        starten();
        beide_bringen_post({aelter, neuer});

        auto weg =
            ohne_abgleich_rufen("konto_entfernen", nlohmann::json{{"adresse", neuer}}.dump());
        ASSERT_EQ(weg.art, platform::Antwortart::erfolg) << weg.json;
        EXPECT_EQ(rufen("konto_aktuell").json, nlohmann::json(aelter).dump());
        EXPECT_EQ(meta_hauptkonto(), aelter);
        EXPECT_EQ(gelistet(), (std::map<std::string, bool>{{aelter, true}}));
        beide_bringen_post({aelter});
        starten();
        EXPECT_EQ(rufen("konto_aktuell").json, nlohmann::json(aelter).dump());
        beide_bringen_post({aelter});
        {
            auto k = state_->kern->sperren();
            ASSERT_TRUE(k);
            EXPECT_EQ((*k)->api.hauptkonto, aelter);
        }
        ASSERT_EQ(ohne_abgleich_rufen("konto_trennen").art, platform::Antwortart::erfolg);
    }
}

// A JMAP account has a watcher of its own: a mail delivered at Cyrus arrives without a pass and
// without a window (the poll interval shortened from its minute).
TEST_F(Kontobefehle, JmapMailArrivesWithoutAPass) {
    auto b = std::make_shared<app::Kontenbetrieb>(*betrieb_);
    auto bauen = b->arten.at("jmap").bauen;
    b->arten["jmap"].bauen = [bauen](const auth::MsAnmeldung& ms, const fs::path& o,
                                     const app::GemerktesPostfach& k) {
        auto a = bauen(ms, o, k);
        if (a)
            if (auto* j = dynamic_cast<jmap::JmapAdapter*>(a->get()))
                j->abfragetakt_setzen(std::chrono::milliseconds(100));
        return a;
    };
    betrieb_ = b;
    starten();
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Willkommen")});
    auto r = rufen("jmap_verbinden", jmap_argumente("max@example.org",
                                                    {{"url", cyrus.basis()},
                                                     {"benutzer", "max@example.org"},
                                                     {"anmeldung", "kennwort"}},
                                                    {{"zugang", "geheim1"}})
                                         .dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
    cyrus.einliefern({jmap::test::Cyrus::mail("Ohne Fenster")});
    core::test::abwarten_bis(
        [&] { return im_speicher(*state_, "max@example.org", "Ohne Fenster"); },
        "die Mail im Speicher", std::chrono::milliseconds(50));
    EXPECT_EQ(ohne_abgleich_rufen("konto_trennen").art, platform::Antwortart::erfolg);
}

TEST_F(Kontobefehle, AJmapConnectNeverTakesAnAddressOfAnImapAccount) {
    const std::string imap_geheim =
        core::json::to_json(mail::Geheimnisse{kennwort, "smtp-geheim", "", ""});
    const std::string imap_eintrag =
        "tarvex/2 a 1\n" + nlohmann::json{{"refresh_token", imap_geheim}}.dump();
    jmap::test::JmapAttrappe attrappe(zertifikat);
    const nlohmann::json e = {
        {"url", attrappe.basis()}, {"benutzer", "max"}, {"anmeldung", "kennwort"}};
    const std::string anderes =
        "Diese Adresse ist bereits mit einem anderen Zugang verbunden. Bitte zuerst dessen lokale "
        "Verbindung "
        "entfernen.";

    // An IMAP connect of the address finishes while the JMAP one checks its server.
    attrappe.methode = [&](const std::string& name, const nlohmann::json&) -> nlohmann::json {
        if (name == "Identity/get") {
            auto imap = rufen(
                "imap_verbinden",
                verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
            EXPECT_EQ(imap.art, platform::Antwortart::erfolg) << imap.json;
        }
        return {{"list", {{{"id", "i1"}, {"email", benutzer}}}}};
    };
    EXPECT_EQ(fehlertext(rufen("jmap_verbinden",
                               jmap_argumente(benutzer, e, {{"zugang", "jmap-geheim"}}).dump())),
              anderes);
    EXPECT_EQ(schluessel(benutzer), imap_eintrag);

    // Stored as IMAP: refused before any request.
    attrappe.vergessen();
    EXPECT_EQ(fehlertext(rufen("jmap_verbinden",
                               jmap_argumente(benutzer, e, {{"zugang", "jmap-geheim"}}).dump())),
              anderes);
    EXPECT_TRUE(attrappe.aufrufe().empty());
    EXPECT_EQ(schluessel(benutzer), imap_eintrag);
    auto db = store::store_open_in_data_dir(datenordner_);
    ASSERT_TRUE(db);
    EXPECT_EQ(store::store_get_account_setting(*db, benutzer, "protokoll").value(), "imap");
    EXPECT_EQ(ohne_abgleich_rufen("konto_trennen").art, platform::Antwortart::erfolg);
}

}  // namespace
}  // namespace kelvo::shell
