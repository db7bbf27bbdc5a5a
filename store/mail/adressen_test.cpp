/*
 * Runs the address and category functions against test stores with accounts "a" and "b" and reads
 * the tables back with plain SQL. Most tests join the columns into one text with "|" and compare
 * it, so key, spelling, name and count are checked together; NULL is turned into a visible word
 * where it can occur, because joining with NULL would make the whole text NULL. The back-fill
 * tests first write rows by SQL, to reach states that the store functions would not leave behind.
 */
#include "store/mail/adressen.hpp"

#include <gtest/gtest.h>

#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::speicher_mit_konten;
using test::sql;
using test::text;
using test::zahl;

// A table of inputs and expected keys, none standing for a refused text. The failing cases each
// break one rule: white space inside, no "@" or two, nothing on one side of it, or an angle
// bracket left over.
TEST(Adressen, Normalisieren) {
    struct Fall {
        const char* text;
        std::optional<std::string> erwartet;
    };
    const Fall faelle[] = {
        {"max@firma.de", "max@firma.de"},
        {"  Max.Muster@Firma.DE\t", "max.muster@firma.de"},
        {"Max Muster <Max@Firma.de>", "max@firma.de"},
        {"\"Muster, Max\" <max@firma.de> ", "max@firma.de"},
        {"a <b> <c@d.de>", "c@d.de"},
        {"SMTP:max@firma.de", "max@firma.de"},
        {"mailto: max@firma.de", "max@firma.de"},
        {"MailTo:smtp:max@firma.de", "smtp:max@firma.de"},
        {"Ülrich@Firma.de", "Ülrich@firma.de"},  // only A to Z are lower-cased
        {"\u00a0max@firma.de\u2003", "max@firma.de"},
        {"max muster@firma.de", std::nullopt},
        {"max@fir\u00a0ma.de", std::nullopt},
        {"max.firma.de", std::nullopt},
        {"max@firma@de", std::nullopt},
        {"@firma.de", std::nullopt},
        {"max@", std::nullopt},
        {"Name <>", std::nullopt},
        {"", std::nullopt},
        {"a<b@c.de", std::nullopt},  // the address tables refuse angle brackets
        {"a>b@c.de", std::nullopt},
    };
    auto s = speicher_mit_konten();
    for (const auto& f : faelle) {
        auto n = adresse_normalisieren(f.text);
        EXPECT_EQ(n, f.erwartet) << f.text;
        // Ties the function to the schema: a key that the table's check refused would make the
        // insert fail here. Inputs that give the same key do not, since a duplicate is ignored.
        if (n) {
            // Every result passes the address check of the tables.
            EXPECT_TRUE(store_add_eigene_adresse(s, *n, 1)) << f.text;
        }
    }
}

// Here the first pair counts, so "<a> <b>" gives "a", whereas adresse_normalisieren takes the
// last. In "a > b <c>" the first ">" precedes the "<", so the text stays whole.
TEST(Adressen, AdresseAusSpitzklammern) {
    struct Fall {
        const char* text;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"Max Muster <mx>", "mx"}, {"  mx@firma.de ", "mx@firma.de"},
        {"Name <>", ""},           {"a > b <c>", "a > b <c>"},
        {"Name <mx", "Name <mx"},  {"<a> <b>", "a"},
        {"< mx >", "mx"},          {" ", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(adresse_aus_spitzklammern(f.text), f.erwartet) << f.text;
}

// Four spellings of one address in account "a" make one row: the first gives the spelling, none
// and blank give no name, " Max M " gives it trimmed, and "Anders" comes too late. Account "b"
// gets its own row.
TEST(Adressen, BekannteAdressenZaehlen) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_record_adresse_bekannt(s, "a", " Max@Firma.de ", std::nullopt));
    ASSERT_TRUE(store_record_adresse_bekannt(s, "a", "Max <max@firma.de>", std::string("  ")));
    ASSERT_TRUE(store_record_adresse_bekannt(s, "a", "max@firma.de", std::string(" Max M ")));
    ASSERT_TRUE(store_record_adresse_bekannt(s, "a", "max@firma.de", std::string("Anders")));
    ASSERT_TRUE(store_record_adresse_bekannt(s, "b", "max@firma.de", std::nullopt));
    // Has no "@", so it succeeds without leaving a row; the count of two rows below shows it.
    ASSERT_TRUE(store_record_adresse_bekannt(s, "a", "keine adresse", std::string("X")));
    EXPECT_EQ(text(s,
                   "SELECT account || '|' || schluessel || '|' || adresse || '|' || "
                   "coalesce(name, 'NULL') || '|' || anzahl FROM adressen_bekannt ORDER BY "
                   "account"),
              "a|max@firma.de|Max@Firma.de|Max M|4");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM adressen_bekannt"), 2);
}

