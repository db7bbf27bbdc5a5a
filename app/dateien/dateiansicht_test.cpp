/*
 * Feeds small files to the viewer's loader, written out in the code or taken from templates, and
 * compares the complete result, including the German wording. One helper flattens success and
 * refusal into a single string, so one table can hold both; tests that need single fields take the
 * variant apart instead. The mail cases also call the mail reader directly, because there the
 * limits can be lowered to a few bytes and a cut can be shown on short texts.
 */
#include "app/dateien/dateiansicht.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dokument/testdata/vorlage.hpp"
#include "dokument/testdata/zip_bauen.hpp"

namespace kelvo::app {
namespace {

// A plain literal passed here ends at its first zero byte. Data containing zeros must first become
// a std::string with an explicit length, as in the `v.mov` row below.
std::vector<std::uint8_t> b(std::string_view s) { return {s.begin(), s.end()}; }

// JSON of an object begins with a brace, so the prefix "! " keeps a refusal from being mistaken
// for a result.
std::string ansicht(std::string_view name, std::vector<std::uint8_t> bytes) {
    auto a = datei_ansicht_laden(name, std::move(bytes));
    return a ? core::json::to_json(*a) : "! " + a.error();
}

// The part of the limitations shared by presentations and workbooks; each expectation adds the
// sentence of its own kind.
const std::string kGespeichert =
    "Gespeicherte Dateifassung; ungespeicherte Änderungen nur über den Euro-Office-Kontext lesen. "
    "Externe Verweise werden nicht abgerufen.";

TEST(Dateiansicht, JedeArtInIhrerVariante) {
    // Ten bytes, an eight-byte signature and two more. They encode to 16 Base64 characters, while
    // the expected size stays 10.
    const std::string png("\x89PNG\r\n\x1A\nxx", 10);
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string erwartet;
    } faelle[] = {
        {"a.txt",
         {71, 114, 252, 223, 101},
         R"({"art":"klartext","name":"a.txt","klartext":{"text":"Grüße","kodierung":"Windows-1252","warnungen":[]}})"},
        {"notiz.md", b("# x"), "! Für „notiz.md“ ist keine Vorschau verfügbar."},
        {"x.docx",
         {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
         "! Die Datei ist mit einem Kennwort geschützt. Der Betrachter kann sie nicht öffnen — er "
         "entschlüsselt nichts."},
        {"x.docx",
         {1, 2, 3},
         "! Die Datei ist kein gültiges Office-Dokument: sie fängt nicht an wie eine .docx- oder "
         ".xlsx-Datei"},
        // The inspection follows relationships (a workbook under a presentation name).
        {"ausbruch.pptx", dokument::testdaten::vorlage("ausbruch.xlsx"),
         "! Das Dokument ist nicht lesbar: Dokumentverweis verlässt das Paket."},
        {"bild.JPG", b(png),
         R"({"art":"bild","name":"bild.JPG","bild":{"art":"image/png","daten":"iVBORw0KGgp4eA==","bytes":10}})"},
        {"bild.gif", b("GIF8"),
         "! Die Datei ist kein gültiges Office-Dokument: sie fängt nicht an wie ein PNG, JPEG, "
         "GIF, BMP oder WebP — der Name sagt Bild, der Inhalt nicht"},
        {"r.pdf", b("%PDF-"),
         R"({"art":"pdf","name":"r.pdf","pdf":{"daten":"JVBERi0=","bytes":5}})"},
        {"r.pdf", b("<html>"),
         "! Die Datei ist kein gültiges Office-Dokument: sie fängt nicht an wie ein PDF — der Name "
         "sagt PDF, der Inhalt nicht"},
        {"v.webm", b("\x1A\x45\xDF\xA3"),
         R"({"art":"video","name":"v.webm","video":{"art":"video/webm","daten":"GkXfow==","bytes":4,"url":""}})"},
        {"v.mov",
         b(std::string("\0\0\0\x14"
                       "ftypqt  ",
                       12)),
         "! Die Datei ist kein gültiges Office-Dokument: sie ist kein MP4, WebM oder Ogg — andere "
         "Formate spielt die Anzeige nicht ab, dafür gibt es den Knopf ins Standardprogramm"},
        {"leer.txt",
         {},
         R"({"art":"klartext","name":"leer.txt","klartext":{"text":"","kodierung":"UTF-8","warnungen":[]}})"},
    };
    for (const auto& f : faelle) EXPECT_EQ(ansicht(f.name, f.bytes), f.erwartet) << f.name;
}

TEST(Dateiansicht, OfficeDateienUndVorschauDerFolien) {
    auto a = datei_ansicht_laden("folien.pptx", dokument::testdaten::vorlage("folien.pptx"));
    // Stops the test with the refusal's text; the accesses below need a value.
    ASSERT_TRUE(a) << a.error();
    const auto* k = std::get_if<AnsichtKlartext>(&*a);
    ASSERT_NE(k, nullptr);
    // The expected order is the header, the slides by number, the speaker notes and finally the
    // limitations.
    EXPECT_EQ(k->klartext.text,
              "Textvorschau der Präsentation. Das Folienlayout ist in Euro-Office sichtbar.\n\n"
              "Folie 1\nA\n\nFolie 2\nB\n\nSprechernotizen\nN\n\n" +
                  kGespeichert +
                  "\nText und Sprechernotizen; Inhalte von Bildern, Diagrammen und eingebetteten "
                  "Objekten sind nicht vollständig als Text enthalten.");
    // A workbook under a presentation's name: the header and the workbook's limitations.
    a = datei_ansicht_laden("mappe.pptx", dokument::testdaten::vorlage("mappe.xlsx"));
    ASSERT_TRUE(a);
    // The workbook's cells do not appear: there are no slides to list, so the limitations follow
    // the header directly.
    EXPECT_EQ(std::get<AnsichtKlartext>(*a).klartext.text,
              "Textvorschau der Präsentation. Das Folienlayout ist in Euro-Office sichtbar.\n\n" +
                  kGespeichert +
                  "\nFormeln und zuletzt gespeicherte Werte. Keine Neuberechnung; gemeinsame "
                  "Formeln sind mit Gruppenkennung und Ausgangsformel ausgewiesen.");

    // The ending in capitals must lead to the same reader. std::get throws if another variant came
    // back, which fails the test.
    a = datei_ansicht_laden("Brief.DOCX", dokument::testdaten::vorlage("brief.docx"));
    ASSERT_TRUE(a);
    EXPECT_EQ(std::get<AnsichtText>(*a).dokument.bloecke.size(), 6u);
    a = datei_ansicht_laden("m.xlsx", dokument::testdaten::vorlage("mappe.xlsx"));
    ASSERT_TRUE(a);
    // First sheet, second row, first cell, counted from zero; `at` throws where an index is
    // missing, instead of reading beyond the end.
    EXPECT_EQ(std::get<AnsichtMappe>(*a).mappe.blaetter.at(0).zeilen.at(1).at(0).text,
              "15.03.2023 12:00");
}

TEST(Dateiansicht, GrenzenDerMedienUndPakete) {
    // Exactly 24 MiB, the largest image accepted. Two leading letters are enough for it to be
    // recognised as a BMP.
    std::vector<std::uint8_t> bild(25'165'824, 0);
    bild[0] = 'B', bild[1] = 'M';
    EXPECT_TRUE(datei_ansicht_laden("b.bmp", bild));
    bild.push_back(0);
    // One byte more is refused. The sentence names 24 MB twice because sizes are rounded down to
    // whole MiB.
    EXPECT_EQ(datei_ansicht_laden("b.bmp", bild).error(),
              "Das Dokument ist grösser, als der Betrachter zulässt (das Bild — 24 MB, gezeigt "
              "werden bis 24 MB). Zum Ansehen bitte in einem Office-Programm öffnen.");
    // 70'000'000 bytes are about 66.8 MiB, shown as 66. The content is no package at all, so the
    // size has to be checked before the format.
    EXPECT_EQ(ansicht("x.docx", std::vector<std::uint8_t>(70'000'000, 'P')),
              "! Das Dokument ist grösser, als der Betrachter zulässt (die Datei selbst — 66 MB, "
              "erlaubt sind 64 MB). Zum Ansehen bitte in einem Office-Programm öffnen.");
    // The content alone is 65 MiB, above the 64 MB allowed for a file. That the sentence names the
    // part and not the file shows that the unpacked size is limited separately.
    EXPECT_EQ(ansicht("x.docx", dokument::testdaten::zip_bauen(
                                    {{"word/document.xml", std::string(65 * 1024 * 1024, ' ')}})),
              "! Das Dokument ist grösser, als der Betrachter zulässt (der Teil "
              "„word/document.xml“). Zum Ansehen bitte in einem Office-Programm öffnen.");
}

TEST(Dateiansicht, GespeicherteMail) {
    auto a = datei_ansicht_laden("post.eml", dokument::testdaten::vorlage("post.eml"));
    ASSERT_TRUE(a) << a.error();
    const auto& e = std::get<AnsichtEmail>(*a).email;
    EXPECT_EQ(e.subject, "Unterlagen");
    EXPECT_EQ(e.sender, "Erika Muster <erika@example.org>");
    EXPECT_EQ(e.to, "kel@example.org");
    EXPECT_EQ(e.cc, "");
    // The sender's local time and offset are kept, not converted to UTC.
    EXPECT_EQ(e.date, "2024-03-15T10:00:00+01:00");
    EXPECT_EQ(e.body, "Anbei die Unterlagen.\r\n");
    EXPECT_EQ(e.attachments, (std::vector<std::string>{"brief.docx", "mappe.xlsx", "folien.pptx",
                                                       "weiter.eml", "bild.png", "rechnung.pdf"}));
    EXPECT_FALSE(e.truncated);

    // First a date without day name and seconds, where GMT becomes "Z". Then a folded header with
    // a comment and a negative offset, next to an address group whose members are listed without
    // the group's name. The last two dates cannot be read, or do not exist, yet the mail itself
    // must still open.
    const struct {
        std::string mail;
        std::optional<std::string> datum;
        std::string an;
    } faelle[] = {
        {"Date: 1 Jan 2024 00:00 GMT\r\nTo: a@x.de, Bernd <b@x.de>\r\n\r\nx",
         "2024-01-01T00:00:00Z", "a@x.de, Bernd <b@x.de>"},
        {"Date: Mon,\r\n 1 Jan 2024 23:59:59 -0230 (Ortszeit)\r\nTo: G: a@x.de, b@x.de;\r\n\r\nx",
         "2024-01-01T23:59:59-02:30", "a@x.de, b@x.de"},
        {"Date: irgendwann\r\n\r\nx", std::nullopt, ""},
        {"Date: 31 Feb 2024 10:00 +0000\r\n\r\nx", std::nullopt, ""},
    };
    for (const auto& f : faelle) {
        auto m = email_ansicht_lesen(b(f.mail), dokument::paketgrenzen_standard());
        ASSERT_TRUE(m) << f.mail;
        EXPECT_EQ(m->date, f.datum) << f.mail;
        EXPECT_EQ(m->to, f.an) << f.mail;
    }
    // Every text body, a line feed between them; of alternatives the plain one; attachments are
    // no body; a body that exists only as HTML as text.
    const std::string kopf =
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=g\r\n\r\n";
    // Builds one part: delimiter, type, extra header lines, blank line, text. `extra` has to bring
    // its own line ending. The line break after the text belongs to the next delimiter under MIME,
    // so the body read back is "eins" without one. The closing "--g--" is added by each row.
    const auto teil = [](std::string_view typ, std::string_view text, std::string_view extra = "") {
        return "--g\r\nContent-Type: " + std::string(typ) + "\r\n" + std::string(extra) + "\r\n" +
               std::string(text) + "\r\n";
    };
    // The HTML version comes first, so a reader that simply took the first alternative would fail
    // here.
    const std::string alternativ =
        "--g\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\nContent-Type: "
        "text/html\r\n\r\n<p>Hallo</p>\r\n--a\r\nContent-Type: text/plain\r\n\r\nHallo "
        "schlicht\r\n--a--\r\n";
    // `grenze` counts bytes. In the row with 8, "eins" and the line feed take 5; "zw" brings it to
    // 7, and the two bytes of "ä" no longer fit, so the result is one byte short of the limit. In
    // the row with 4, the first body fills it exactly, and the flag is set because of the second.
    const struct {
        std::string mail;
        std::string body;
        bool gekuerzt;
        std::uint64_t grenze;
    } koerper[] = {
        {kopf + teil("text/plain", "eins") + teil("text/plain", "zwei") + "--g--\r\n", "eins\nzwei",
         false, 1000},
        {kopf + teil("text/plain", "eins") + teil("text/plain", "") + "--g--\r\n", "eins\n", false,
         1000},
        {kopf + alternativ + teil("text/html", "<b>fett</b>") + "--g--\r\n", "Hallo schlicht\nfett",
         false, 1000},
        {kopf + teil("text/plain", "eins") +
             teil("text/plain", "anhang", "Content-Disposition: attachment; filename=a.txt\r\n") +
             teil("image/png", "x") + "--g--\r\n",
         "eins", false, 1000},
        // The limit in the second body: its beginning up to the limit, and cut.
        {kopf + teil("text/plain", "eins") + teil("text/plain", "zw\xC3\xA4i") + "--g--\r\n",
         "eins\nzw", true, 8},
        // The limit reached by the first body: the second adds nothing, not even a line feed.
        {kopf + teil("text/plain", "eins") + teil("text/plain", "zwei") + "--g--\r\n", "eins", true,
         4},
    };
    for (const auto& f : koerper) {
        auto g = dokument::paketgrenzen_standard();
        // Only the text limit is replaced; the others keep their standard values.
        g.max_text_bytes = f.grenze;
        auto m = email_ansicht_lesen(b(f.mail), g);
        ASSERT_TRUE(m) << f.mail;
        EXPECT_EQ(m->body, f.body) << f.mail;
        EXPECT_EQ(m->truncated, f.gekuerzt) << f.mail;
    }

    auto g = dokument::paketgrenzen_standard();
    // The text has 5 bytes and the limit falls between the two bytes of "ä", so the cut moves back
    // to 3. This is the same rule for a mail with a single body.
    g.max_text_bytes = 4;
    auto m = email_ansicht_lesen(b("Subject: x\r\n\r\nabc\xC3\xA4"), g);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->body, "abc");
    EXPECT_TRUE(m->truncated);
    // Four bytes against a limit of three: refused by size, before any attempt to read them as a
    // mail.
    g.max_datei_bytes = 3;
    EXPECT_EQ(dokument::officefehler_text(email_ansicht_lesen(b("abcd"), g).error()),
              "Das Dokument ist grösser, als der Betrachter zulässt (EML-Datei). Zum Ansehen bitte "
              "in einem Office-Programm öffnen.");
}

}  // namespace
}  // namespace kelvo::app
