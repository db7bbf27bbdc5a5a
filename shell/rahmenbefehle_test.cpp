/*
 * Calls the frame's commands as a page would, by name and JSON arguments through `rufen`, and
 * compares the kind and the exact JSON of the answers. The tests prepare the data folder `ordner_`
 * or the shared `state_` first, then call. Poisoned locks, held write transactions and marker
 * files bring about the states that are otherwise hard to reach. Within a test the order matters,
 * since later calls see what earlier ones stored.
 */
#include "shell/rahmenbefehle.hpp"
#include "core/testdata/abwarten.hpp"

#include <fstream>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/leistung.hpp"
#include "platform/oeffnen.hpp"
#include "platform/testdata/standardprogramm.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/kel_window.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/fensterattrappe.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using test::Ergebnis;

class Rahmenbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override {
        zustaende_->verwalten(std::make_shared<WindowState>());
        aufbauen(rahmenbefehle_eintragen, [](AppState& s) {
            // `g` ends with this lambda; the state shares its handles, so they live on there.
            Gemeinsames g;
            s.stand = g.stand;
            s.fortschritt = g.fortschritt;
            s.hinweis = std::make_shared<app::Hinweisfach>();
            s.indexzahlen = g.indexzahlen;
        });
    }
};

TEST_F(Rahmenbefehle, StandUndFortschritt) {
    EXPECT_EQ(rufen("sync_stand").json, "0");
    app::stand_erhoehen(*state_);
    EXPECT_EQ(rufen("sync_stand").json, "1");
    EXPECT_THAT(rufen("sync_fortschritt").json, StartsWith(R"({"laeuft":false,"ordner":"")"));
    // Poisoning comes last because the progress stays unusable afterwards. The command must then
    // answer an error and not a stale or empty progress.
    state_->fortschritt->sperren()->vergiften();
    const auto r = rufen("sync_fortschritt");
    EXPECT_EQ(r.art, platform::Antwortart::fehler);
    EXPECT_EQ(r.json, R"("Der Fortschritt ist in einem unklaren Zustand.")");
}

TEST_F(Rahmenbefehle, Erinnerungsbefehle) {
    struct Fall {
        const char* name;
        std::string befehl;
        std::string argumente;
        platform::Antwortart art;
        std::string json;
    };
    // The cases run in order against one folder: "Vorlauf aus" stores -1 for `k` and "Vorlauf
    // gelesen" reads it back. 1441 and 0 each lie one step outside their ranges, 0 to 1440 for the
    // lead time and 1 to 1440 for snoozing.
    const std::vector<Fall> faelle{
        {"Vorlauf ohne Hauptkonto", "erinnerung_vorlauf", "{}", platform::Antwortart::fehler,
         R"("Kein Postfach verbunden.")"},
        {"Vorlauf 1441", "erinnerung_einstellen", R"({"konto":"k","minuten":1441})",
         platform::Antwortart::fehler,
         R"("Der Vorlauf muss zwischen 0 und 1440 Minuten liegen (-1 schaltet aus).")"},
        {"Vorlauf aus", "erinnerung_einstellen", R"({"konto":"k","minuten":-1})",
         platform::Antwortart::erfolg, "null"},
        {"Vorlauf gelesen", "erinnerung_vorlauf", R"({"konto":"k"})", platform::Antwortart::erfolg,
         "-1"},
        {"Schlummern null", "erinnerung_quittieren",
         R"({"konto":"k","schluessel":"x","schlummerMinuten":0})", platform::Antwortart::fehler,
         R"("Schlummerzeit muss zwischen 1 und 1440 Minuten liegen.")"},
        {"Schliessen unbekannt", "erinnerung_quittieren", R"({"konto":"k","schluessel":"x"})",
         platform::Antwortart::fehler, R"("Diese Erinnerung ist nicht mehr verfügbar.")"},
        {"Quittieren ohne Konto", "erinnerung_quittieren", R"({"schluessel":"x"})",
         platform::Antwortart::fehler, ""},
        {"Schlummern negativ", "erinnerung_quittieren",
         R"({"konto":"k","schluessel":"x","schlummerMinuten":-1})", platform::Antwortart::fehler,
         ""},
        {"Liste", "erinnerungen", "{}", platform::Antwortart::erfolg, "[]"},
    };
    {
        // The block closes this connection before the commands run. Account `k` exists but is not
        // made the main account, which is why the first case finds none.
        auto db = store::store_open_in_data_dir(ordner_);
        ASSERT_TRUE(store::store_add_account(*db, "k", "k", "k", "graph"));
    }
    for (const auto& f : faelle) {
        const auto r = rufen(f.befehl, f.argumente);
        EXPECT_EQ(r.art, f.art) << f.name;
        // An empty text means that only the kind of answer is checked. That is so for the missing
        // `konto` and the negative snooze time, whose wording is not pinned here.
        if (!f.json.empty()) {
            EXPECT_EQ(r.json, f.json) << f.name;
        }
    }
}