// Many sightings in one go leave the rows one at a time would: the first
// sighting's address, the first name not blank (after one a row held
// already), every count, per account.
TEST(Adressen, SichtungenAufEinmalWieEinzeln) {
    // Mixes the cases that merging could get wrong: both accounts interleaved, a blank name before
    // a real one, a text that is no address, and an address whose row exists before the batch.
    const std::vector<Adresssichtung> sichtungen = {
        {"a", " Max@Firma.de ", std::nullopt}, {"a", "Max <max@firma.de>", "  "},
        {"b", "max@firma.de", std::nullopt},   {"a", "bea@firma.de", "Bea"},
        {"a", "max@firma.de", " Max M "},      {"a", "keine adresse", "X"},
        {"a", "MAX@firma.de", "Anders"},       {"a", "alt@firma.de", "Neu"},
        {"b", "<Max@Firma.de>", "Max aus b"},
    };
    auto einzeln = speicher_mit_konten();
    auto zusammen = speicher_mit_konten();
    // Gives both stores a row with the name "Alt", so that the later sighting "Neu" must raise its
    // count to 2 and leave its name.
    for (auto* s : {&einzeln, &zusammen})
        ASSERT_TRUE(store_record_adresse_bekannt(*s, "a", "alt@firma.de", std::string("Alt")));
    for (const auto& z : sichtungen) {
        const std::optional<std::string> name =
            z.name ? std::optional<std::string>(*z.name) : std::nullopt;
        ASSERT_TRUE(store_record_adresse_bekannt(einzeln, z.account, z.adresse, name));
    }
    ASSERT_TRUE(store_record_adressen_bekannt(zusammen, sichtungen));
    // The inner query sorts the rows before they are joined, so both stores yield comparable
    // texts.
    const char* alle =
        "SELECT group_concat(account || '|' || schluessel || '|' || adresse || '|' || "
        "coalesce(name, 'NULL') || '|' || anzahl, ';') FROM (SELECT * FROM adressen_bekannt "
        "ORDER BY account, schluessel)";
    EXPECT_EQ(text(zusammen, alle), text(einzeln, alle));
    EXPECT_EQ(text(zusammen, alle),
              "a|alt@firma.de|alt@firma.de|Alt|2;a|bea@firma.de|bea@firma.de|Bea|1;"
              "a|max@firma.de|Max@Firma.de|Max M|4;b|max@firma.de|max@firma.de|Max aus b|2");
}

// The key folds "Ä" too, unlike the key of received addresses, so all three spellings meet in one
// row.
TEST(Adressen, GesendetAnZaehltJeAdresseOhneGrossschreibung) {
    auto s = speicher_mit_konten();
    using A = core::Address;
    // The blank recipient is skipped. The third one repeats the first, so this call alone brings
    // the count to 2 and supplies the name that the first lacked; the next call makes it 3 and
    // moves the time to 20.
    ASSERT_TRUE(
        store_record_gesendet_an(s,
                                 {A{std::nullopt, " Ärger@Firma.de"}, A{std::string(""), "  "},
                                  A{std::string(" Ä "), "ärger@firma.de"}},
                                 10));
    ASSERT_TRUE(store_record_gesendet_an(s, {A{std::string("Anders"), "ÄRGER@FIRMA.DE"}}, 20));
    EXPECT_EQ(text(s,
                   "SELECT schluessel || '|' || adresse || '|' || name || '|' || anzahl || "
                   "'|' || zuletzt_ms FROM gesendet_an"),
              "ärger@firma.de|Ärger@Firma.de|Ä|3|20");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM gesendet_an"), 1);
}

