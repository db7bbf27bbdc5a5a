/*
 * Checks the flattening on hand-built blocks and sheets, and once on a DOCX fixture that passes
 * through the real reader first. Expected texts are compared whole, so each tab and line break
 * counts.
 */
#include "dokument/textfassung.hpp"

#include <gtest/gtest.h>

#include "dokument/docx.hpp"
#include "dokument/testdata/vorlage.hpp"

namespace kelvo::dokument {
namespace {

BlockAbsatz absatz(Absatzstil stil, std::vector<std::string> texte) {
    BlockAbsatz a{std::move(stil), {}};
    for (auto& t : texte) {
        Lauf l;
        l.text = std::move(t);
        // Bold is set on each run, so these paragraph cases also show that run marks leave no
        // trace in the text.
        l.fett = true;
        a.laeufe.push_back(std::move(l));
    }
    return a;
}

// Makes one paragraph per string; an empty list gives a cell without paragraphs, which must still
// keep its place in the row.
Tabellenzelle zelle(std::vector<std::string> absaetze) {
    Tabellenzelle z;
    for (auto& t : absaetze) {
        Lauf l;
        l.text = std::move(t);
        z.absaetze.push_back(Absatz{StilStandard{}, {std::move(l)}});
    }
    return z;
}

TEST(Textfassung, DokumentZeilenweiseMitMarkdownVorsaetzen) {
    // Heading grade 9 is expected as six "#", the clamped maximum. In the first table the last
    // cell has no paragraphs, so its row reads "3", a tab and the line end.
    const struct {
        const char* name;
        Dokumentblock block;
        std::string text;
    } faelle[] = {
        {"Läufe ohne Auszeichnung", absatz(StilStandard{}, {"Guten ", "Tag"}), "Guten Tag\n"},
        {"Ueberschrift", absatz(StilUeberschrift{2}, {"Angebot"}), "## Angebot\n"},
        {"Ueberschrift ueber Grad 6", absatz(StilUeberschrift{9}, {"Tief"}), "###### Tief\n"},
        {"Liste", absatz(StilListe{0, false}, {"Punkt"}), "- Punkt\n"},
        {"nummerierte Liste, Tiefe 1", absatz(StilListe{1, true}, {"Zwei"}), "  1. Zwei\n"},
        {"Zitat", absatz(StilZitat{}, {"Wer nichts wagt"}), "> Wer nichts wagt\n"},
        {"leere Ueberschrift ohne Vorsatz", absatz(StilUeberschrift{1}, {}), "\n"},
        {"Tabelle: Zellen durch Tab, Absaetze einer Zelle durch Leerzeichen",
         BlockTabelle{{{zelle({"Menge", "netto"}), zelle({"Preis"})}, {zelle({"3"}), zelle({})}}},
         "Menge netto\tPreis\n3\t\n"},
        {"Tab und Umbruch in einer Zelle bleiben in der Zeile",
         BlockTabelle{{{zelle({"a\tb\nc"}), zelle({"d"})}}}, "a b c\td\n"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(dokument_als_text(Dokument{{f.block}, {}}), f.text) << f.name;
}

TEST(Textfassung, DokumentAusDemLeser) {
    auto d = docx_to_text(testdaten::vorlage("brief.docx"), paketgrenzen_standard());
    ASSERT_TRUE(d);
    EXPECT_EQ(dokument_als_text(*d),
              "# Angebot\nGuten Tag, wie besprochen\n\n- Erster Punkt\n> Wer nichts wagt\n"
              "Menge\tPreis\n3\t\n");
}

TEST(Textfassung, MappeBlattweise) {
    // The number flag is set on some cells to show that it does not affect the text.
    const auto z = [](std::string text, bool zahl = false) {
        Mappenzelle c;
        c.text = std::move(text);
        if (zahl) c.zahl = true;
        return c;
    };
    Mappe m;
    // The second row covers a tab inside a cell, which becomes a space, and two empty cells at the
    // end, which vanish. The third row has no cells at all but keeps its line.
    m.blaetter.push_back(
        {"Umsatz",
         {{z("Monat"), z("Betrag", true)}, {z("Jan\tuar"), z("1.5", true), z(""), z("")}, {}}});
    m.blaetter.push_back({"Leer", {}});
    m.blaetter.push_back({"Rest", {{z(""), z("B1")}}});
    // The three line breaks after 1.5 are the end of that row, the empty row and the gap before
    // the next sheet. In "Rest" the leading tab keeps B1 in the second column.
    EXPECT_EQ(mappe_als_text(m),
              "# Umsatz\nMonat\tBetrag\nJan uar\t1.5\n\n\n# Leer\n\n# Rest\n\tB1\n");
    EXPECT_EQ(mappe_als_text(Mappe{}), "");
}

}  // namespace
}  // namespace kelvo::dokument
