/*
 * Pins down the JSON column helpers: the exact text they write, what the lenient readers accept or
 * turn into an empty value, the error of the strict reader, and the comparison of attachment
 * lists. In the lenient list cases one fault spoils the whole text, so no partly read list comes
 * back. The tests need no database, since the helpers work on plain text.
 */
#include "store/json_spalten.hpp"

#include <gtest/gtest.h>

namespace kelvo::store {
namespace {

using core::Address;
using core::Anschrift;
using core::Attachment;
using Adressen = std::vector<Address>;
using Anhaenge = std::vector<Attachment>;
using Erweiterungen = core::Extensions;

TEST(JsonSpalten, KanonischeTexte) {
    EXPECT_EQ(json_spalte(Address{std::nullopt, "a@x.de"}), "{\"name\":null,\"email\":\"a@x.de\"}");
    EXPECT_EQ(json_spalte(Adressen{}), "[]");
    EXPECT_EQ(json_spalte(Erweiterungen{}), "{}");
    // Given as b, a and written as a, b: the keys come out sorted. The umlaut stays as it is,
    // while the quote and the newline are escaped.
    EXPECT_EQ(json_spalte(Erweiterungen{{"b", "2"}, {"a", "ä\"\n"}}),
              "{\"a\":\"ä\\\"\\n\",\"b\":\"2\"}");
    EXPECT_EQ(
        json_spalte(Anhaenge{{"1", "a.pdf", "application/pdf", 0}}),
        "[{\"id\":\"1\",\"filename\":\"a.pdf\",\"mime_type\":\"application/pdf\",\"size\":0}]");
    EXPECT_EQ(
        json_spalte(Anschrift{core::Anschriftsart::privat, "Weg 1", "12345", "Ort", "", "DE"}),
        "{\"art\":\"privat\",\"strasse\":\"Weg 1\",\"plz\":\"12345\",\"ort\":\"Ort\","
        "\"region\":\"\",\"land\":\"DE\"}");
}

TEST(JsonSpalten, NachsichtigesLesen) {
    EXPECT_EQ(json_spalte_lesen<Adressen>("[{\"email\":\"a@x.de\"}]"),
              (Adressen{{std::nullopt, "a@x.de"}}));
    // An address may also be a pair of name and email, and blanks around the JSON do no harm.
    EXPECT_EQ(json_spalte_lesen<Adressen>(" [ [\"Name\", \"a@x.de\"] ] "),
              (Adressen{{std::string("Name"), "a@x.de"}}));
    EXPECT_EQ(json_spalte_lesen<Adressen>("[{\"email\":\"a@x.de\",\"extra\":1}]").size(), 1u);

    struct Fall {
        const char* name;
        const char* text;
    };
    // The first text holds a good address before the bad one, yet the result must be empty: a
    // fault drops the whole list.
    const Fall leer[] = {
        {"zweites Element ohne Adresse", "[{\"email\":\"a@x\"},{\"name\":\"b\"}]"},
        {"doppelter Schluessel", "[{\"email\":\"a@x\",\"email\":\"b@x\"}]"},
        {"Text danach", "[]x"},
        {"kein JSON", "kaputt"},
        {"leerer Text", ""},
    };
    for (const auto& f : leer) EXPECT_TRUE(json_spalte_lesen<Adressen>(f.text).empty()) << f.name;
    EXPECT_TRUE(json_spalte_lesen<Erweiterungen>("{\"a\":1}").empty());
    EXPECT_TRUE(
        json_spalte_lesen<Anhaenge>("[{\"id\":\"1\",\"filename\":\"a\",\"mime_type\":\"b\"}]")
            .empty());

    // Fields left out take their defaults, here geschaeftlich and empty texts, but a repeated key
    // or an unknown art gives none.
    EXPECT_EQ(json_spalte_lesen_opt<Anschrift>(std::string("{\"ort\":\"Bonn\"}")),
              (Anschrift{core::Anschriftsart::geschaeftlich, "", "", "Bonn", "", ""}));
    EXPECT_EQ(
        json_spalte_lesen_opt<Anschrift>(std::string("{\"art\":\"privat\",\"art\":\"privat\"}")),
        std::nullopt);
    EXPECT_EQ(json_spalte_lesen_opt<Anschrift>(std::string("{\"art\":\"firma\"}")), std::nullopt);
    EXPECT_EQ(json_spalte_lesen_opt<Anschrift>(std::nullopt), std::nullopt);
    EXPECT_EQ(json_spalte_lesen_opt<Address>(std::string("{\"name\":\"x\"}")), std::nullopt);
}

TEST(JsonSpalten, StrengesLesenMeldetDenFehler) {
    auto r = json_spalte_lesen_streng<Anhaenge>("[] x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, StoreError::Kind::Corrupt);
    EXPECT_TRUE(r.error().text().starts_with("Beschädigter Datensatz: ")) << r.error().text();
    EXPECT_TRUE(json_spalte_lesen_streng<Anhaenge>("[]"));
}

TEST(JsonSpalten, AnhangslistenVergleichen) {
    const Anhaenge a{{"1", "a.pdf", "x", 1}, {"2", "b", "y", 2}};
    auto b = a;
    EXPECT_TRUE(anhaenge_gleich(a, b));
    b[1].filename = "c";
    EXPECT_FALSE(anhaenge_gleich(a, b));
    b = a;
    b[0].size = 9;
    EXPECT_FALSE(anhaenge_gleich(a, b));
    // The shorter list is a prefix of a, so this one differs by length alone.
    EXPECT_FALSE(anhaenge_gleich(a, Anhaenge{a[0]}));
}

}  // namespace
}  // namespace kelvo::store
