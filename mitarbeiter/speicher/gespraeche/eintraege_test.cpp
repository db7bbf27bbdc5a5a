/*
 * Checks the entry helpers on literal JSON, without a database: first the text of an entry and of
 * the last entries, then the id comparisons with values that look alike but differ in type.
 */
#include "mitarbeiter/speicher/gespraeche/eintraege.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(Eintraege, Eintragstext) {
    const json bild = {{"type", "image"}, {"data", "x"}};
    struct Fall {
        json eintrag;
        std::string text;
    };
    // The cases cover each way out of `eintragstext`: a plain string, text parts with an image
    // between them, and the dump. The fourth shows that `inhalt` wins over a `content` beside it.
    const std::vector<Fall> faelle{
        {"Hallo", "Hallo"},
        {nullptr, "null"},
        {1.5, "1.5"},
        {{{"inhalt", "Innen"}, {"content", {{{"type", "text"}, {"text", "aussen"}}}}}, "Innen"},
        {{{"content",
           {{{"type", "text"}, {"text", "a"}}, bild, {{"type", "text"}, {"text", "b"}}}}},
         "a\nb"},
        {{{"content", json::array({bild})}},
         "{\n  \"content\": [\n    {\n      \"data\": \"x\",\n"
         "      \"type\": \"image\"\n    }\n  ]\n}"},
        {{{"b", 1}, {"a", json::array()}}, "{\n  \"a\": [],\n  \"b\": 1\n}"},
        {json::object(), "{}"},
    };
    for (const auto& f : faelle) EXPECT_EQ(eintragstext(f.eintrag), f.text) << f.eintrag.dump();
    const json fuenf = json::array({"1", "2", "3", "4", "5"});
    EXPECT_EQ(letzte_eintragstexte(fuenf, 3), (std::vector<std::string>{"3", "4", "5"}));
    // Asking for more entries than there are returns them all.
    EXPECT_EQ(letzte_eintragstexte(json::array({"1", "2"}), 3),
              (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(letzte_eintragstexte(fuenf, 0).empty());
}

TEST(Eintraege, NachKennung) {
    EXPECT_TRUE(id_in_liste(json::array({{{"id", 3}}, {{"id", 7}}}), 7));
    EXPECT_FALSE(id_in_liste(json::array({{{"id", "7"}}, {{"id", 7.5}}}), 7));
    // The largest unsigned 64-bit value has the same bits as -1 and must still not match.
    EXPECT_FALSE(id_in_liste(json::array({{{"id", 18446744073709551615ULL}}}), -1));
    // An object is refused although it carries the sought id itself; only an array is searched.
    EXPECT_FALSE(id_in_liste(json{{"id", 7}}, 7));
    EXPECT_TRUE(eintrag_zu_id_und_gespraech({{"id", "t1"}, {"conversationId", 2}}, "t1", 2));
    EXPECT_FALSE(eintrag_zu_id_und_gespraech({{"id", "t1"}, {"conversationId", "2"}}, "t1", 2));
    EXPECT_FALSE(eintrag_zu_id_und_gespraech({{"id", 1}, {"conversationId", 2}}, "1", 2));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