// Adding the same address at 5 and again at 9 leaves 5, and the blank one leaves no row.
TEST(Adressen, EigeneAdressen) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_add_eigene_adresse(s, "  Ich@Firma.DE ", 5));
    ASSERT_TRUE(store_add_eigene_adresse(s, "ich@firma.de", 9));
    ASSERT_TRUE(store_add_eigene_adresse(s, " ", 9));
    ASSERT_TRUE(store_add_eigene_adresse(s, "Zweite@x.de", 9));
    EXPECT_EQ(*store_list_eigene_adressen(s),
              (std::vector<std::string>{"ich@firma.de", "zweite@x.de"}));
    EXPECT_EQ(zahl(s, "SELECT wann_ms FROM eigene_adressen WHERE adresse = 'ich@firma.de'"), 5);
    // The space inside is not caught by the function but by the table's check, so the error is of
    // kind Db.
    auto falsch = store_add_eigene_adresse(s, "ich bin@firma.de", 1);
    ASSERT_FALSE(falsch);
    EXPECT_EQ(falsch.error().kind, StoreError::Kind::Db);
    EXPECT_EQ(*store_delete_eigene_adresse(s, "ICH@firma.de"), true);
    EXPECT_EQ(*store_delete_eigene_adresse(s, "ich@firma.de"), false);
}

// The message keeps its list with blanks and all, while the known names are trimmed and the blank
// ones dropped.
TEST(Adressen, KategorienEinerNachricht) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_upsert_message(s, nachricht("m", 1)));
    ASSERT_TRUE(store_set_message_kategorien(s, "a", "m", {" Rot ", "", "Blau", " "}));
    EXPECT_EQ(text(s, "SELECT kategorien FROM messages"), "[\" Rot \",\"\",\"Blau\",\" \"]");
    EXPECT_EQ(*store_list_kategorien_bekannt(s), (std::vector<std::string>{"Blau", "Rot"}));
    EXPECT_GT(zahl(s, "SELECT zuletzt FROM kategorien_bekannt WHERE name = 'Rot'"), 0);
    // A missing message is no error; the names are still known.
    ASSERT_TRUE(store_set_message_kategorien(s, "a", "fehlt", {"Gelb"}));
    EXPECT_EQ(store_list_kategorien_bekannt(s)->size(), 3u);

    // The time of a name only moves forward.
    ASSERT_TRUE(store_record_kategorien_bekannt(s, {"Alt"}, 100));
    ASSERT_TRUE(store_record_kategorien_bekannt(s, {"Alt"}, 50));
    EXPECT_EQ(zahl(s, "SELECT zuletzt FROM kategorien_bekannt WHERE name = 'Alt'"), 100);
}

// Message 3 holds a text that is no JSON and message 4 only a blank name; neither may stop the run
// or add a row.
TEST(Adressen, NachtragDerKategorien) {
    auto s = speicher_mit_konten();
    for (auto [id, zeit, kat] :
         {std::tuple{"1", 10, "[\"Rot\",\" Blau\"]"}, std::tuple{"2", 30, "[\"Rot\"]"},
          std::tuple{"3", 20, "kaputt"}, std::tuple{"4", 40, "[\" \"]"}}) {
        ASSERT_TRUE(store_upsert_message(s, nachricht(id, zeit)));
        // Written by SQL because store_set_message_kategorien would record the names with the
        // current time and could not store the broken list.
        sql(s,
            std::string("UPDATE messages SET kategorien = '") + kat + "' WHERE id = '" + id + "'");
    }
    // Starts from one known name whose time 99 is later than the 30 that the messages give for
    // "Rot". It must stay 99, while "Blau", trimmed, is new with 10.
    sql(s, "DELETE FROM kategorien_bekannt; INSERT INTO kategorien_bekannt VALUES ('Rot', 99)");
    EXPECT_EQ(*store_backfill_kategorien_bekannt(s), true);
    EXPECT_EQ(text(s,
                   "SELECT group_concat(name || '=' || zuletzt, ',') FROM (SELECT * FROM "
                   "kategorien_bekannt ORDER BY name)"),
              "Blau=10,Rot=99");
    EXPECT_EQ(*store_get_meta(s, "kategorien_nachgetragen"), "1");
    EXPECT_EQ(*store_backfill_kategorien_bekannt(s), false);
}

