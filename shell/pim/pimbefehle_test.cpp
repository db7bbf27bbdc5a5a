#include "shell/pim/pimbefehle.hpp"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/test_anbieter.hpp"
#include "app/test_kern.hpp"
#include "shell/kern.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/kontenablage.hpp"
#include "store/termine.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

using ::testing::HasSubstr;
using test::Ergebnis;

constexpr auto erfolg = platform::Antwortart::erfolg;
constexpr auto fehler = platform::Antwortart::fehler;

Ergebnis gut(std::string json) { return {erfolg, std::move(json)}; }
Ergebnis schlecht(std::string text) { return {fehler, core::json::quote(text)}; }

// The real dispatcher over a tarvex.db with accounts "a" and "b": the core
// on one connection with the test provider as "a", the reader on another.
class Pimbefehle : public test::Kontenablage {
  protected:
    Pimbefehle() : laufzeit_(2) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ablage_oeffnen({"a", "b"}));
        auto kernspeicher = store::store_oeffnen(ordner / "tarvex.db");
        auto leser = store::store_oeffnen(ordner / "tarvex.db");
        ASSERT_TRUE(kernspeicher && leser);
        Kern kern{app::Kern{"a",
                            app::Kontozugang{std::move(*kernspeicher), anbieter_},
                            {},
                            app::test::index_im_speicher(),
                            nullptr,
                            true},
                  anhangsregister_neu(), std::nullopt, nullptr};
        Gemeinsames g;
        state_ = std::make_shared<AppState>();
        state_->kern = std::make_shared<Gesperrt<Kern>>(std::in_place, std::move(kern));
        state_->leser = std::make_shared<Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        state_->stand = g.stand;
        zustaende_->verwalten(state_);
        Befehlstabelle t;
        pimbefehle_eintragen(t);
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
    }
    Ergebnis rufen(std::string befehl, std::string argumente = "{}") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }
    void termin_ablegen(const std::string& id, std::int64_t von, std::int64_t bis) {
        core::CalendarEvent t;
        t.id = id;
        t.account = "a";
        t.title = "T " + id;
        t.starts_at = von;
        t.ends_at = bis;
        ASSERT_TRUE(store::store_upsert_termin(*db, t));
    }
    std::int64_t zahl(const std::string& sql) { return store::test::zahl(*db, sql); }

    std::shared_ptr<app::test::TestAnbieter> anbieter_ =
        std::make_shared<app::test::TestAnbieter>();
    core::Laufzeit laufzeit_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::optional<Dispatcher> dispatcher_;
};

constexpr std::int64_t zehn = 36'000'000;  // 10:00 on the first day
constexpr std::int64_t elf = 39'600'000;

std::string fenster(std::int64_t von, std::int64_t bis, const char* konto = R"("a")") {
    return fmt::format(R"({{"vonMs":{},"bisMs":{},"konto":{}}})", von, bis, konto);
}

TEST_F(Pimbefehle, TermineEinesFensters) {
    termin_ablegen("t1", zehn, elf);
    termin_ablegen("t0", zehn, elf);
    termin_ablegen("null", 5, 5);
    auto ids = [&](std::string argumente) {
        const auto r = rufen("termine", std::move(argumente));
        EXPECT_EQ(r.art, erfolg) << r.json;
        std::vector<std::string> liste;
        for (const auto& t : nlohmann::json::parse(r.json)) liste.push_back(t["id"]);
        return liste;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(ids(fenster(0, zehn + 1)), (V{"null", "t0", "t1"}));
    EXPECT_EQ(ids(fenster(elf, elf + 10)), V{});
    EXPECT_EQ(ids(fenster(5, 6)), V{"null"});
    EXPECT_EQ(ids(fenster(6, 7)), V{});
    EXPECT_EQ(ids(fenster(elf, zehn)), V{});
    // Without a stored main account there is none to show; "" is used as given.
    EXPECT_EQ(ids(fenster(0, elf, "null")), V{});
    EXPECT_EQ(ids(fenster(0, elf, R"("")")), V{});
    ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "a"));
    EXPECT_EQ(ids(fmt::format(R"({{"vonMs":0,"bisMs":{}}})", elf)).size(), 3u);
    EXPECT_EQ(rufen("termine", R"({"vonMs":0.5,"bisMs":1})").art, fehler);
}

TEST_F(Pimbefehle, TerminSpeichernHolenEntfernen) {
    anbieter_->faehigkeiten.kalender = true;
    const auto serie = "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=5";
    auto r = rufen("termin_speichern",
                   fmt::format(R"({{"titel":" Planung ","beginnMs":{},"endeMs":{},
                   "ganztaegig":false,"teilnehmer":[" x@y.de ",""],"serie":"{}","konto":" a "}})",
                               zehn, elf, serie));
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string id = nlohmann::json::parse(r.json);
    ASSERT_EQ(anbieter_->gespeicherte_termine.size(), 1u);
    EXPECT_EQ(anbieter_->gespeicherte_termine[0].recurrence, serie);
    EXPECT_EQ(anbieter_->gespeicherte_termine[0].title, "Planung");
    EXPECT_EQ(zahl("SELECT count(*) FROM termine WHERE account = 'a' AND id = '" + id + "'"), 1);

    // The checks come before the provider, the title first.
    EXPECT_EQ(rufen("termin_speichern",
                    R"({"titel":" ","beginnMs":2,"endeMs":1,"ganztaegig":false})"),
              schlecht("Ein Termin braucht einen Titel."));
    EXPECT_EQ(rufen("termin_speichern", R"({"titel":"x","beginnMs":2,"endeMs":1,"ganztaegig":false})"),
              schlecht("Der Termin endet vor seinem Beginn."));
    EXPECT_EQ(anbieter_->gespeicherte_termine.size(), 1u);

    // Fetching asks the provider only.
    core::CalendarEvent dort;
    dort.id = "e1";
    dort.account = "a";
    dort.title = "Dort";
    dort.extensions["ews.serientermin"] = "m1";
    anbieter_->einzeltermine["e1"] = dort;
    r = rufen("termin_holen", R"({"id":"e1"})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const auto holen = nlohmann::json::parse(r.json);
    EXPECT_EQ(holen["titel"], "Dort");
    EXPECT_EQ(holen["serie"], true);
    EXPECT_EQ(holen["serienMaster"], "m1");
    EXPECT_EQ(rufen("termin_holen", R"({"id":"fehlt"})"), gut("null"));

    // A provider that no longer knows the event: the local row goes too.
    anbieter_->fehler["delete_event"] = core::BackendError::server(404, "ErrorItemNotFound");
    EXPECT_EQ(rufen("termin_entfernen", fmt::format(R"({{"id":"{}"}})", id)), gut("null"));
    EXPECT_EQ(zahl("SELECT count(*) FROM termine"), 0);
    EXPECT_EQ(rufen("termin_entfernen", R"({"id":"  "})"), schlecht("Kein Termin genannt."));
}

