/*
 * Drives the account commands through a real dispatcher against a test mailbox, a keyring session
 * and a store on disk. The fixture's starten builds the program state from the data directory, and
 * calling it again plays a restart. Tests send commands as JSON text through rufen, then compare
 * the answer with what the keyring, the store and the core hold. One separate test checks the
 * table of account kinds without any of this setup.
 */
#include "shell/kontobefehle.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/mail_seite.hpp"
#include "auth/speicher.hpp"
#include "core/json.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "shell/kontoarten.hpp"
#include "shell/standardkonto.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/konten.hpp"
#include "store/outbox.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using test::Ergebnis;

class Kontobefehle : public mail::test::Postfach {
  protected:
    // The runtime gets two threads of its own, so tasks can run while the test thread waits or
    // holds a lock.
    Kontobefehle() : laufzeit_(2) {}

    void SetUp() override {
        // The keyring session has to be ready first, since starten already builds the sign-in on
        // top of the keyring.
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        starten();
    }

    // As the program starts: the core with the stored main account, the reader, the commands.
    void starten() {
        // The dispatcher goes first, then the state, then the old registry by assignment, so the
        // fixture lets go of the previous run before the data directory is opened again.
        dispatcher_.reset();
        state_.reset();
        zustaende_ = std::make_shared<Zustaende>();
        auto ms = ms_anmeldung_bauen(platform::schluesselbund_secret_service());
        // The optional is flattened: having no stored main account becomes an error value, so it
        // takes the same branch as an account that could not be opened.
        auto kern = hauptkonto_oeffnen(kontoarten_dieser_fassung(), *ms, datenordner_)
                        .value_or(std::expected<Kern, std::string>(std::unexpected("")));
        if (!kern) {
            // Without a usable main account the core is opened on the data directory alone, which
            // is the state each test begins in.
            auto leer = kern_oeffnen(datenordner_);
            ASSERT_TRUE(leer) << leer.error().text();
            kern = std::move(*leer);
        }
        ASSERT_TRUE(kern) << kern.error();
        // The reader is a second store on the same directory, apart from the core's own, so
        // listing commands need no lock on the core.
        auto leser = store::store_open_in_data_dir(datenordner_);
        ASSERT_TRUE(leser);
        Gemeinsames g;
        state_ = std::make_shared<AppState>();
        state_->datenordner = datenordner_;
        state_->microsoft = ms;
        // Taken before the next line moves the core away; afterwards kern holds only a moved-from
        // value.
        state_->anhaenge = kern->anhaenge;
        state_->kern = std::make_shared<Gesperrt<Kern>>(std::in_place, std::move(*kern));
        state_->leser = std::make_shared<Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        state_->stand = g.stand;
        state_->fortschritt = g.fortschritt;
        state_->hinweis = std::make_shared<Hinweisfach>();
        state_->neue_post_haupt = g.neue_post_haupt;
        state_->konten_aufgaben = g.konten_aufgaben;
        state_->entdeckung = g.entdeckung;
        // Commands receive their state through this registry, so the state has to be in it before
        // the first call.
        zustaende_->verwalten(state_);
        Befehlstabelle t;
        kontobefehle_eintragen(t);
        // The callback drops what it is given; the tests look only at the answers that rufen
        // returns.
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
    }

    Ergebnis rufen(std::string befehl, std::string argumente = "{}") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }

    // The settings pass through the program's own serialiser and are parsed again, so the argument
    // has exactly the shape the program writes. The retention goes out as JSON null.
    nlohmann::json verbinden_argumente(const std::string& adresse, mail::Einstellungen e,
                                       const std::string& imap_kennwort,
                                       const std::string& smtp_kennwort) {
        return {{"adresse", adresse},
                {"einstellungen", nlohmann::json::parse(core::json::to_json(e))},
                {"geheimnisse", {{"imap", imap_kennwort}, {"smtp", smtp_kennwort}}},
                {"aufbewahrungTage", nullptr}};
    }

    // A failed keyring read marks the test as failed and then yields the same nullopt as a missing
    // entry, so callers need not tell the two apart.
    std::optional<std::string> schluessel(const std::string& konto) {
        auto s = platform::schluesselbund_secret_service()->lesen(auth::kAnmeldeDienst, konto);
        EXPECT_TRUE(s);
        return s ? *s : std::nullopt;
    }

    // Opens a store of its own, so it sees what was written to disk and not what the running state
    // remembers.
    std::optional<std::string> meta_ms_konto() {
        auto db = store::store_open_in_data_dir(datenordner_);
        EXPECT_TRUE(db);
        auto w = store::store_get_meta(*db, "ms_konto");
        return w ? *w : std::nullopt;
    }

    // Members are destroyed in reverse order, so the dispatcher at the end goes before the runtime
    // it was built with.
    core::Laufzeit laufzeit_;
    // The path stays the same across calls of starten, which is how a restart finds the account
    // stored earlier.
    fs::path datenordner_ = ordner / "TARVEX";
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_;
    std::optional<Dispatcher> dispatcher_;
};

