/*
 * Exercises the reminder settings of an account: their text form, their storage per account, and
 * the in-memory changes made to them. A Speicher holds the lead time in minutes and a map of
 * receipts, whose keys are themselves small JSON arrays built from account, event and start. The
 * tests that need a database share a fixture that counts writes to the settings table, so a save
 * that should change nothing can be told from one that rewrote the row. The others work on a plain
 * Speicher or on text, with times passed in as numbers and no clock read.
 */
#include "app/pim/erinnerungsspeicher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/konten.hpp"
#include "store/test_kontenablage.hpp"

namespace kelvo::app {
namespace {

using ::testing::StartsWith;

// Opens a fresh pair of accounts, a@x and b@x, for each test. The counting table and its triggers
// are TEMP objects, so they belong to this connection and stay out of the stored schema.
class Erinnerungsspeicher : public store::test::Kontenablage {
  protected:
    void SetUp() override {
        // A fatal assertion inside a helper returns from that helper alone. The wrapper passes the
        // failure on, so that SetUp stops instead of adding triggers to a database that did not
        // open.
        ASSERT_NO_FATAL_FAILURE(ablage_oeffnen({"a@x", "b@x"}));
        // Counts the writes of the settings table on this connection.
        ASSERT_TRUE(db->db().stapel(
            "CREATE TEMP TABLE schreibvorgaenge (n INTEGER);"
            "CREATE TEMP TRIGGER neu AFTER INSERT ON main.account_settings BEGIN "
            "INSERT INTO schreibvorgaenge VALUES (1); END;"
            "CREATE TEMP TRIGGER anders AFTER UPDATE ON main.account_settings BEGIN "
            "INSERT INTO schreibvorgaenge VALUES (1); END;"));
    }
    // Rows written so far, counting inserts and updates alike. A failed read or an absent row
    // gives -1, which no COUNT can return, so a comparison with an expected count fails.
    std::int64_t schreibvorgaenge() {
        auto a = db->db().vorbereiten("SELECT COUNT(*) FROM schreibvorgaenge");
        EXPECT_TRUE(a);
        auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
        return n && *n ? **n : -1;
    }
    // Stores text past erinnerungen_speichern, which lets a test plant records the serialiser
    // would not produce, such as broken JSON or extra members.
    void roh_setzen(std::string_view konto, std::string_view text) {
        ASSERT_TRUE(store::store_set_account_setting(*db, konto, kErinnerungenSchluessel, text));
    }
};

TEST(ErinnerungSchluessel, KompaktesJsonMitEscapes) {
    // The key is compact JSON without blanks, and the time is a bare number, not a string.
    EXPECT_EQ(erinnerung_schluessel("a@x", "t1", 1'700'000'000'000),
              R"(["a@x","t1",1700000000000])");
    EXPECT_EQ(erinnerung_schluessel("q\"b\\", "z\b\t\n\f\r\x01\x1f é", -5),
              "[\"q\\\"b\\\\\",\"z\\b\\t\\n\\f\\r\\u0001\\u001f é\",-5]");
}

TEST(ErinnerungenText, GenauDieGespeicherteForm) {
    Speicher s;
    s.minuten = 15;
    // The values stand in the order erledigt, bisMs, gemeldet, zuletztMs. "k" is inserted before
    // "a", yet the expected text lists "a" first: the output follows the key order, not the order
    // of insertion. As the keys are JSON, their quotes are escaped once more inside the outer
    // object.
    s.quittungen[erinnerung_schluessel("k", "t", 7)] = {true, 8, false, 9};
    s.quittungen[erinnerung_schluessel("a", "t", 7)] = {};
    EXPECT_EQ(erinnerungen_als_text(s),
              R"({"minuten":15,"quittungen":{"[\"a\",\"t\",7]":{"erledigt":false,"bisMs":0,)"
              R"("gemeldet":false,"zuletztMs":0},"[\"k\",\"t\",7]":{"erledigt":true,"bisMs":8,)"
              R"("gemeldet":false,"zuletztMs":9}}})");
    // Reading the written text back must give an equal Speicher, including the receipt with
    // default values.
    EXPECT_EQ(erinnerungen_aus_text(erinnerungen_als_text(s)), s);
}

TEST(ErinnerungenText, Lesen) {
    struct Fall {
        const char* name;
        std::string text;
        bool lesbar;
    };
    // Unknown members and trailing white space are accepted, while an absent member, a fraction or
    // other trailing text makes the whole record unreadable. 2147483648 is 2^31, one more than a
    // signed 32-bit number can hold, so it is refused rather than wrapped.
    const std::vector<Fall> faelle{
        {"vollstaendig",
         R"({"minuten":5,"quittungen":{"k":{"erledigt":true,"bisMs":1,"gemeldet":false,"zuletztMs":2}}})",
         true},
        {"Leerraum danach", "{\"minuten\":5,\"quittungen\":{}}  \n", true},
        {"fremdes Feld", R"({"minuten":5,"x":[1],"quittungen":{}})", true},
        {"Quittung ohne gemeldet",
         R"({"minuten":5,"quittungen":{"k":{"erledigt":true,"bisMs":1,"zuletztMs":2}}})", false},
        {"ohne minuten", R"({"quittungen":{}})", false},
        {"Text nach der Klammer", R"({"minuten":5,"quittungen":{}}x)", false},
        {"minuten zu gross", R"({"minuten":2147483648,"quittungen":{}})", false},
        {"Bruchzahl", R"({"minuten":1.5,"quittungen":{}})", false},
    };
    for (const auto& f : faelle) {
        const auto s = erinnerungen_aus_text(f.text);
        EXPECT_EQ(s.has_value(), f.lesbar) << f.name;
        if (!s) {
            EXPECT_THAT(s.error(), StartsWith("Kalendererinnerungen nicht lesbar: ")) << f.name;
        }
    }
}

TEST_F(Erinnerungsspeicher, VorgabenOhneZeile) {
    // With no row stored, the last argument picks the default: 15 minutes for true, and -1, which
    // means switched off, for false.
    const auto haupt = erinnerungen_laden(*db, "a@x", true);
    const auto anderes = erinnerungen_laden(*db, "b@x", false);
    ASSERT_TRUE(haupt && anderes);
    EXPECT_EQ(haupt->minuten, 15);
    EXPECT_EQ(anderes->minuten, -1);
    EXPECT_TRUE(haupt->quittungen.empty() && anderes->quittungen.empty());
}

TEST_F(Erinnerungsspeicher, SpeichernNurBeiAenderung) {
    auto s = erinnerungen_vorgabe(true);
    // The first save writes a row even though the value equals the default. The second finds the
    // same content stored and leaves the count at 1.
    ASSERT_TRUE(erinnerungen_speichern(*db, "a@x", s));
    EXPECT_EQ(schreibvorgaenge(), 1);
    ASSERT_TRUE(erinnerungen_speichern(*db, "a@x", s));
    EXPECT_EQ(schreibvorgaenge(), 1);
    s.minuten = 30;
    ASSERT_TRUE(erinnerungen_speichern(*db, "a@x", s));
    EXPECT_EQ(schreibvorgaenge(), 2);
    // Loaded with false, whose default would be -1: a stored value wins over either default.
    EXPECT_EQ(erinnerungen_laden(*db, "a@x", false)->minuten, 30);

    // Extra members are read over and dropped by the next save.
    roh_setzen("b@x", R"({"minuten":5,"alt":true,"quittungen":{}})");
    auto b = erinnerungen_laden(*db, "b@x", false);
    ASSERT_TRUE(b);
    ASSERT_TRUE(erinnerungen_speichern(*db, "b@x", *b));
    EXPECT_EQ(store::store_get_account_setting(*db, "b@x", kErinnerungenSchluessel).value(),
              R"({"minuten":5,"quittungen":{}})");
}

TEST_F(Erinnerungsspeicher, UnlesbarerDatensatz) {
    roh_setzen("a@x", "{kaputt");
    // A broken record is reported as an error of its own kind and not replaced by the default of
    // 15, so a caller can tell it from an account without settings.
    const auto s = erinnerungen_laden(*db, "a@x", true);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().art, ErinnerungsFehler::Art::Unlesbar);
    EXPECT_THAT(s.error().text, StartsWith("Kalendererinnerungen nicht lesbar: "));
}

TEST(Vorlauf, Grenzen) {
    // Both ends of the range and their neighbours: -1 is the off value just below the range 0 to
    // 1440, so -2 and 1441 are the nearest refused numbers.
    const std::vector<std::pair<std::int32_t, bool>> faelle{
        {-2, false}, {-1, true}, {0, true}, {1440, true}, {1441, false}};
    for (const auto& [minuten, gut] : faelle) {
        Speicher s;
        // 7 is none of the tried values, so finding it afterwards shows that a refused call left
        // the setting alone.
        s.minuten = 7;
        const auto r = erinnerung_vorlauf_setzen(s, minuten);
        EXPECT_EQ(r.has_value(), gut) << minuten;
        EXPECT_EQ(s.minuten, gut ? minuten : 7) << minuten;
        if (!r) {
            EXPECT_EQ(r.error(),
                      "Der Vorlauf muss zwischen 0 und 1440 Minuten liegen (-1 schaltet aus).");
        }
    }
}

TEST(Schlummern, SchliessenUndWiederOeffnen) {
    Speicher s;
    const auto k = erinnerung_schluessel("a", "t", 1);
    // Starts open and already reported, so the cases can show that gemeldet is cleared by a
    // successful call and kept by a refused one.
    s.quittungen[k] = {false, 0, true, 500};

    struct Fall {
        const char* name;
        std::optional<std::uint32_t> minuten;
        std::optional<std::string> fehler;
        Quittung danach;
    };
    // The cases build on each other, since all of them change the same receipt; their order
    // matters. Closing stores the current time 1'000 in bisMs. Snoozing the closed receipt for 5
    // minutes reopens it until 1'000 + 5 * 60'000 = 301'000. zuletztMs stays 500 throughout.
    const std::vector<Fall> faelle{
        {"null Minuten",
         0u,
         "Schlummerzeit muss zwischen 1 und 1440 Minuten liegen.",
         {false, 0, true, 500}},
        {"1441 Minuten",
         1441u,
         "Schlummerzeit muss zwischen 1 und 1440 Minuten liegen.",
         {false, 0, true, 500}},
        {"schliessen", std::nullopt, std::nullopt, {true, 1'000, false, 500}},
        {"nochmals schliessen", std::nullopt, std::nullopt, {true, 1'000, false, 500}},
        {"geschlossene schlummern", 5u, std::nullopt, {false, 301'000, false, 500}},
    };
    for (const auto& f : faelle) {
        // No minutes closes the reminder, a number snoozes it; the last argument is the current
        // time in milliseconds.
        const auto r = erinnerung_schlummern(s, k, f.minuten, 1'000);
        EXPECT_EQ(r.has_value(), !f.fehler) << f.name;
        if (f.fehler) {
            EXPECT_EQ(r.error(), *f.fehler) << f.name;
        }
        EXPECT_EQ(s.quittungen[k], f.danach) << f.name;
    }
    // An unknown key is refused instead of creating a receipt.
    EXPECT_EQ(erinnerung_schlummern(s, "[\"a\",\"x\",1]", std::nullopt, 1).error(),
              "Diese Erinnerung ist nicht mehr verfügbar.");
    erinnerung_gemeldet_markieren(s, k);
    EXPECT_TRUE(s.quittungen[k].gemeldet);
    // Marking an unknown key is silently ignored. The size of 1 also proves that the refused call
    // above added nothing.
    erinnerung_gemeldet_markieren(s, "fehlt");
    EXPECT_EQ(s.quittungen.size(), 1u);
}

TEST_F(Erinnerungsspeicher, KontoAufloesen) {
    struct Fall {
        const char* name;
        std::optional<std::string> konto;
        std::optional<std::string> ersatz;
        std::string erwartet;
        bool gut;
    };
    // A given account is used or refused by itself: "c@x" fails although the fallback "a@x" is
    // connected. The fallback counts when no account is given, and names are compared with case,
    // so "A@x" is not "a@x".
    const std::vector<Fall> faelle{
        {"gegeben", "b@x", "a@x", "b@x", true},
        {"Ersatz", std::nullopt, "a@x", "a@x", true},
        {"keins", std::nullopt, std::nullopt, "Kein Postfach verbunden.", false},
        {"unbekannt trotz Hauptkonto", "c@x", "a@x", "Postfach nicht verbunden.", false},
        {"Gross-/Kleinschreibung zaehlt", "A@x", std::nullopt, "Postfach nicht verbunden.", false},
    };
    for (const auto& f : faelle) {
        const auto r = konto_aufloesen(*db, f.konto, f.ersatz);
        EXPECT_EQ(r.has_value(), f.gut) << f.name;
        // erwartet holds the account on success and the error text on failure, so one comparison
        // covers both.
        EXPECT_EQ(r ? *r : r.error(), f.erwartet) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::app