TEST_F(Pimbefehle, TerminSpeichernUnterNeuerKennungErsetztDieAlte) {
    anbieter_->neue_id_je_speichern = true;
    termin_ablegen("alt", zehn, elf);
    const auto r = rufen("termin_speichern",
                         fmt::format(R"({{"id":"alt","titel":"Neu","beginnMs":{},"endeMs":{},
                         "ganztaegig":true,"nachricht":null}})",
                                     zehn, elf));
    ASSERT_EQ(r.art, erfolg) << r.json;
    EXPECT_EQ(zahl("SELECT count(*) FROM termine"), 1);
    EXPECT_EQ(store::test::text(*db, "SELECT id FROM termine"),
              std::string(nlohmann::json::parse(r.json)));
}

TEST_F(Pimbefehle, EinladungBeantworten) {
    anbieter_->faehigkeiten.einladungen_beantworten = true;
    auto m = store::test::nachricht("m1", 1);
    m.account = "a";
    ASSERT_TRUE(store::store_upsert_message(*db, m));
    store::test::sql(*db, "UPDATE messages SET einladung_art = 'anfrage', einladung_zusage = 'offen'");

    for (const auto* wort : {"Zusagen", " zusagen", "ja"}) {
        EXPECT_EQ(rufen("einladung_beantworten",
                        fmt::format(R"({{"id":"m1","antwort":"{}","senden":true}})", wort)),
                  schlecht(fmt::format("Unbekannte Antwort auf eine Einladung: „{}“.", wort)));
    }
    EXPECT_TRUE(anbieter_->einladungsantworten.empty());
    EXPECT_EQ(state_->stand->load(), 0u);

    EXPECT_EQ(rufen("einladung_beantworten",
                    R"({"id":"m1","antwort":"vorbehalt","kommentar":"vielleicht","senden":false,"konto":" "})"),
              gut("null"));
    ASSERT_EQ(anbieter_->einladungsantworten.size(), 1u);
    EXPECT_EQ(anbieter_->einladungsantworten[0].antwort, core::Einladungsantwort::vorlaeufig);
    EXPECT_FALSE(anbieter_->einladungsantworten[0].senden);
    EXPECT_EQ(store::test::text(*db, "SELECT einladung_zusage FROM messages"), "vorbehalt");
    EXPECT_EQ(state_->stand->load(), 1u);

    anbieter_->faehigkeiten.einladungen_beantworten = false;
    const auto r = rufen("einladung_beantworten", R"({"id":"m1","antwort":"absagen","senden":true})");
    EXPECT_THAT(r.json, HasSubstr("kann Besprechungsanfragen nicht beantworten"));
    EXPECT_EQ(state_->stand->load(), 1u);
}

TEST_F(Pimbefehle, Kalenderfarben) {
    EXPECT_EQ(rufen("kalender_farben"), gut("{}"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":" K@x.de ","farbe":"#A1B2C3"})"),
              gut("null"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"k@x.de","farbe":" #00ff00 "})"),
              gut("null"));
    for (const auto* falsch : {"#abc", "a1b2c3", "#a1b2c3d", "#ggg000"}) {
        EXPECT_EQ(rufen("kalender_farbe_setzen",
                        fmt::format(R"({{"adresse":"k@x.de","farbe":" {} "}})", falsch)),
                  schlecht(fmt::format("„{}“ ist keine Farbe der Form #rrggbb.", falsch)));
    }
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"  ","farbe":"#000000"})"),
              schlecht("Kein Kalender genannt."));
    EXPECT_EQ(rufen("kalender_farben"), gut(R"({"K@x.de":"#a1b2c3","k@x.de":"#00ff00"})"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"k@x.de"})"), gut("null"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"z@x.de","farbe":""})"), gut("null"));
    EXPECT_EQ(rufen("kalender_farben"), gut(R"({"K@x.de":"#a1b2c3"})"));

    // An unreadable value reads as none and is replaced by the next change.
    ASSERT_TRUE(store::store_set_meta(*db, "kalender_farben", R"({"a":1})"));
    EXPECT_EQ(rufen("kalender_farben"), gut("{}"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"b","farbe":"#111111"})"), gut("null"));
    EXPECT_EQ(rufen("kalender_farben"), gut(R"({"b":"#111111"})"));
}

TEST_F(Pimbefehle, VergifteterKern) {
    state_->kern->sperren()->vergiften();
    EXPECT_EQ(rufen("termin_holen", R"({"id":"e1"})"), schlecht(std::string(kKernUnklar)));
}

}  // namespace
}  // namespace kelvo::shell
