/*
 * Checks the sentence, count and JSON name of single warnings, then the order in which a counter
 * hands them out. The sentences are compared word for word, so a changed text in the
 * implementation has to be changed here too.
 */
#include "dokument/warnungen.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kelvo::dokument {
namespace {

// Covers 1, several and 0 for the counted sentences, and numbers above 1 for two kinds whose
// sentence must stay the same.
TEST(Warnungen, TexteNachArtUndAnzahl) {
    const struct {
        Warnart art;
        std::uint64_t anzahl;
        std::string text;
    } faelle[] = {
        {Warnart::ohne_bilder, 1, "Ein Bild wird nicht angezeigt."},
        {Warnart::ohne_bilder, 3, "3 Bilder werden nicht angezeigt."},
        {Warnart::ohne_bilder, 0, "0 Bilder werden nicht angezeigt."},
        {Warnart::eingebettetes_objekt, 2, "2 eingebettete Objekte wurden übergangen."},
        {Warnart::externe_verweise, 1,
         "Ein Verweis nach draussen wurde nicht verfolgt. Ein Betrachter, der beim Öffnen etwas "
         "abruft, verrät dem Absender, dass gelesen wurde."},
        {Warnart::externe_verweise, 4,
         "4 Verweise nach draussen wurden nicht verfolgt. Ein Betrachter, der beim Öffnen etwas "
         "abruft, verrät dem Absender, dass gelesen wurde."},
        {Warnart::formeln, 250,
         "Die Mappe enthält Formeln. Gezeigt wird der zuletzt gespeicherte Wert — gerechnet wird "
         "hier nicht."},
        {Warnart::abgeschnitten, 2,
         "Das Dokument ist länger als das, was hier steht — der Betrachter hat abgebrochen."},
    };
    for (const auto& f : faelle) {
        const auto w = warnung_erstellen(f.art, f.anzahl);
        EXPECT_EQ(w.text, f.text);
        EXPECT_EQ(w.anzahl, f.anzahl);
        EXPECT_EQ(w.art, warnart_text(f.art));
    }
}

TEST(Warnungen, ReihenfolgeDesErstenZaehlens) {
    Warnzaehler z;
    // A fresh counter yields no warnings, not ones with count 0.
    EXPECT_TRUE(warnungen_erstellen(z).empty());
    // The second abgeschnitten raises the first pair to 2 and does not move it behind makros.
    z.zaehlen(Warnart::abgeschnitten);
    z.zaehlen(Warnart::makros);
    z.zaehlen(Warnart::abgeschnitten);
    const auto w = warnungen_erstellen(z);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].art, "abgeschnitten");
    EXPECT_EQ(w[0].anzahl, 2u);
    EXPECT_EQ(w[1].art, "makros");
    // The first 30 characters end two letters into the third key, which pins the field order
    // without repeating the sentence.
    EXPECT_EQ(core::json::to_json(w[1]).substr(0, 30), R"({"art":"makros","anzahl":1,"te)");
}

}  // namespace
}  // namespace kelvo::dokument