// The lead time is read through the program's reader, the main account with it: it answers
// while other connections hold the write locks of tarvex.db and of the index file, sees what
// another connection committed just before, and a poisoned reader answers the core's text.
TEST_F(Rahmenbefehle, VorlaufVomLeserNebenSchreibern) {
    {
        auto db = store::store_open_in_data_dir(ordner_);
        ASSERT_TRUE(store::store_add_account(*db, "k", "k", "k", "graph"));
        ASSERT_TRUE(store::store_add_account(*db, "n", "n", "n", "graph"));
        // Makes `k` the main account, so calls without `konto` concern it.
        ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "k"));
    }
    // Nothing is stored yet, so 15 is the default lead time.
    EXPECT_EQ(rufen("erinnerung_vorlauf").json, "15");
    ASSERT_EQ(rufen("erinnerung_einstellen", R"({"minuten":40})").json, "null");
    ASSERT_EQ(rufen("erinnerung_einstellen", R"({"konto":"n","minuten":5})").json, "null");
    auto ablage = store::Verbindung::oeffnen(store::store_datei_uri(ordner_ / "tarvex.db"));
    auto index = store::Verbindung::oeffnen(store::store_datei_uri(ordner_ / "volltext.db"));
    ASSERT_TRUE(ablage && index);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and the uncommitted table keeps a real
    // change pending. A lead time read that had to write to either file would run into these
    // locks; the answers 40 and 5 show that it does not.
    ASSERT_TRUE(ablage->stapel("BEGIN IMMEDIATE; CREATE TABLE schreibt (x)"));
    ASSERT_TRUE(index->stapel("BEGIN IMMEDIATE; CREATE TABLE schreibt (x)"));
    EXPECT_EQ(rufen("erinnerung_vorlauf").json, "40");
    EXPECT_EQ(rufen("erinnerung_vorlauf", R"({"konto":"n"})").json, "5");
    EXPECT_EQ(rufen("erinnerung_vorlauf", R"({"konto":"weg"})").json,
              R"("Postfach nicht verbunden.")");
    // Both locks go before the reader is poisoned, so the errors below can only come from the
    // poisoning.
    ASSERT_TRUE(ablage->stapel("ROLLBACK"));
    ASSERT_TRUE(index->stapel("ROLLBACK"));
    state_->leser->sperren()->vergiften();
    // The setting command fails as well, because it asks the reader for the main account before it
    // writes. `std::pair` turns the literals into pointers, which gives both elements the same
    // type.
    for (const auto& [befehl, argumente] : {std::pair{"erinnerung_vorlauf", "{}"},
                                            std::pair{"erinnerung_einstellen", R"({"minuten":3})"}})
        EXPECT_EQ(rufen(befehl, argumente).json,
                  R"("Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.")")
            << befehl;
}

