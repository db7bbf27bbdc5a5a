#include "shell/pim/pimbefehle.hpp"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/test_anbieter.hpp"
#include "app/test_kern.hpp"
#include "shell/kern.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/kontenablage.hpp"
#include "store/kontakte.hpp"
#include "store/nachrichten.hpp"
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

// --- contacts ---

std::vector<std::string> ids_aus(const Ergebnis& r) {
    EXPECT_EQ(r.art, erfolg) << r.json;
    std::vector<std::string> liste;
    if (r.art != erfolg) return liste;
    for (const auto& k : nlohmann::json::parse(r.json)) liste.push_back(k["id"]);
    return liste;
}

void kontakt_ablegen(store::Store& db, std::string id, std::string name, std::string ordner,
                     std::vector<std::string> adressen = {}) {
    core::Contact c;
    c.id = std::move(id);
    c.account = "a";
    c.display_name = std::move(name);
    c.collection = std::move(ordner);
    c.emails = std::move(adressen);
    ASSERT_TRUE(store::store_upsert_kontakt(db, c));
}

TEST_F(Pimbefehle, KontakteListenUndSuchen) {
    ASSERT_TRUE(store::store_upsert_kontaktordner(*db, core::PimOrdner{"std", "a", "Kontakte", true}));
    ASSERT_TRUE(store::store_upsert_kontaktordner(*db, core::PimOrdner{"fam", "a", "Familie", false}));
    kontakt_ablegen(*db, "k2", "Berta", "std", {"b@x.de"});
    kontakt_ablegen(*db, "k1", "Anna", "", {"a@x.de"});
    kontakt_ablegen(*db, "k3", "Carl", "fam", {"c@x.de"});
    using V = std::vector<std::string>;
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a"})")), (V{"k1", "k2", "k3"}));
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a","ordner":"std"})")), (V{"k1", "k2"}));
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a","ordner":"fam"})")), (V{"k3"}));
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a","ordner":""})")), (V{"k1"}));
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({})")), V{});
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":""})")), V{});
    EXPECT_EQ(rufen("kontakte", R"({"konto":"a"})"), rufen("kontakte", R"({"konto":"a","ordner":null})"));
    EXPECT_EQ(ids_aus(rufen("kontakte_suchen", R"({"suche":" ber ","konto":"a"})")), (V{"k2"}));
    EXPECT_EQ(ids_aus(rufen("kontakte_suchen", R"({"suche":"x.de","konto":"a"})")), V{});

    // Form of address and own addresses ride along on every contact.
    EXPECT_EQ(rufen("anrede_setzen", R"({"adresse":"<B@X.de>","anrede":"du","konto":"a"})"),
              gut("null"));
    EXPECT_EQ(rufen("bin_ich_setzen", R"({"adressen":["c@x.de"],"wert":true})"), gut("null"));
    const auto liste = nlohmann::json::parse(rufen("kontakte", R"({"konto":"a"})").json);
    EXPECT_EQ(liste[1]["anrede"], "du");
    EXPECT_EQ(liste[1]["anredeGesetzt"], true);
    EXPECT_EQ(liste[0]["anrede"], "");
    EXPECT_EQ(liste[2]["binIch"], true);

    const auto gefunden = rufen("kontakt_zu_adresse", R"({"adresse":"mailto:B@x.de","konto":"a"})");
    EXPECT_EQ(nlohmann::json::parse(gefunden.json)["id"], "k2");
    EXPECT_EQ(rufen("kontakt_zu_adresse", R"({"adresse":"niemand","konto":"a"})"), gut("null"));

    // Folders in the user's order, the unordered last.
    EXPECT_EQ(rufen("kontaktordner_rang", R"({"kennungen":["fam","gibts-nicht"],"konto":"a"})"),
              gut("null"));
    EXPECT_EQ(ids_aus(rufen("kontaktordner", R"({"konto":"a"})")), (V{"fam", "std"}));
    EXPECT_EQ(ids_aus(rufen("kontaktordner", "{}")), V{});
}

TEST_F(Pimbefehle, KontaktSpeichernEntfernenVerschieben) {
    EXPECT_EQ(rufen("kontakt_speichern",
                    R"({"name":"X","adressen":["a@x.de","b@x.de","c@x.de","d@x.de"],"telefone":[]})"),
              schlecht("Ein Kontakt fuehrt hoechstens 3 Mailadressen; dieser hat 4. Entferne eine, "
                       "dann laesst er sich speichern."));
    EXPECT_EQ(rufen("kontakt_speichern", R"({"name":" ","adressen":[" "],"telefone":[""]})"),
              schlecht("Ein Kontakt braucht mindestens einen Namen, eine Adresse, eine Nummer "
                       "oder eine Firma."));
    EXPECT_EQ(rufen("kontakt_speichern", R"({"name":"X","adressen":[]})").art, fehler);
    EXPECT_TRUE(anbieter_->gespeicherte_kontakte.empty());

    // A provider that answers a new id on every save: listed once, under
    // the trimmed account.
    anbieter_->neue_id_je_speichern = true;
    auto r = rufen("kontakt_speichern",
                   R"({"name":"Erna","adressen":["e@x.de"],"telefone":[],"konto":" a "})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string erste = nlohmann::json::parse(r.json);
    r = rufen("kontakt_speichern",
              fmt::format(R"({{"id":"{}","name":"Erna B","adressen":["e@x.de"],"telefone":[],
              "konto":" a "}})", erste));
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string zweite = nlohmann::json::parse(r.json);
    EXPECT_NE(erste, zweite);
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a"})")), std::vector<std::string>{zweite});

    // Moving: the same folder asks nobody; another one re-keys the row.
    ASSERT_TRUE(store::store_upsert_kontaktordner(*db, core::PimOrdner{"fam", "a", "Familie", false}));
    const auto zuvor = anbieter_->verschiebungen.size();
    EXPECT_EQ(rufen("kontakt_verschieben",
                    fmt::format(R"({{"id":"{}","nach":"fam","konto":"a"}})", zweite)).art,
              erfolg);
    EXPECT_EQ(anbieter_->verschiebungen.size(), zuvor + 1);
    const auto dort = ids_aus(rufen("kontakte", R"({"konto":"a","ordner":"fam"})"));
    ASSERT_EQ(dort.size(), 1u);
    EXPECT_EQ(zahl("SELECT count(*) FROM kontakte"), 1);
    EXPECT_EQ(rufen("kontakt_verschieben", R"({"id":"fehlt","nach":"fam"})"),
              schlecht("Der Kontakt fehlt liegt in diesem Postfach nicht vor — ohne seinen "
                       "bisherigen Ordner laesst er sich nicht verschieben."));

    // A contact the provider no longer knows still goes locally.
    anbieter_->fehler["delete_contact"] = core::BackendError::server(404, "ErrorItemNotFound");
    EXPECT_EQ(rufen("kontakt_entfernen", fmt::format(R"({{"id":"{}"}})", dort[0])), gut("null"));
    EXPECT_EQ(zahl("SELECT count(*) FROM kontakte"), 0);
    EXPECT_EQ(rufen("kontakt_entfernen", R"({"id":" "})"), schlecht("Kein Kontakt genannt."));
}

