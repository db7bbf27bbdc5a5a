// The PIM commands over the real Exchange adapter against the fake Exchange:
// the same commands as over any other provider, nothing of their own.
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/abgleich/zubehoer.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "shell/pim/pimbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/pim_umgebung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/test_kontenablage.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

using test::Ergebnis;

constexpr auto erfolg = platform::Antwortart::erfolg;
constexpr auto fehler = platform::Antwortart::fehler;

class PimUeberEws : public store::test::Kontenablage {
  protected:
    PimUeberEws() : laufzeit_(2) {}

    void SetUp() override {
        fake_.items("items_kalender.xml");
        fake_.items("items_kontakte.xml");
        fake_.items("items_aufgaben.xml");
        fake_.items("items_post.xml");
        ASSERT_NO_FATAL_FAILURE(ablage_oeffnen({"a"}));
        std::shared_ptr<core::Backend> anbieter =
            ews::ews_adapter_neu(ews::ews_transport_bauen(fake_.endpunkt(), "max", "geheim"), "a");
        ASSERT_NO_FATAL_FAILURE(test::pim_befehle_aufbauen(
            ordner / "tarvex.db", anbieter, laufzeit_, state_, zustaende_, dispatcher_));
    }
    Ergebnis rufen(std::string befehl, std::string argumente = "{}") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }
    nlohmann::json json(const Ergebnis& r) {
        EXPECT_EQ(r.art, erfolg) << r.json;
        return nlohmann::json::parse(r.json);
    }
    std::string fehlertext(const Ergebnis& r) {
        EXPECT_EQ(r.art, fehler) << r.json;
        return nlohmann::json::parse(r.json).get<std::string>();
    }
    std::int64_t zahl(const std::string& sql) { return store::test::zahl(*db, sql); }
    std::string letzter_body(const std::string& operation) {
        std::string body;
        for (const auto& e : fake_.protokoll())
            if (e.operation == operation) body = e.body;
        return body;
    }

    ews::test::EwsFake fake_;
    core::Laufzeit laufzeit_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::optional<Dispatcher> dispatcher_;
};

TEST_F(PimUeberEws, SerieSpeichernUndHolen) {
    const auto von = *core::iso_zeit_zu_ms("2025-03-03T17:00:00Z");
    auto r = rufen("termin_speichern",
                   fmt::format(R"({{"titel":"Sport","beginnMs":{},"endeMs":{},"ganztaegig":false,
                   "serie":"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10","konto":"a"}})",
                               von, von + 3'600'000));
    const std::string id = json(r);
    const auto anlage = letzter_body("CreateItem");
    EXPECT_NE(anlage.find("<t:WeeklyRecurrence><t:Interval>2</t:Interval>"), std::string::npos)
        << anlage;
    EXPECT_NE(anlage.find("<t:NumberedRecurrence><t:StartDate>2025-03-03</t:StartDate>"
                          "<t:NumberOfOccurrences>10</t:NumberOfOccurrences>"),
              std::string::npos);
    const auto gelesen = json(rufen("termin_holen", fmt::format(R"({{"id":"{}"}})", id)));
    EXPECT_EQ(gelesen.at("wiederholung"), "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10")
        << gelesen.dump();
    EXPECT_EQ(zahl("SELECT count(*) FROM termine WHERE id = '" + id + "'"), 1);
    const auto serie = json(rufen("termin_holen", R"({"id":"serie-2"})"));
    EXPECT_EQ(serie.at("wiederholung"), "FREQ=DAILY;UNTIL=20250331T235959Z");
}

TEST_F(PimUeberEws, EinladungZusagen) {
    auto m = store::test::nachricht("einladung-1", 1);
    m.account = "a";
    ASSERT_TRUE(store::store_upsert_message(*db, m));
    store::test::sql(*db,
                     "UPDATE messages SET einladung_art = 'anfrage', einladung_zusage = 'offen'");
    fake_.leeren();
    EXPECT_EQ(rufen("einladung_beantworten",
                    R"({"id":"einladung-1","antwort":"zusagen","senden":true,"konto":"a"})")
                  .art,
              erfolg);
    const auto log = fake_.protokoll();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].operation, "CreateItem");
    EXPECT_NE(log[0].body.find("<t:AcceptItem><t:ReferenceItemId Id=\"einladung-1\"/>"
                               "</t:AcceptItem>"),
              std::string::npos)
        << log[0].body;
}

