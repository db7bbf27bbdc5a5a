/*
 * Checks the work-plan tools in three layers: the arguments alone, the arguments against stored
 * data, and the writes themselves. The first test needs no database and runs without a fixture,
 * while the others share one that holds the co-worker database, the runtime and the mail store.
 * Rejections are compared with the German error texts, so a changed wording breaks these tests as
 * much as a changed rule does. Where a call can be both pre-checked and saved, the pre-check comes
 * first, because a successful save moves the stored version on.
 */
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/antwortbedingungen/wiedervorlage.hpp"
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Passed in as the current time, so no case depends on the real clock.
constexpr std::int64_t kT = 1'709'537'400'000;

TEST(Arbeitsplanargumente, SchemaUndRegelnDerVierWerkzeuge) {
    const std::string schema_fehler = "Werkzeugargumente passen nicht zum Schema.";
    // Blank titles fail at two different stages: "" already breaks the schema, while three spaces
    // pass it and are caught by the rule behind it. The due time has its border between
    // 8,210,266,876,799,999, which passes, and the next millisecond, which does not.
    const struct {
        const char* name;
        json argumente;
        std::string fehler;  // empty: passes; a prefix of the text otherwise
    } faelle[] = {
        {"buero.briefing", json::object(), ""},
        {"buero.briefing", {{"tag", "heute"}}, schema_fehler},
        {"briefing.einstellen", {{"aktiv", true}}, ""},
        {"briefing.einstellen", {{"gespraech", 7}}, schema_fehler},
        {"briefing.einstellen",
         {{"uhrzeit", "8:30"}},
         "Bitte eine Uhrzeit im Format HH:MM angeben."},
        {"briefing.einstellen",
         {{"zeitzone", "europe/berlin"}},
         "Unbekannte IANA-Zeitzone, zum Beispiel Europe/Berlin."},
        {"wiedervorlagen.liste", {{"nachId", -1}}, schema_fehler},
        {"wiedervorlagen.speichern",
         {{"id", 3}, {"titel", "A"}},
         "Vor einer Änderung bitte die aktuelle Version mit wiedervorlagen.liste lesen."},
        {"wiedervorlagen.speichern",
         {{"titel", "A"}},
         "Eine neue Wiedervorlage braucht Titel und Fälligkeit. Fehlende Angaben bitte im Chat "
         "klären."},
        {"wiedervorlagen.speichern",
         {{"titel", "   "}, {"faelligMs", 1}},
         "Der Titel darf nicht leer sein."},
        {"wiedervorlagen.speichern", {{"titel", ""}, {"faelligMs", 1}}, schema_fehler},
        {"wiedervorlagen.speichern", {{"titel", "A"}, {"faelligMs", 8'210'266'876'799'999}}, ""},
        {"wiedervorlagen.speichern",
         {{"titel", "A"}, {"faelligMs", 8'210'266'876'800'000}},
         "Die Fälligkeit liegt außerhalb des gültigen Datumsbereichs."},
        {"wiedervorlagen.speichern",
         {{"titel", "A"}, {"faelligMs", 1}, {"condition", {{"kind", "reply"}}}},
         schema_fehler},
        {"rueckfragen.liste", json::object(), "Unbekanntes Arbeitsplan-Werkzeug."},
    };
    for (const auto& f : faelle) {
        auto r = arbeitsplan_argumente_pruefen(f.name, f.argumente);
        SCOPED_TRACE(std::string(f.name) + " " + f.argumente.dump());
        if (f.fehler.empty()) {
            EXPECT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            // A prefix is enough here, so a message may go on with details after the expected
            // text.
            EXPECT_TRUE(r.error().text.starts_with(f.fehler)) << r.error().text;
        }
    }
    const auto d = arbeitsplan_werkzeugdefinitionen();
    // Must stop the test on a wrong count, since the next check reads index 3.
    ASSERT_EQ(d.size(), 4u);
    // Depends on the order of the definitions: the one with a condition has to stay last. The
    // definitions are const here, so operator[] adds no missing key and each key on this path must
    // exist.
    EXPECT_EQ(d[3].schema["properties"]["condition"]["properties"]["kind"]["enum"],
              json::array({"no_reply"}));
}

// The base classes are constructed before the member, so auftrag() already finds its databases
// open. The job it returns is the one every save in these tests runs under.
struct Arbeitsplanwerkzeuge : ::testing::Test, test::Arbeitsplanlage {
    std::int64_t chat = auftrag();
};

TEST_F(Arbeitsplanwerkzeuge, VorpruefungUndQuelle) {
    mail_ablegen("m1", 1'000, "bea@x.de");
    mailsql("INSERT INTO termine(id,account,titel,beginn_ms,ende_ms) VALUES('e1','b','T',1,2)");
    // The mail m1 belongs to account a and the appointment e1 to account b. The first two cases
    // swap the accounts, which shows that an existing id is not enough: account and id must match
    // together. A null error text means that the call passes.
    const struct {
        json argumente;
        const char* fehler;
    } faelle[] = {
        {{{"titel", "A"},
          {"faelligMs", kT},
          {"quelle", {{"art", "mail"}, {"konto", "b"}, {"kennung", "m1"}}}},
         "Die Quelle ist in diesem Postfach nicht vorhanden. Bitte den Bezug erneut lesen oder die "
         "Wiedervorlage ohne Quellenbezug anlegen."},
        {{{"titel", "A"},
          {"faelligMs", kT},
          {"quelle", {{"art", "termin"}, {"konto", "a"}, {"kennung", "e1"}}}},
         "Die Quelle ist in diesem Postfach nicht vorhanden. Bitte den Bezug erneut lesen oder die "
         "Wiedervorlage ohne Quellenbezug anlegen."},
        {{{"titel", "A"}, {"faelligMs", kT}, {"status", "erledigt"}},
         "Neue Wiedervorlagen werden offen und ohne vorgegebene Version angelegt."},
        {{{"titel", "A"},
          {"faelligMs", kT},
          {"quelle", {{"art", "termin"}, {"konto", "b"}, {"kennung", "e1"}}},
          {"condition", {{"kind", "no_reply"}}}},
         "Die Bedingung „keine Antwort“ benötigt eine konkrete Quellmail."},
        {{{"titel", "A"},
          {"faelligMs", kT},
          {"quelle", {{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}}},
          {"condition", {{"kind", "no_reply"}}}},
         nullptr},
        {{{"titel", "A"}, {"faelligMs", kT}, {"quelle", nullptr}}, nullptr},
    };
    for (const auto& f : faelle) {
        auto r = arbeitsplan_werkzeug_pruefen(db, b, "wiedervorlagen.speichern", f.argumente, kT);
        SCOPED_TRACE(f.argumente.dump());
        if (!f.fehler) {
            EXPECT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, f.fehler);
        }
    }
    EXPECT_EQ(arbeitsplan_quelle_pruefen(b, {{"art", "notiz"}}).error().text,
              "Unbekannte Quellenart.");
    // The stored version decides before the save.
    auto neu = wiedervorlage_speichern(db, b, {{"titel", "A"}, {"faelligMs", kT}}, chat, kT);
    ASSERT_TRUE(neu) << neu.error();
    const auto id = (*neu)["eintrag"]["id"];
    // The entry was just created with version 1, so a change that claims to have read version 2 is
    // turned away before anything is written.
    EXPECT_EQ(arbeitsplan_werkzeug_pruefen(db, b, "wiedervorlagen.speichern",
                                           {{"id", id}, {"version", 2}}, kT)
                  .error()
                  .text,
              kWiedervorlageGeaendert);
    // The single row comes from the save above. The pre-checks, including those that passed,
    // stored nothing.
    EXPECT_EQ(zahl("SELECT count(*) FROM wiedervorlagen"), 1);
    // A source of exactly 4,000 bytes is stored, one of 4,001 is not.
    for (std::size_t laenge : {3'961u, 3'962u}) {
        const json quelle = {
            {"art", "mail"}, {"konto", "a"}, {"kennung", std::string(laenge, 'k')}};
        // The JSON around the id takes 39 bytes, so 3,961 characters give exactly 4,000 bytes and
        // 3,962 give 4,001. If the compact form changes, this line fails before the limit is
        // tested with wrong sizes.
        ASSERT_EQ(json_kompakt(quelle).size(), laenge + 39);
        auto r = wiedervorlage_speichern(
            db, b, {{"titel", "Q"}, {"faelligMs", kT}, {"quelle", quelle}}, chat, kT);
        // No mail with such an id was stored, yet the shorter one is saved: without a condition
        // the save does not look the source up. That lookup belongs to the pre-check.
        EXPECT_EQ(static_cast<bool>(r), laenge == 3'961u);
        if (!r) {
            EXPECT_EQ(r.error().text, "Die Quellenkennung ist zu lang.");
        }
    }
}

// A key given as null is given: a null source leaves the stored condition without its mail, a
// null condition removes it; a missing key keeps what is stored.
TEST_F(Arbeitsplanwerkzeuge, NullIstEineAngabe) {
    mail_ablegen("m1", 1'000, "bea@x.de");
    const json mailquelle = {{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}};
    auto bedingt = wiedervorlage_speichern(db, b,
                                           {{"titel", "B"},
                                            {"faelligMs", kT},
                                            {"quelle", mailquelle},
                                            {"condition", {{"kind", "no_reply"}}}},
                                           chat, kT);
    ASSERT_TRUE(bedingt) << bedingt.error();
    const auto id = (*bedingt)["eintrag"]["id"];
    ASSERT_TRUE((*bedingt)["eintrag"].contains("condition"));
    const std::string mailbezug =
        "Bei geändertem Mailbezug bitte die Antwortbedingung ausdrücklich neu angeben oder "
        "entfernen.";
    // A change names the version it read.
    const struct {
        json argumente;
        std::string fehler;  // empty: passes
    } faelle[] = {
        {{{"id", id}}, ""},
        {{{"id", id}, {"quelle", nullptr}}, mailbezug},
        {{{"id", id}, {"quelle", nullptr}, {"condition", nullptr}}, ""},
        {{{"id", id}, {"condition", nullptr}}, ""},
        {{{"titel", "C"}, {"faelligMs", kT}, {"condition", nullptr}}, ""},
    };
    json version = 1;
    for (const auto& f : faelle) {
        json a = f.argumente;
        // Only a change carries a version. The last case creates a new entry, and those are
        // refused if they name one.
        if (a.contains("id")) a["version"] = version;
        SCOPED_TRACE(a.dump());
        auto r = arbeitsplan_werkzeug_pruefen(db, b, "wiedervorlagen.speichern", a, kT);
        // Pre-check and save must agree on every case, down to the text, or a step could pass
        // validation and then fail when it runs.
        EXPECT_EQ(r ? std::string() : r.error().text, f.fehler);
        auto gespeichert = wiedervorlage_speichern(db, b, a, chat, kT);
        EXPECT_EQ(gespeichert ? std::string() : gespeichert.error().text, f.fehler);
        // A refused save leaves the version as it was, so the third case reuses the number of the
        // second. The new entry of the last case must not overwrite it, as its version belongs to
        // another id.
        if (gespeichert && a.contains("id")) version = (*gespeichert)["eintrag"]["version"];
    }
    auto e = wiedervorlage_laden(db, id.get<std::int64_t>());
    ASSERT_TRUE(e) << e.error();
    // This also holds if the key is absent, because operator[] on a non-const object inserts null.
    // The condition is tested by its key instead.
    EXPECT_TRUE((*e)["quelle"].is_null());
    EXPECT_FALSE(e->contains("condition"));
}

TEST_F(Arbeitsplanwerkzeuge, DasBriefingGehoertDemGespraechDasEsEinschaltet) {
    std::int64_t g = 1;
    while (g < 7) g = gespraech();
    // The selected conversation is state of the database object and not an argument; the call
    // below takes the binding from it.
    db.gespraech = 7;
    auto r = briefing_einstellen(db, {{"aktiv", true}});
    ASSERT_TRUE(r) << r.error();
    // Only aktiv was given, so the other values show what a plan holds before anyone has set them.
    EXPECT_EQ((*r)["briefing"], (json{{"aktiv", true},
                                      {"gespraech", 7},
                                      {"uhrzeit", "08:30"},
                                      {"werktags", true},
                                      {"zeitzone", "Europe/Berlin"}}));
    EXPECT_EQ((*r)["hintergrundAktiv"], false);
    EXPECT_EQ((*r)["hinweis"],
              "Lokal bei laufendem Kelvo. Außerhalb der Laufzeit wird nur das aktuelle "
              "Tagesbriefing nachgeholt; keine alten Tagesberichte.");
    // Switching off from another conversation keeps the binding to 7 while the new time is still
    // merged in.
    db.gespraech = 1;
    auto aus = briefing_einstellen(db, {{"aktiv", false}, {"uhrzeit", "07:15"}});
    ASSERT_TRUE(aus);
    EXPECT_EQ((*aus)["briefing"]["gespraech"], 7);
    auto e = mitarbeiter_einstellungen_laden(db);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->briefing.uhrzeit, "07:15");
    EXPECT_FALSE(e->briefing.aktiv);
    // The raw stored text is compared, so a refused call may not change even one field or the
    // formatting. An empty object is accepted and leaves the same text.
    const auto vorher = text("SELECT wert FROM meta WHERE id='einstellungen'");
    EXPECT_FALSE(briefing_einstellen(db, {{"gespraech", 3}}));
    EXPECT_FALSE(briefing_einstellen(db, {{"uhrzeit", "24:00"}}));
    EXPECT_EQ(text("SELECT wert FROM meta WHERE id='einstellungen'"), vorher);
    EXPECT_TRUE(briefing_einstellen(db, json::object()));
    EXPECT_EQ(text("SELECT wert FROM meta WHERE id='einstellungen'"), vorher);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