TEST_F(Pimbefehle, SignaturkontaktUebergehtDieVierteAdresse) {
    kontakt_ablegen(*db, "k1", "Anna", "", {"a@x.de", "b@x.de", "c@x.de"});
    auto m = store::test::nachricht("m1", 1);
    m.account = "a";
    m.from = core::Address{std::nullopt, "d@x.de"};
    ASSERT_TRUE(store::store_upsert_message(*db, m));
    const auto r = rufen("signaturkontakt_uebernehmen",
                         R"({"id":"m1","kontakt":{"email":"b@x.de","firma":"Firma"}})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const auto dto = nlohmann::json::parse(r.json);
    EXPECT_EQ(dto["angelegt"], false);
    EXPECT_EQ(dto["uebergangen"],
              nlohmann::json::array({"Mailadresse d@x.de — ein Kontakt fuehrt hoechstens 3."}));
    EXPECT_EQ(dto["kontakt"]["adressen"].size(), 3u);
    EXPECT_EQ(rufen("signaturkontakt_uebernehmen", R"({"kontakt":{}})"),
              schlecht("In dieser Signatur steht nichts, was sich in einen Kontakt uebernehmen "
                       "liesse."));
}

TEST_F(Pimbefehle, AnredenUndEigeneAdressen) {
    for (const auto* falsch : {"Sie", " du", "ihr"}) {
        EXPECT_EQ(rufen("anrede_setzen",
                        fmt::format(R"({{"adresse":"x@y.de","anrede":"{}","konto":"a"}})", falsch)),
                  schlecht(std::string("Unbekannte Anrede: ") + falsch));
    }
    EXPECT_EQ(rufen("anrede_setzen", R"({"adresse":"kein","anrede":"sie","konto":"a"})"),
              schlecht("„kein“ ist keine Mailadresse."));
    EXPECT_EQ(zahl("SELECT count(*) FROM anreden"), 0);
    EXPECT_EQ(rufen("anrede", R"({"adresse":"x@y.de","konto":"a"})"), gut("null"));
    EXPECT_EQ(rufen("anrede_setzen", R"({"adresse":" X@Y.de ","anrede":"sie","konto":"a"})"),
              gut("null"));
    EXPECT_EQ(rufen("anrede", R"({"adresse":"Name <x@y.DE>","konto":"a"})"),
              gut(R"({"adresse":"x@y.de","anrede":"sie","gesetzt":true})"));
    EXPECT_EQ(rufen("anreden", R"({"konto":"a"})"),
              gut(R"([{"adresse":"x@y.de","anrede":"sie","gesetzt":true}])"));
    EXPECT_EQ(rufen("anreden", "{}"), gut("[]"));
    EXPECT_EQ(rufen("anrede_vergessen", R"({"adresse":"x@y.de","konto":"a"})"), gut("true"));
    EXPECT_EQ(rufen("anrede_vergessen", R"({"adresse":"x@y.de","konto":"a"})"), gut("false"));

    EXPECT_EQ(rufen("bin_ich_setzen", R"({"adressen":["ich@x.de","ohne"],"wert":true})"),
              schlecht("„ohne“ ist keine Mailadresse."));
    EXPECT_EQ(rufen("eigene_adressen"), gut("[]"));
    EXPECT_EQ(zahl("SELECT count(*) FROM eigene_adressen"), 0);
    EXPECT_EQ(rufen("bin_ich_setzen", R"({"adressen":[" Ich@X.de "],"wert":true})"), gut("null"));
    EXPECT_EQ(rufen("bin_ich_setzen", R"({"adressen":[],"wert":false})"), gut("null"));
    const auto eigene = nlohmann::json::parse(rufen("eigene_adressen").json);
    EXPECT_EQ(eigene, nlohmann::json::array({"ich@x.de"}));
}

TEST_F(Pimbefehle, VergifteterKern) {
    state_->kern->sperren()->vergiften();
    EXPECT_EQ(rufen("termin_holen", R"({"id":"e1"})"), schlecht(std::string(kKernUnklar)));
}

}  // namespace
}  // namespace kelvo::shell