TEST(Adressen, NachtragDerAdressenErsetztDieZaehler) {
    auto s = speicher_mit_konten();
    auto m1 = nachricht("1", 1);
    m1.from = {std::nullopt, "Max@Firma.de"};
    m1.to = {{std::string("Erika"), "erika@x.de"}, {std::nullopt, "keine adresse"}};
    auto m2 = nachricht("2", 2);
    m2.from = {std::string("Max M"), "max@firma.de"};
    m2.cc = {{std::string("Erika E"), "Erika@X.de"}};
    auto m3 = nachricht("3", 3, "inbox", "b");
    m3.from = {std::nullopt, "max@firma.de"};
    for (const auto& m : {m1, m2, m3}) ASSERT_TRUE(store_upsert_message(s, m));
    // A list that does not read is skipped; a stored name stays.
    auto m4 = nachricht("4", 4);
    m4.from = {std::nullopt, "max@firma.de"};
    ASSERT_TRUE(store_upsert_message(s, m4));
    // The 77 must give way to the counted 2, while the name "Gesetzt" outlives both names found in
    // the messages.
    sql(s,
        "UPDATE messages SET an_liste = 'kaputt' WHERE id = '4';"
        "UPDATE adressen_bekannt SET anzahl = 77, name = 'Gesetzt' WHERE schluessel = "
        "'erika@x.de'");

    EXPECT_EQ(*store_backfill_adressen_bekannt(s), true);
    EXPECT_EQ(text(s,
                   "SELECT group_concat(account || ':' || schluessel || '=' || anzahl || '/' "
                   "|| coalesce(name, '-'), ',') FROM (SELECT * FROM adressen_bekannt ORDER BY "
                   "account, schluessel)"),
              "a:erika@x.de=2/Gesetzt,a:max@firma.de=3/Max M,b:max@firma.de=1/-");
    EXPECT_EQ(*store_backfill_adressen_bekannt(s), false);
}

TEST(Adressen, NamenNachAdresse) {
    auto s = speicher_mit_konten();
    sql(s,
        "INSERT INTO kontakte (id, account, display_name) VALUES ('k1', 'a', 'Kontakt Name'),"
        "('k2', 'b', ' ');"
        "INSERT INTO kontakt_adressen VALUES ('a', 'k1', 'kontakt@x.de', 'kontakt@x.de', 0),"
        "('b', 'k2', 'leer@x.de', 'leer@x.de', 0);"
        "INSERT INTO adressen_bekannt VALUES ('a', 'kontakt@x.de', 'Kontakt@X.de', 'Empfangen', "
        "10),"
        "('a', 'neun@x.de', 'neun@x.de', NULL, 9), ('b', 'gleich@x.de', 'Gleich@x.de', 'G', 2),"
        "('a', 'leer@x.de', 'leer@x.de', 'Aus Post', 1);"
        "INSERT INTO gesendet_an VALUES ('zwei@x.de', 'zwei@x.de', 'Zwei', 2, 1),"
        "('abc@x.de', 'abc@x.de', NULL, 1, 1), ('  ', '  ', 'Leer', 5, 1)");
    auto namen = store_namen_nach_adresse(s, 100);
    ASSERT_TRUE(namen);
    const std::vector<BekannterName> erwartet{
        {"kontakt@x.de", "Kontakt Name"},  // 13: the contact's row came first, its name wins
        {"zwei@x.de", "Zwei"},             // 10
        {"neun@x.de", std::nullopt},       // 9
        {"abc@x.de", std::nullopt},        // 5
        {"leer@x.de", "Aus Post"},         // 4: a blank contact name is no name
        {"Gleich@x.de", "G"},              // 2
    };
    EXPECT_EQ(*namen, erwartet);
    // The limit cuts after the ranking, so it shortens the list to the two best.
    EXPECT_EQ(store_namen_nach_adresse(s, 2)->size(), 2u);
}

}  // namespace
}  // namespace kelvo::store