// Follows one account from untidy input through storage, reading back and a first pass to a
// restart.
TEST_F(Kontobefehle, ConnectsStoresAndComesBackAfterRestart) {
    std::string gross = benutzer;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may have.
    for (auto& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto e = einstellungen();
    // The address goes in as capitals with blanks on both sides; the answer and the stored entries
    // must carry the plain form in benutzer.
    auto r = rufen("imap_verbinden",
                   verbinden_argumente("  " + gross + " ", e, kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, nlohmann::json(benutzer).dump());
    EXPECT_EQ(rufen("konto_aktuell").json, nlohmann::json(benutzer).dump());
    // The main account is checked twice, once through the command and once in the stored metadata.
    EXPECT_EQ(meta_ms_konto(), benutzer);
    EXPECT_GE(sync_stand(*state_), 1u);

    // The passwords live only in the keyring.
    const auto eintrag = schluessel(benutzer);
    ASSERT_TRUE(eintrag);
    // The secrets are serialised to JSON text, and that text becomes a string inside a second JSON
    // object, so its quotes are escaped there. The comparison covers the entry byte for byte,
    // including the header line, and any change of format shows up here.
    const std::string geheim = core::json::to_json(mail::Geheimnisse{kennwort, "smtp-geheim", "", ""});
    const std::string erwartet = "tarvex/2 a 1\n" + nlohmann::json{{"refresh_token", geheim}}.dump();
    EXPECT_EQ(*eintrag, erwartet);
    auto gelesen = rufen("imap_einstellungen", nlohmann::json{{"adresse", benutzer}}.dump());
    ASSERT_EQ(gelesen.art, platform::Antwortart::erfolg) << gelesen.json;
    EXPECT_EQ(nlohmann::json::parse(gelesen.json).size(), 8u);
    // The SMTP password contains this word, and so does the name of the secrets argument, so one
    // search would find either of them in the answer.
    EXPECT_EQ(gelesen.json.find("geheim"), std::string::npos);
    // Connecting tidies the address but this lookup does not, so the capitals that were accepted
    // above find no account here.
    EXPECT_EQ(rufen("imap_einstellungen", nlohmann::json{{"adresse", gross}}.dump()).json,
              "\"IMAP-Konto nicht gefunden.\"");

    // A mail on the server reaches the store through the pass.
    ablegen("INBOX", mail::test::testnachricht("Grüße aus dem Test", "gruss@kelvo.test"));
    auto pass = rufen("sync_now");
    ASSERT_EQ(pass.art, platform::Antwortart::erfolg) << pass.json;
    // Only a lower bound, so the check does not depend on what else the mailbox contains.
    EXPECT_GE(nlohmann::json::parse(pass.json).at("upserted").get<int>(), 1);

    // From here on the account can come only from the data directory and the keyring, because the
    // earlier state is gone.
    starten();
    auto liste = nlohmann::json::parse(rufen("konten").json);
    ASSERT_EQ(liste.size(), 1u) << liste;
    EXPECT_EQ(liste[0].at("adresse"), benutzer);
    EXPECT_EQ(liste[0].at("verbunden"), true);
    EXPECT_EQ(liste[0].at("protokoll"), "imap");
    {
        // The block ends the lock before sync_now is called, which has to lock the same core.
        auto k = state_->kern->sperren();
        ASSERT_TRUE(k);
        EXPECT_EQ((*k)->api.hauptkonto, benutzer);
    }
    EXPECT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
}

// Sends input that must be refused at different depths, from the address form to the server login,
// and checks only at the end that none of it left a trace.
TEST_F(Kontobefehle, RefusedInputChangesNothing) {
    const auto e = einstellungen();
    struct Fall {
        const char* name;
        nlohmann::json argumente;
        std::string text;
    };
    // Takes the JSON by value and changes the copy, so each case differs from valid arguments in
    // one member.
    auto mit = [](nlohmann::json j, const char* k, nlohmann::json w) {
        j[k] = std::move(w);
        return j;
    };
    const std::string smtp_text =
        "SMTP: Verbindung oder Anmeldung fehlgeschlagen. Server, Verschlüsselung und Zugang prüfen.";
    // The cases fail ever later: the address has no @ sign, the retention of 7 is not accepted,
    // and the last one has a correct IMAP password, so only the SMTP login can fail.
    const Fall faelle[] = {
        {"keine Adresse", verbinden_argumente("max example.com", e, kennwort, "smtp-geheim"),
         "Bitte eine vollständige E-Mail-Adresse eintragen."},
        {"Aufbewahrung", mit(verbinden_argumente(benutzer, e, kennwort, "smtp-geheim"), "aufbewahrungTage", 7),
         "Ungültiger Aufbewahrungszeitraum."},
        {"SMTP-Kennwort", verbinden_argumente(benutzer, e, kennwort, "falsch"), smtp_text},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto r = rufen("imap_verbinden", f.argumente.dump());
        ASSERT_EQ(r.art, platform::Antwortart::fehler) << r.json;
        // Errors of this command are objects with the members text and freigabe, not the bare
        // strings other commands answer with.
        EXPECT_EQ(nlohmann::json::parse(r.json).at("text"), f.text);
        EXPECT_EQ(nlohmann::json::parse(r.json).at("freigabe"), nullptr);
    }

    // A wrong IMAP password stops before the SMTP server is asked.
    const auto vorher = senke.eintraege().size();
    auto r = rufen("imap_verbinden", verbinden_argumente(benutzer, e, "falsch", "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::fehler);
    EXPECT_NE(nlohmann::json::parse(r.json).at("text").get<std::string>().find("Anmeld"), std::string::npos)
        << r.json;
    EXPECT_EQ(senke.eintraege().size(), vorher);

    auto krumm = verbinden_argumente(benutzer, e, kennwort, "smtp-geheim");
    // A JSON number with a fraction part is refused as a port even when its value is whole: 993.0
    // is not taken for 993.
    krumm["einstellungen"]["imap"]["port"] = 993.0;
    EXPECT_EQ(rufen("imap_verbinden", krumm.dump()).art, platform::Antwortart::fehler);

    // These checks cover all attempts above together: no keyring entry, no main account, an empty
    // list and a counter still at zero.
    EXPECT_EQ(schluessel(benutzer), std::nullopt);
    EXPECT_EQ(meta_ms_konto(), std::nullopt);
    EXPECT_EQ(rufen("konten").json, "[]");
    EXPECT_EQ(rufen("konto_aktuell").json, "null");
    EXPECT_EQ(sync_stand(*state_), 0u);
}

TEST_F(Kontobefehle, RemovalRefusesWhileBusyOrMailWaitsThenLeavesNothing) {
    auto r = rufen("imap_verbinden", verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    ablegen("INBOX", mail::test::testnachricht("Bleibt nicht", "weg@kelvo.test"));
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
    // The same argument text serves each later call, so the answers differ only by the state of
    // the core and the outbox.
    const std::string argumente = nlohmann::json{{"adresse", benutzer}}.dump();

    {
        // A pass holds the core.
        auto kern = state_->kern->sperren();
        ASSERT_TRUE(kern);
        EXPECT_EQ(rufen("konto_entfernen", argumente).json, nlohmann::json(kEntfernenWaehrendAbgleich).dump());
        EXPECT_EQ(rufen("konto_trennen").json, nlohmann::json(kEntfernenWaehrendAbgleich).dump());
    }

    // Unsent mail is never dropped silently.
    {
        // The guard ends with this block, since the calls below are expected to answer about the
        // outbox and not about a running pass.
        auto kern = state_->kern->sperren();
        ASSERT_TRUE(kern);
        core::Mutation senden = core::mutation::Send{"t1", {'x'}};
        // The order is written straight into the main store under the key t1, the key by which it
        // is deleted again further down.
        ASSERT_TRUE(store::store_enqueue_outbox((*kern)->api.haupt.speicher, "t1", benutzer,
                                                core::json::to_json(senden), 1));
    }
    const std::string eine = "Im Postausgang von " + benutzer +
                             " wartet noch eine Nachricht. Bitte sie zuerst senden oder verwerfen.";
    EXPECT_EQ(rufen("konto_entfernen", argumente).json, nlohmann::json(eine).dump());
    EXPECT_EQ(rufen("konto_trennen").json, nlohmann::json(eine).dump());
    // A refusal must leave the account whole, so both the main account and its keyring entry are
    // checked after it.
    EXPECT_EQ(rufen("konto_aktuell").json, nlohmann::json(benutzer).dump());
    EXPECT_TRUE(schluessel(benutzer));
    {
        auto kern = state_->kern->sperren();
        ASSERT_TRUE(kern);
        ASSERT_TRUE(store::store_delete_pending_outbox_entry((*kern)->api.haupt.speicher, "t1"));
    }

    auto weg = rufen("konto_entfernen", argumente);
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
    auto r = rufen("imap_verbinden", verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    ASSERT_EQ(rufen("sync_now").art, platform::Antwortart::erfolg);
    // The watcher started before the folders were stored; it looks again after its pause.
    std::this_thread::sleep_for(std::chrono::seconds(16));
    // Read after the pause, so that counter changes from the connection and the first pass do not
    // count as the new mail.
    const auto vorher = sync_stand(*state_);
    ablegen("INBOX", mail::test::testnachricht("Von selbst", "selbst@kelvo.test"));
    bool angekommen = false;
    // At most 200 rounds of 50 ms, so the mail has about ten seconds to arrive before the test
    // fails.
    for (int i = 0; i < 200 && !angekommen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The store is queried only once the counter has risen. A rise alone proves nothing about
        // this mail, so the subject is compared as well.
        if (sync_stand(*state_) <= vorher) continue;
        // The reader is locked for one round only and is free during the sleep, when others may
        // need it.
        auto leser = state_->leser->sperren();
        ASSERT_TRUE(leser);
        auto zeilen = app::neueste_nachrichten_auflisten(**leser, benutzer, std::nullopt, 10);
        ASSERT_TRUE(zeilen);
        for (const auto& z : *zeilen) angekommen = angekommen || z.subject == "Von selbst";
    }
    EXPECT_TRUE(angekommen);
    // Removing the account returns while its watcher may wait in the server's IDLE.
    EXPECT_EQ(rufen("konto_trennen").art, platform::Antwortart::erfolg);
}

TEST_F(Kontobefehle, DisconnectRemovesEveryAccount) {
    auto r = rufen("imap_verbinden", verbinden_argumente(benutzer, einstellungen(), kennwort, "smtp-geheim").dump());
    ASSERT_EQ(r.art, platform::Antwortart::erfolg) << r.json;
    auto getrennt = rufen("konto_trennen");
    ASSERT_EQ(getrennt.art, platform::Antwortart::erfolg) << getrennt.json;
    EXPECT_EQ(getrennt.json, "null");
    EXPECT_EQ(rufen("konten").json, "[]");
    EXPECT_EQ(rufen("konto_aktuell").json, "null");
    EXPECT_EQ(schluessel(benutzer), std::nullopt);
}

// anbieter_bauen returns before it touches the sign-in or the folder, so a sign-in without keyring
// and a path that need not exist are enough here.
TEST(Kontoarten, KindWithoutEntryCannotBeBuilt) {
    auto ms = ms_anmeldung_bauen(nullptr);
    // The first pair spells out its type, and the second is converted to it.
    for (auto [konto, art] : {std::pair<app::GemerktesPostfach, const char*>{app::GemerktGraph{"a@b.c"}, "graph"},
                              {app::GemerktEws{"a@b.c", "https://x", "a"}, "ews"}}) {
        auto r = anbieter_bauen(kontoarten_dieser_fassung(), *ms, "/nirgends", konto);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), std::string("Die Kontoart „") + art + "“ ist in dieser Fassung nicht enthalten.");
    }
}

}  // namespace
}  // namespace kelvo::shell