TEST_F(Rahmenbefehle, Datenschutz) {
    EXPECT_EQ(rufen("datenschutz_stand").json,
              R"({"aktiv":false,"angefordert":false,"fehler":null})");
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the next call reads it.
    std::ofstream(ordner_ / "efs.fehler") << "kaputt";
    std::ofstream(ordner_ / "efs.aktiv") << "1";
    EXPECT_EQ(rufen("datenschutz_stand").json,
              R"({"aktiv":true,"angefordert":false,"fehler":"kaputt"})");

    // Without an encrypted drive the request is refused with the reason, one
    // full stop after it.
    const auto r = rufen("datenschutz_anfordern");
    // Whether the request succeeds depends on the drive the test runs on, so both outcomes are
    // accepted and each is checked in full.
    if (r.art == platform::Antwortart::fehler) {
        EXPECT_THAT(r.json,
                    StartsWith(R"("Der Schutz der lokalen Daten konnte nicht aktiviert werden: )"));
        EXPECT_THAT(r.json,
                    EndsWith(". Bitte die Laufwerksverschlüsselung durch die IT prüfen lassen.\""));
        // Catches a second full stop set after a reason that brings its own.
        EXPECT_THAT(r.json, Not(HasSubstr("..")));
    } else {
        EXPECT_EQ(r.json, "null");
        EXPECT_TRUE(fs::exists(ordner_ / "efs.anfordern"));
    }
}

TEST_F(Rahmenbefehle, RueckmeldungUmstaende) {
    const auto r = rufen("rueckmeldung_umstaende");
    ASSERT_EQ(r.art, platform::Antwortart::erfolg);
    // The version is compared exactly and has to follow the program's. The system's name differs
    // between machines, so the prefix stops at its opening quote.
    EXPECT_THAT(r.json, StartsWith(R"({"fassung":"0.4.15","system":")"));
    EXPECT_THAT(r.json, HasSubstr(R"("postfaecher":"keins verbunden")"));
    EXPECT_THAT(r.json, HasSubstr(R"("sender":"","recipient":")"));
    state_->leser->sperren()->vergiften();
    EXPECT_EQ(rufen("rueckmeldung_umstaende").json,
              R"("Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.")");
}

TEST_F(Rahmenbefehle, FensterUndDateien) {
    EXPECT_EQ(rufen("medien_sperren", R"({"url":"http://127.0.0.1:1/abc"})").json, "null");
    EXPECT_EQ(rufen("fenster_schliessen").json, "null");
    // The file is never created: the refusal below is about the calling window `kel-chat`, not
    // about a missing file. The path goes into the JSON unescaped, which works while it holds no
    // quote or backslash.
    const auto pfad = (ordner_ / "film.mp4").string();
    const auto r = rufen("dokument_lesen", R"({"pfad":")" + pfad + R"("})", "kel-chat");
    EXPECT_EQ(r.json, R"("Diese Fensteraktion ist hier nicht verfügbar.")");
    EXPECT_EQ(rufen("fenster_oeffnen", R"({"pfad":"index.html","titel":"","art":"Mail"})").json,
              R"("Unbekannte Fensterart „Mail“.")");
}

// `status` answers from a free core with the index figures and keeps them;
// while a pass holds the core it never waits, but takes the reader's counts
// and the kept index figures.
TEST_F(Rahmenbefehle, StatusWartetNieAufDenKern) {
    auto kern = app::kern_oeffnen(ordner_);
    ASSERT_TRUE(kern);
    state_->kern =
        std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*kern));

    const auto frei = rufen("status");
    ASSERT_EQ(frei.art, platform::Antwortart::erfolg) << frei.json;
    EXPECT_THAT(frei.json, HasSubstr(R"("storage":"Platte","vectorStart":"neu")"));

    // `gehalten` tells that the thread has the core, `loslassen` lets it go. Without the first,
    // `status` could run before the lock is taken and prove nothing.
    std::promise<void> gehalten;
    std::promise<void> loslassen;
    std::thread abgleich([&] {
        auto z = state_->kern->sperren();
        gehalten.set_value();
        loslassen.get_future().wait();
    });
    gehalten.get_future().wait();
    // The core is released only after this call, so a `status` that waited for it would never
    // return.
    const auto waehrend = rufen("status");
    loslassen.set_value();
    abgleich.join();
    // Checked only after the join: a failing ASSERT leaves the test at once, and destroying a
    // thread still joinable ends the whole program.
    ASSERT_EQ(waehrend.art, platform::Antwortart::erfolg) << waehrend.json;
    // Equal answers show that the index figures of the first call were kept, "neu" among them.
    EXPECT_EQ(waehrend.json, frei.json);

    // Without figures taken the reader's stand alone.
    state_->indexzahlen->bekannt = false;
    // With the flag cleared the kept figures no longer count, and a poisoned core can give no new
    // ones, hence "unbekannt".
    state_->kern->sperren()->vergiften();
    EXPECT_THAT(rufen("status").json, HasSubstr(R"("vectorStart":"unbekannt")"));
}

// `link_oeffnen` trims the link and opens it through the one link rule.
TEST_F(Rahmenbefehle, LinkOeffnen) {
    // Without the variable the script is looked up relative to the working directory.
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    const std::string skript = quelle ? std::string(quelle) + "/platform/testdata/aufzeichnen.sh"
                                      : std::string("../platform/testdata/aufzeichnen.sh");
    platform::test::Standardprogramm programm({skript});
    platform::test::Umgebung umgebung;
    const auto aufzeichnung = testordner_ / "aufzeichnung";
    umgebung.setzen("KELVO_AUFZEICHNUNG", aufzeichnung.string());

    // Two spaces in front and a tab and a space behind are trimmed; the capitals of the scheme
    // stay as typed.
    EXPECT_EQ(rufen("link_oeffnen", R"({"url":"  TEL:+4930123\t "})").json, "null");
    // The opened program runs on its own, so its record may appear after the command has answered.
    core::test::abwarten_bis([&] { return fs::exists(aufzeichnung); }, "die Aufzeichnung", 20ms);
    std::ifstream ein(aufzeichnung, std::ios::binary);
    std::string aufgezeichnet((std::istreambuf_iterator<char>(ein)), {});
    // The link has 12 characters and the zero byte after it makes 13. The length must be given,
    // since a plain literal would end at the zero.
    EXPECT_EQ(aufgezeichnet, std::string("TEL:+4930123\0", 13));

    const auto tel = rufen("link_oeffnen", R"({"url":"tel:"})");
    EXPECT_EQ(tel.art, platform::Antwortart::fehler);
    EXPECT_EQ(tel.json, R"("„tel:“ ist keine Adresse, die Fenra Kelvo öffnet.")");
    // U+202E is a format character and passes, while U+0085 is a control character and is refused.
    EXPECT_EQ(rufen("link_oeffnen", R"({"url":"https://a.example/\u202e"})").art,
              platform::Antwortart::erfolg);
    EXPECT_EQ(rufen("link_oeffnen", R"({"url":"https://a.example/\u0085x"})").art,
              platform::Antwortart::fehler);
}

// In browser mode the page opens the link itself: the same rule, nothing
// started on this machine.
TEST_F(Rahmenbefehle, LinkImBrowsermodusFuerDieSeite) {
    test::Fensterattrappe host;
    dispatcher_->fensterhost_setzen(&host);
    // No program exists at this path, and the answer must be the trimmed link instead of null.
    platform::test::Standardprogramm programm({(testordner_ / "darf-nicht-laufen").string()});
    EXPECT_EQ(rufen("link_oeffnen", R"({"url":" https://example.org/a?b=1 "})").json,
              R"("https://example.org/a?b=1")");
    const auto skript = rufen("link_oeffnen", R"({"url":"javascript:alert"})");
    EXPECT_EQ(skript.art, platform::Antwortart::fehler);
    EXPECT_EQ(skript.json, R"("„javascript:alert“ ist keine Adresse, die Fenra Kelvo öffnet.")");
    // The dispatcher holds a plain pointer to the local `host`, so it is taken back before `host`
    // ends. The checks above are EXPECT, which lets a failing test still get here.
    dispatcher_->fensterhost_setzen(nullptr);
}

// Plugin commands go through the allow-list: refused ones answer the
// framework's text, allowed ones have no body and count as unknown.
TEST_F(Rahmenbefehle, PluginBefehleNachErlaubnisliste) {
    const auto r = rufen("plugin:notification|notify");
    EXPECT_EQ(r.art, platform::Antwortart::fehler);
    EXPECT_EQ(r.json, R"("Command plugin:notification|notify not allowed by ACL")");
    EXPECT_EQ(rufen("plugin:updater|check", "{}", "computer-session").json,
              R"("Command plugin:updater|check not allowed by ACL")");
    // Called on the dispatcher directly, because an allowed command without a body yields an empty
    // result, with no kind or JSON to compare.
    platform::Aufruf erlaubt;
    erlaubt.befehl = "plugin:window|inner_size";
    erlaubt.argumente = "{}";
    erlaubt.fenster = platform::Fenster{"mail-4", 1};
    EXPECT_FALSE(dispatcher_->timed_invoke(erlaubt));
}

}  // namespace
}  // namespace kelvo::shell