TEST_F(PimUeberEws, AbgleichUndJedeArtSchreiben) {
    // The account-wide pass lists every kind from the fake.
    auto pass = app::im_kern(*state_, [](app::Kern& k) {
        return app::zubehoer_abgleichen(k, "a", *core::iso_zeit_zu_ms("2024-05-15T00:00:00Z"));
    });
    ASSERT_TRUE(pass) << pass.error().text();
    EXPECT_EQ(zahl("SELECT count(*) FROM kontakte WHERE account = 'a'"), 3);
    EXPECT_EQ(zahl("SELECT count(*) FROM aufgaben WHERE account = 'a'"), 2);
    EXPECT_EQ(zahl("SELECT count(*) FROM notizen WHERE account = 'a'"), 2);
    EXPECT_GE(zahl("SELECT count(*) FROM termine WHERE account = 'a'"), 3);

    // Contacts: saved, moved (the new id from the MoveItem answer), deleted.
    const std::string kontakt = json(
        rufen("kontakt_speichern",
              R"({"name":"Carla","adressen":["carla@example.test"],"telefone":[],"konto":"a"})"));
    const auto zug =
        json(rufen("kontakt_verschieben",
                   fmt::format(R"({{"id":"{}","nach":"kunden","konto":"a"}})", kontakt)));
    EXPECT_EQ(zahl("SELECT count(*) FROM kontakte WHERE id = '" + kontakt + "'"), 0);
    EXPECT_EQ(zahl("SELECT count(*) FROM kontakte WHERE id = '" + kontakt + "-in-kunden'"), 1)
        << zug.dump();
    EXPECT_EQ(fake_.item_xml(kontakt), std::nullopt);
    EXPECT_EQ(
        rufen("kontakt_entfernen", fmt::format(R"({{"id":"{}-in-kunden","konto":"a"}})", kontakt))
            .art,
        erfolg);
    EXPECT_EQ(fake_.item_xml(kontakt + "-in-kunden"), std::nullopt);

    // Task folders and tasks.
    fake_.leeren();
    EXPECT_EQ(fehlertext(rufen("aufgabenordner_anlegen", R"({"name":"   ","konto":"a"})")),
              "Postfach: Ein Ordner braucht einen Namen.");
    EXPECT_TRUE(fake_.protokoll().empty());
    const auto ordner =
        json(rufen("aufgabenordner_anlegen", R"({"name":"  Projekte  ","konto":"a"})"));
    EXPECT_NE(letzter_body("CreateFolder").find("<t:DisplayName>Projekte</t:DisplayName>"),
              std::string::npos);
    EXPECT_EQ(ordner.at("name"), "Projekte") << ordner.dump();
    fake_.leeren();
    EXPECT_EQ(
        fehlertext(rufen("aufgabe_merken", R"({"titel":"   ","erledigt":false,"konto":"a"})")),
        "Eine Aufgabe ohne Titel wäre in der Liste nicht wiederzufinden.");
    EXPECT_TRUE(fake_.protokoll().empty());
    const std::string aufgabe =
        json(rufen("aufgabe_merken", R"({"titel":"Angebot","erledigt":false,"konto":"a"})"));
    EXPECT_TRUE(fake_.item_xml(aufgabe));
    EXPECT_EQ(rufen("aufgabe_loeschen", fmt::format(R"({{"id":"{}","konto":"a"}})", aufgabe)).art,
              erfolg);
    EXPECT_EQ(fake_.item_xml(aufgabe), std::nullopt);

    // Notes.
    const std::string notiz = json(
        rufen("notiz_merken", R"({"titel":"Idee","text":"mehr davon","html":"","konto":"a"})"));
    EXPECT_TRUE(fake_.item_xml(notiz));
    EXPECT_EQ(rufen("notiz_loeschen", fmt::format(R"({{"id":"{}","konto":"a"}})", notiz)).art,
              erfolg);
    EXPECT_EQ(fake_.item_xml(notiz), std::nullopt);
}

}  // namespace
}  // namespace kelvo::shell
