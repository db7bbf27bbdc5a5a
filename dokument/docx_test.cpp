/*
 * Feeds small hand-written Word bodies and stored template files through docx_to_text and compares
 * the resulting document model as JSON. The helpers als_json and bloecke turn a result or an error
 * into one string, so success and failure are checked by the same string comparison. The
 * table-driven tests wrap a fragment in a paragraph, parse the returned JSON and look at one
 * member of the first block. Limits are tested by lowering one field of the standard limits at a
 * time.
 */
#include "dokument/docx.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dokument/testdata/vorlage.hpp"
#include "dokument/testdata/zip_bauen.hpp"

namespace kelvo::dokument {
namespace {

using testdaten::docx_bauen;

// An error becomes its message behind "! ", a prefix no JSON output begins with, so a test that
// expects JSON shows the reason when reading fails.
std::string als_json(const Officeergebnis<Dokument>& d) {
    if (!d) return "! " + officefehler_text(d.error());
    return core::json::to_json(*d);
}

// Packs koerper into a document and returns the JSON of its blocks alone, without the warnings. On
// an error it returns the "! " text, which is no JSON: callers that parse the result then fail
// with an exception instead of comparing wrong data.
std::string bloecke(std::string_view koerper, Paketgrenzen g = paketgrenzen_standard()) {
    auto d = docx_to_text(docx_bauen(koerper), g);
    if (!d) return "! " + officefehler_text(d.error());
    return core::json::to_json(d->bloecke);
}

// Covers one block of each kind in a single file. The expected text pins the key order too, since
// whole strings are compared. An empty paragraph in the body stays as a block with no runs, while
// the empty table cell at the end has no paragraphs at all.
TEST(Docx, BriefAusPythonDocx) {
    EXPECT_EQ(
        als_json(docx_to_text(testdaten::vorlage("brief.docx"), paketgrenzen_standard())),
        R"({"bloecke":[)"
        R"({"art":"absatz","stil":{"art":"ueberschrift","grad":1},"laeufe":[{"text":"Angebot"}]},)"
        R"({"art":"absatz","stil":{"art":"standard"},"laeufe":[{"text":"Guten Tag","fett":true},{"text":", wie "},{"text":"besprochen","kursiv":true}]},)"
        R"({"art":"absatz","stil":{"art":"standard"},"laeufe":[]},)"
        R"({"art":"absatz","stil":{"art":"liste","tiefe":0,"nummeriert":false},"laeufe":[{"text":"Erster Punkt"}]},)"
        R"({"art":"absatz","stil":{"art":"zitat"},"laeufe":[{"text":"Wer nichts wagt"}]},)"
        R"({"art":"tabelle","zeilen":[[{"absaetze":[{"stil":{"art":"standard"},"laeufe":[{"text":"Menge"}]}]},{"absaetze":[{"stil":{"art":"standard"},"laeufe":[{"text":"Preis"}]}]}],)"
        R"([{"absaetze":[{"stil":{"art":"standard"},"laeufe":[{"text":"3"}]}]},{"absaetze":[]}]]}],"warnungen":[]})");
}

// Run properties hold for their own run only, and text that is not part of the visible result is
// left out.
TEST(Docx, LaeufeUndSchalter) {
    // Builds a paragraph with one run: rpr goes into the run properties, text into its w:t.
    const auto lauf = [](std::string_view rpr, std::string_view text) {
        return "<w:p><w:r><w:rPr>" + std::string(rpr) + "</w:rPr><w:t>" + std::string(text) +
               "</w:t></w:r></w:p>";
    };
    // A few cases go beyond on/off values. Bold set in the paragraph mark's own w:rPr doesn't
    // reach the run, and a w:tab inside w:tabs defines a tab stop, so it adds no "\t". Inside a
    // run, w:tab and w:br join the text around them: "b", tab and break give the single run
    // "b\t\n". Deleted text goes, inserted text stays, and of a field only its result "3" remains,
    // not the instruction PAGE.
    const struct {
        std::string koerper;
        std::string laeufe;
    } faelle[] = {
        {lauf("<w:b w:val=\"0\"/>", "a"), R"([{"text":"a"}])"},
        {lauf("<w:b w:val=\"false\"/>", "a"), R"([{"text":"a"}])"},
        {lauf("<w:b w:val=\"off\"/>", "a"), R"([{"text":"a"}])"},
        {lauf("<w:b/>", "a"), R"([{"text":"a","fett":true}])"},
        {lauf("<w:b w:val=\"true\"/><w:i w:val=\"1\"/>", "a"),
         R"([{"text":"a","fett":true,"kursiv":true}])"},
        {lauf("<w:u w:val=\"none\"/>", "a"), R"([{"text":"a"}])"},
        {lauf("<w:u w:val=\"single\"/><w:strike/>", "a"),
         R"([{"text":"a","unterstrichen":true,"durchgestrichen":true}])"},
        {"<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>",
         R"([{"text":"a"}])"},
        {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:t>b</w:t><w:tab/><w:br/></w:r></"
         "w:p>",
         R"([{"text":"a","fett":true},{"text":"b\t\n"}])"},
        {"<w:p><w:pPr><w:tabs><w:tab "
         "w:val=\"left\"/></w:tabs></w:pPr><w:r><w:t>a</w:t></w:r></w:p>",
         R"([{"text":"a"}])"},
        {"<w:p><w:del><w:r><w:delText>weg</w:delText></w:r></w:del><w:ins><w:r><w:t>neu</w:t></"
         "w:r></w:ins></w:p>",
         R"([{"text":"neu"}])"},
        {"<w:p><w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>3</w:t></w:r></w:p>",
         R"([{"text":"3"}])"},
    };
    for (const auto& f : faelle) {
        // ordered_json keeps the keys in the order they were written. The plain json type sorts
        // them, so "fett" would come before "text" in dump() and the comparison would fail.
        auto j = nlohmann::ordered_json::parse(bloecke(f.koerper));
        EXPECT_EQ(j[0]["laeufe"].dump(), f.laeufe) << f.koerper;
    }
}

// Heading names in several languages, with or without a space before the digit, lead to the same
// heading style.
TEST(Docx, AbsatzstileAusKennungen) {
    const auto absatz = [](std::string_view ppr) {
        return "<w:p><w:pPr>" + std::string(ppr) + "</w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
    };
    // The edge cases: Heading7 falls back to the standard style, and a heading with w:numPr stays
    // a heading instead of becoming a list item. A list level of 12 is capped at 8, and an
    // unreadable or absent level counts as 0. "berschrift2" is the German name without its umlaut.
    // nummeriert is false in each list case: what tells bullets from numbers is kept in
    // word/numbering.xml, not in the body.
    const struct {
        std::string ppr;
        std::string stil;
    } faelle[] = {
        {R"(<w:pStyle w:val="Heading1"/>)", R"({"art":"ueberschrift","grad":1})"},
        {R"(<w:pStyle w:val="heading 3"/>)", R"({"art":"ueberschrift","grad":3})"},
        {R"(<w:pStyle w:val="berschrift2"/>)", R"({"art":"ueberschrift","grad":2})"},
        {R"(<w:pStyle w:val="Überschrift 4"/>)", R"({"art":"ueberschrift","grad":4})"},
        {R"(<w:pStyle w:val="Titre4"/>)", R"({"art":"ueberschrift","grad":4})"},
        {R"(<w:pStyle w:val="Kop5"/>)", R"({"art":"ueberschrift","grad":5})"},
        {R"(<w:pStyle w:val="Title"/>)", R"({"art":"ueberschrift","grad":1})"},
        {R"(<w:pStyle w:val="IntenseQuote"/>)", R"({"art":"zitat"})"},
        {R"(<w:pStyle w:val="Heading7"/>)", R"({"art":"standard"})"},
        {R"(<w:pStyle w:val="Normal"/>)", R"({"art":"standard"})"},
        {R"(<w:pStyle w:val="Heading2"/><w:numPr/>)", R"({"art":"ueberschrift","grad":2})"},
        {R"(<w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="3"/></w:numPr>)",
         R"({"art":"liste","tiefe":3,"nummeriert":false})"},
        {R"(<w:numPr><w:ilvl w:val="12"/></w:numPr>)",
         R"({"art":"liste","tiefe":8,"nummeriert":false})"},
        {R"(<w:numPr><w:ilvl w:val="x"/></w:numPr>)",
         R"({"art":"liste","tiefe":0,"nummeriert":false})"},
        {R"(<w:numPr/>)", R"({"art":"liste","tiefe":0,"nummeriert":false})"},
    };
    for (const auto& f : faelle) {
        auto j = nlohmann::ordered_json::parse(bloecke(absatz(f.ppr)));
        EXPECT_EQ(j[0]["stil"].dump(), f.stil) << f.ppr;
    }
}

TEST(Docx, TabellenUndVerschachtelung) {
    // A table without rows leaves no block behind.
    EXPECT_EQ(bloecke("<w:tbl></w:tbl>"), "[]");
    // The inner table doesn't become a block of its own: its paragraph "innen" is appended to the
    // outer cell, after "a". The second cell holds only an empty paragraph and so ends up with an
    // empty list.
    EXPECT_EQ(
        bloecke("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p>"
                "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>innen</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                "</w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>"),
        R"([{"art":"tabelle","zeilen":[[{"absaetze":[{"stil":{"art":"standard"},"laeufe":[{"text":"a"}]},)"
        R"({"stil":{"art":"standard"},"laeufe":[{"text":"innen"}]}]},{"absaetze":[]}]]}])");
}

TEST(Docx, WarnungenUndGrenzen) {
    // The body counts three pictures (two w:drawing, one w:pict), two object elements (w:object
    // and the o:OLEObject inside it) and two field instructions. The additional part
    // word/vbaProject.bin accounts for the macro warning.
    auto d = docx_to_text(
        docx_bauen("<w:p><w:r><w:drawing/><w:pict/><w:drawing/><w:object><o:OLEObject/></w:object>"
                   "<w:instrText>A</w:instrText><w:instrText>B</w:instrText></w:r></w:p>",
                   {{"word/vbaProject.bin", "x"}}),
        paketgrenzen_standard());
    // Must stop the test on failure, because the loop below dereferences d.
    ASSERT_TRUE(d);
    std::vector<std::pair<std::string, std::uint64_t>> w;
    for (const auto& x : d->warnungen) w.emplace_back(x.art, x.anzahl);
    // Comparing vectors makes the order of the warnings part of the expectation, not just their
    // counts.
    EXPECT_EQ(
        w,
        (std::vector<std::pair<std::string, std::uint64_t>>{
            {"makros", 1}, {"ohne-bilder", 3}, {"eingebettetes-objekt", 2}, {"feldfunktion", 2}}));

    auto g = paketgrenzen_standard();
    // "abc" uses 3 of the 5 bytes and "def" would bring the sum to 6, so it is dropped whole. "g"
    // alone would still fit, but is dropped as well: once the limit is hit, no later text is
    // taken. The empty paragraph after it still appears.
    g.max_text_bytes = 5;
    EXPECT_EQ(bloecke("<w:p><w:r><w:t>abc</w:t><w:t>def</w:t><w:t>g</w:t></w:r></w:p><w:p/>", g),
              R"([{"art":"absatz","stil":{"art":"standard"},"laeufe":[{"text":"abc"}]},)"
              R"({"art":"absatz","stil":{"art":"standard"},"laeufe":[]}])");

    g = paketgrenzen_standard();
    // The limit takes effect when a table arrives. In the first body three paragraphs already
    // stand before it, more than the 2 allowed; in the second there is just one, so the table is
    // kept and the three paragraphs after it follow, 1 + 1 + 3 = 5.
    g.max_bloecke = 2;
    const std::string tabelle =
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>t</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    auto j = nlohmann::ordered_json::parse(bloecke("<w:p/><w:p/><w:p/>" + tabelle + "<w:p/>", g));
    EXPECT_EQ(j.size(), 3u);  // the table and all after it are left out
    j = nlohmann::ordered_json::parse(bloecke("<w:p/>" + tabelle + "<w:p/><w:p/><w:p/>", g));
    EXPECT_EQ(j.size(), 5u);  // paragraphs alone never stop reading
}

// Whole-document failures: a missing main part, a document type declaration and nesting beyond the
// limit. Each has to end in its own user-facing message, not in a partial document.
TEST(Docx, FehlerDerPakete) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string text;
    } faelle[] = {
        {testdaten::zip_bauen({{"word/andere.xml", "<a/>"}}),
         "! Im Dokument fehlt der Teil „word/document.xml“ — es ist unvollständig oder "
         "beschädigt."},
        {testdaten::vorlage("doctype.docx"),
         "! Das Dokument enthält eine Dokumenttyp-Deklaration. Solche Dateien öffnet der "
         "Betrachter nicht: Damit lassen sich Dateien vom Rechner in das Dokument holen. Ein "
         "gewöhnliches Office-Dokument hat keine."},
        {testdaten::vorlage("tief.docx"),
         "! Das Dokument ist grösser, als der Betrachter zulässt (die Verschachtelung im "
         "Dokument). Zum Ansehen bitte in einem Office-Programm öffnen."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(als_json(docx_to_text(f.bytes, paketgrenzen_standard())), f.text);
}

}  // namespace
}  // namespace kelvo::dokument
