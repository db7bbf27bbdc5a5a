/*
 * Checks the title rules as a table of messages and expected titles, then the storing of titles
 * against a test database. The second test creates conversations, sends messages into them and
 * reads titles and topics back by SQL. Its steps build on each other: a conversation that has
 * received a title is used again to show that later messages no longer change it.
 */
#include "mitarbeiter/chat/titel.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

// Covers the pure part without a database, including the two helper functions on their own.
TEST(Gespraechstitel, AusDerErstenZeile) {
    // 89 characters long. The words up to "Weber" fill exactly 56, so the expected title uses the
    // limit to the full.
    const std::string achtzig =
        "Bitte fasse die Rechnungen von Müller, Schmidt und Weber aus dem letzten Quartal zusammen";
    // One word over the limit: with more words behind it, it is cut to 56 characters; alone it has
    // no space and gives no title.
    const std::string siebzig(70, 'x');
    // Each row aims at one rule. "Ja, bitte" is long enough and has a space, so only the check for
    // approval answers can reject it. "Hallo Kel fasse bitte zusammen" keeps its greeting because
    // no punctuation follows it.
    const struct {
        std::string nachricht;
        std::optional<std::string> titel;
    } faelle[] = {
        {"Hallo Kel, kannst du mir die offenen Rechnungen zeigen?",
         "Kannst du mir die offenen Rechnungen zeigen?"},
        {"# **Bericht** über _Q3_", "Bericht über Q3"},
        {"Kel: Termine für morgen prüfen.", "Termine für morgen prüfen"},
        {"Hallo Kel fasse bitte zusammen", "Hallo Kel fasse bitte zusammen"},
        {"Hallo Kel!", std::nullopt},
        {"guten morgen kel.", std::nullopt},
        {"Danke", std::nullopt},
        {"Okay!", std::nullopt},
        {"Ja, bitte", std::nullopt},
        {"/hilfe zeige alles", std::nullopt},
        {"Freigabe 3 ja", std::nullopt},
        {"Freigabe 7: Nein, bitte nicht.", std::nullopt},
        {"  \r\n\n  straße bauen?  \r\nzweite Zeile", "Straße bauen?"},
        {achtzig, "Bitte fasse die Rechnungen von Müller, Schmidt und Weber…"},
        {siebzig + " und mehr", std::string(56, 'X').replace(1, 55, 55, 'x') + "…"},
        {siebzig, std::nullopt},
        {"Ein – Gedankenstrich; " + std::string(40, 'a') + " danach weiter",
         "Ein – Gedankenstrich…"},
        {"   \n\t\n", std::nullopt},
    };
    // The message is printed on failure, since the loop gives every row the same source line.
    for (const auto& f : faelle)
        EXPECT_EQ(titel_aus_nachricht(f.nachricht), f.titel) << f.nachricht;
    EXPECT_EQ(erstes_zeichen_gross("ßx"), "SSx");
    EXPECT_EQ(erstes_zeichen_gross(""), "");
    EXPECT_EQ(markdown_zeichen_entfernen("#a*b_c`d"), "abcd");
}

// Title and topic are checked separately, because each is replaced only while it is a placeholder
// itself.
TEST(Gespraechstitel, NurPlatzhalterUndDasThemaFolgt) {
    test::Ablage a;
    auto neu = [&](std::string_view titel) {
        auto id = gespraech_anlegen(a.db, titel, 1);
        EXPECT_TRUE(id);
        return *id;
    };
    // Selects the conversation first, as the title function works on `db.gespraech` and takes no
    // id.
    auto senden = [&](std::int64_t gespraech, std::string_view text) {
        a.db.gespraech = gespraech;
        ASSERT_TRUE(gespraech_titel_ableiten(a.db, text));
    };
    auto titel = [&](std::int64_t g) {
        return a.text("SELECT titel FROM gespraeche WHERE id=" + std::to_string(g));
    };
    // Reads the topic through the link table, so it needs a row there for the conversation.
    auto thema = [&](std::int64_t g) {
        return a.text(
            "SELECT t.titel FROM gedaechtnis_themen t JOIN gespraech_themen g ON g.thema=t.id "
            "WHERE g.gespraech=" +
            std::to_string(g));
    };
    const auto frage = "Hallo Kel, kannst du mir die offenen Rechnungen zeigen?";

    // This message would give a title, so only the exception for conversation 1 keeps "Allgemein".
    senden(1, frage);
    EXPECT_EQ(titel(1), "Allgemein");

    const auto g = neu(kNeuesGespraech);
    // A bare greeting gives no title and leaves the placeholder for the next message.
    senden(g, "Hallo Kel!");
    EXPECT_EQ(titel(g), "Neues Gespräch");
    senden(g, frage);
    EXPECT_EQ(titel(g), "Kannst du mir die offenen Rechnungen zeigen?");
    EXPECT_EQ(thema(g), "Kannst du mir die offenen Rechnungen zeigen?");
    // Would give a title too, but the conversation no longer carries a placeholder.
    senden(g, "Etwas ganz anderes bitte");
    EXPECT_EQ(titel(g), "Kannst du mir die offenen Rechnungen zeigen?");

    // A placeholder with blanks around still counts; the topic's only exactly.
    const auto h = neu(kNeuesThema);
    a.sql("UPDATE gespraeche SET titel='  Neues Thema ' WHERE id=" + std::to_string(h));
    a.sql(
        "UPDATE gedaechtnis_themen SET titel='Neues Thema ' WHERE id=(SELECT thema FROM "
        "gespraech_themen WHERE gespraech=" +
        std::to_string(h) + ")");
    // Archived before sending, to show that the renaming carries the flag over instead of clearing
    // it.
    a.sql("UPDATE gespraeche SET archiviert=1 WHERE id=" + std::to_string(h));
    senden(h, "# **Bericht** über _Q3_");
    EXPECT_EQ(titel(h), "Bericht über Q3");
    EXPECT_EQ(a.zahl("SELECT archiviert FROM gespraeche WHERE id=" + std::to_string(h)), 1);
    EXPECT_EQ(thema(h), "Neues Thema ");

    // A named topic keeps its name; no topic at all is no error.
    const auto k = neu(kNeuesGespraech);
    // Only the topic gets a name here; the conversation keeps its placeholder and must still be
    // titled.
    a.sql(
        "UPDATE gedaechtnis_themen SET titel='Projekt' WHERE id=(SELECT thema FROM "
        "gespraech_themen WHERE gespraech=" +
        std::to_string(k) + ")");
    senden(k, "Plane die Woche");
    EXPECT_EQ(titel(k), "Plane die Woche");
    EXPECT_EQ(thema(k), "Projekt");
    const auto m = neu(kNeuesGespraech);
    // Removes the link to the topic, so the renaming of the topic finds nothing to change.
    a.sql("DELETE FROM gespraech_themen WHERE gespraech=" + std::to_string(m));
    senden(m, "Plane den Monat");
    EXPECT_EQ(titel(m), "Plane den Monat");
    senden(999, "Plane das Jahr");  // gone: nothing to do
}

}  // namespace
}  // namespace kelvo::mitarbeiter
