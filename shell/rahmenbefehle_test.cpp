#include "shell/rahmenbefehle.hpp"

#include <fstream>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"
#include "shell/kel_window.hpp"
#include "shell/leistung.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "store/konten.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using test::Ergebnis;

class Rahmenbefehle : public ::testing::Test {
  protected:
    Rahmenbefehle() : laufzeit_(2) {}

    void SetUp() override {
        auto leser = store::store_open_in_data_dir(ordner_);
        ASSERT_TRUE(leser);
        Gemeinsames g;
        state_ = std::make_shared<AppState>();
        state_->datenordner = ordner_;
        state_->leser = std::make_shared<Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        state_->stand = g.stand;
        state_->fortschritt = g.fortschritt;
        state_->hinweis = std::make_shared<Hinweisfach>();
        zustaende_->verwalten(state_);
        zustaende_->verwalten(std::make_shared<WindowState>());
        Befehlstabelle t;
        rahmenbefehle_eintragen(t);
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
    }
    Ergebnis rufen(std::string befehl, std::string argumente = "{}", std::string label = "main") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente),
                                  std::move(label));
    }

    core::Laufzeit laufzeit_;
    platform::test::Testordner testordner_;
    // Created by the store, as at start.
    const fs::path ordner_ = testordner_ / "TARVEX";
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::optional<Dispatcher> dispatcher_;
};

TEST_F(Rahmenbefehle, StandUndFortschritt) {
    EXPECT_EQ(rufen("sync_stand").json, "0");
    stand_erhoehen(*state_);
    EXPECT_EQ(rufen("sync_stand").json, "1");
    EXPECT_THAT(rufen("sync_fortschritt").json, StartsWith(R"({"laeuft":false,"ordner":"")"));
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
        auto db = store::store_open_in_data_dir(ordner_);
        ASSERT_TRUE(store::store_add_account(*db, "k", "k", "k", "graph"));
    }
    for (const auto& f : faelle) {
        const auto r = rufen(f.befehl, f.argumente);
        EXPECT_EQ(r.art, f.art) << f.name;
        if (!f.json.empty()) {
            EXPECT_EQ(r.json, f.json) << f.name;
        }
    }
}

TEST_F(Rahmenbefehle, Datenschutz) {
    EXPECT_EQ(rufen("datenschutz_stand").json,
              R"({"aktiv":false,"angefordert":false,"fehler":null})");
    std::ofstream(ordner_ / "efs.fehler") << "kaputt";
    std::ofstream(ordner_ / "efs.aktiv") << "1";
    EXPECT_EQ(rufen("datenschutz_stand").json,
              R"({"aktiv":true,"angefordert":false,"fehler":"kaputt"})");

    // Without an encrypted drive the request is refused with the reason, one
    // full stop after it.
    const auto r = rufen("datenschutz_anfordern");
    if (r.art == platform::Antwortart::fehler) {
        EXPECT_THAT(r.json,
                    StartsWith(R"("Der Schutz der lokalen Daten konnte nicht aktiviert werden: )"));
        EXPECT_THAT(r.json,
                    EndsWith(". Bitte die Laufwerksverschlüsselung durch die IT prüfen lassen.\""));
        EXPECT_THAT(r.json, Not(HasSubstr("..")));
    } else {
        EXPECT_EQ(r.json, "null");
        EXPECT_TRUE(fs::exists(ordner_ / "efs.anfordern"));
    }
}

TEST_F(Rahmenbefehle, RueckmeldungUmstaende) {
    const auto r = rufen("rueckmeldung_umstaende");
    ASSERT_EQ(r.art, platform::Antwortart::erfolg);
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
    const auto pfad = (ordner_ / "film.mp4").string();
    const auto r = rufen("dokument_lesen", R"({"pfad":")" + pfad + R"("})", "kel-chat");
    EXPECT_EQ(r.json, R"("Diese Fensteraktion ist hier nicht verfügbar.")");
    EXPECT_EQ(rufen("fenster_oeffnen", R"({"pfad":"index.html","titel":"","art":"Mail"})").json,
              R"("Unbekannte Fensterart „Mail“.")");
}

}  // namespace
}  // namespace kelvo::shell
