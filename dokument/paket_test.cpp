/*
 * Runs the package layer end to end: zip_bauen assembles containers in memory,
 * office_paket_oeffnen opens them, and the opened package is then asked for parts, macro parts and
 * relationships. Many failures are compared as the full German sentence from officefehler_text, so
 * changed wording breaks these cases just as a changed limit does. An OfficePaket carries its
 * count of bytes read from one call to the next, which makes the order of reads within a case part
 * of what is checked.
 */
#include "dokument/paket.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dokument/testdata/zip_bauen.hpp"

namespace kelvo::dokument {
namespace {

using testdaten::Eintrag;
using testdaten::zip_bauen;

std::vector<std::uint8_t> bytes_aus(std::string_view s) { return {s.begin(), s.end()}; }

// Reduces opening under the standard limits to one string, "offen" or the error sentence, so cases
// can compare outcomes by text alone.
std::string oeffnen_text(std::vector<std::uint8_t> b) {
    auto p = office_paket_oeffnen(std::move(b), paketgrenzen_standard());
    return p ? "offen" : officefehler_text(p.error());
}

TEST(Paket, OeffnenWeistZurueckWasKeinPaketIst) {
    // 70'000'000 bytes are about 66.8 MiB and are reported as 66, because the remainder is
    // dropped. The first four bytes are set to the ZIP signature, so size is what gets this file
    // refused.
    std::vector<std::uint8_t> zu_gross(70'000'000, 0);
    zu_gross[0] = 0x50, zu_gross[1] = 0x4B, zu_gross[2] = 3, zu_gross[3] = 4;
    // One byte over 64 MiB. Both figures in the message round down, hence "64 MB, erlaubt sind 64
    // MB". The content is all zeros, so the expected text also shows that size is reported ahead
    // of a wrong signature.
    std::vector<std::uint8_t> genau(67'108'864 + 1, 0);
    const std::string keine =
        "Die Datei ist kein gültiges Office-Dokument: sie fängt nicht an wie eine .docx- oder "
        ".xlsx-Datei";
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string text;
    } faelle[] = {
        {std::move(zu_gross),
         "Das Dokument ist grösser, als der Betrachter zulässt (die Datei selbst — 66 MB, erlaubt "
         "sind 64 MB). Zum Ansehen bitte in einem Office-Programm öffnen."},
        {std::move(genau),
         "Das Dokument ist grösser, als der Betrachter zulässt (die Datei selbst — 64 MB, erlaubt "
         "sind 64 MB). Zum Ansehen bitte in einem Office-Programm öffnen."},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
         "Die Datei ist mit einem Kennwort geschützt. Der Betrachter kann sie nicht öffnen — er "
         "entschlüsselt nichts."},
        {{1, 2, 3}, keine},
        {bytes_aus("%PDF-1.7\n"), keine},
        {{0x50, 0x4B, 0x03, 0x04, 0, 0}, "kaputt"},
    };
    for (const auto& f : faelle) {
        const auto t = oeffnen_text(f.bytes);
        // "kaputt" marks a row and is not an expected text. Its bytes start like a ZIP file but
        // hold no archive, so only the fixed start of the sentence is required, and that it
        // differs from the one for a wrong signature.
        if (f.text == "kaputt") {
            EXPECT_TRUE(t.starts_with("Die Datei ist kein gültiges Office-Dokument: ")) << t;
            EXPECT_NE(t, keine);
        } else {
            EXPECT_EQ(t, f.text);
        }
    }
}

TEST(Paket, DateiGenauAnDerGrenzeWirdGeoeffnet) {
    auto g = paketgrenzen_standard();
    auto b = zip_bauen({{"a.xml", "<a/>"}});
    // The limit is inclusive: a file of exactly this size opens, and with a limit one byte lower
    // the same file is refused. Passing b as an lvalue copies it, so both calls see the same
    // bytes.
    g.max_datei_bytes = b.size();
    EXPECT_TRUE(office_paket_oeffnen(b, g).has_value());
    g.max_datei_bytes = b.size() - 1;
    EXPECT_EQ(office_paket_oeffnen(b, g).error().art, Officefehler::Art::ZuGross);
}

TEST(Paket, HoechstensSovieleTeileWieErlaubt) {
    std::vector<Eintrag> e;
    // Empty, stored entries keep the container small while reaching the standard max_teile of 4096
    // exactly.
    for (int i = 0; i < 4096; ++i) e.push_back({"t" + std::to_string(i), "", false});
    EXPECT_EQ(oeffnen_text(zip_bauen(e)), "offen");
    // The 4097th entry tips the count over the limit, and the message names the count found, not
    // the count allowed.
    e.push_back({"noch_einer", "", false});
    EXPECT_EQ(oeffnen_text(zip_bauen(e)),
              "Das Dokument ist grösser, als der Betrachter zulässt (4097 Teile im Dokument). Zum "
              "Ansehen bitte in einem Office-Programm öffnen.");
}

TEST(Paket, Teilnamen) {
    // The dot rules apply to whole path segments: "." and ".." are refused as segments, while
    // ".rels" passes. An empty segment in the middle, as in "a//b", is accepted, but a leading
    // slash is not. The length limit is 512 bytes inclusive. The last name is built with an
    // explicit length of 3, since a conversion from the bare literal would stop at the NUL.
    const struct {
        std::string name;
        bool gut;
    } faelle[] = {{"word/document.xml", true},
                  {"", false},
                  {"/word/document.xml", false},
                  {"\\word/x.xml", false},
                  {"C:/x.xml", false},
                  {"a/../b", false},
                  {"a/./b", false},
                  {"a//b", true},
                  {".rels", true},
                  {"a\\..\\b", false},
                  {"..", false},
                  {std::string(512, 'a'), true},
                  {std::string(513, 'a'), false},
                  {std::string("a\0b", 3), false}};
    for (const auto& f : faelle) EXPECT_EQ(teilname_zulaessig(f.name), f.gut) << f.name;
}

TEST(Paket, TeileLesenNachNameUndBudget) {
    auto g = paketgrenzen_standard();
    // Limits small enough to follow by hand: 10 bytes for one part and 25 for all reads of the
    // package together.
    g.max_teil_bytes = 10;
    g.max_entpackt_bytes = 25;
    auto p = office_paket_oeffnen(zip_bauen({{"a", std::string(10, 'x')},
                                             {"b", std::string(11, 'y')},
                                             {"c", std::string(10, 'z'), false},
                                             {"d", std::string(6, 'w')},
                                             {"leer", ""}}),
                                  g);
    ASSERT_TRUE(p);
    EXPECT_EQ(office_teil_lesen(*p, "a").value(), std::string(10, 'x'));
    // "b" holds 11 bytes, one more than a part may have. The counter checked next still stands at
    // 10, so a refused part costs no budget.
    EXPECT_EQ(officefehler_text(office_teil_lesen(*p, "b").error()),
              "Das Dokument ist grösser, als der Betrachter zulässt (der Teil „b“). Zum Ansehen "
              "bitte in einem Office-Programm öffnen.");
    EXPECT_EQ(p->gelesen(), 10u);
    // A stored part is charged like a deflated one, by its unpacked size: 10 + 10 = 20 of 25.
    EXPECT_EQ(office_teil_lesen(*p, "c").value(), std::string(10, 'z'));
    // 5 bytes of the budget are left: a part of 6 is refused, an empty one still reads.
    EXPECT_EQ(office_teil_lesen(*p, "d").error().art, Officefehler::Art::ZuGross);
    EXPECT_EQ(office_teil_lesen(*p, "leer").value(), "");
    EXPECT_EQ(p->gelesen(), 20u);
    // Part names are matched with case, so "A" is missing although "a" exists.
    EXPECT_EQ(officefehler_text(office_teil_lesen(*p, "A").error()),
              "Im Dokument fehlt der Teil „A“ — es ist unvollständig oder beschädigt.");
    // An inadmissible name is reported as unreadable rather than as a missing part, which keeps
    // the two causes apart.
    EXPECT_EQ(officefehler_text(office_teil_lesen(*p, "../a").error()),
              "Das Dokument ist nicht lesbar: ein Teil des Dokuments heisst „../a“ — das ist kein "
              "Name, den ein Dokument vergibt");
}

TEST(Paket, BombeUndPruefsummeWerdenAbgewiesen) {
    // Far more than a part may hold, packed small: refused after allowance + 1 bytes.
    auto p =
        office_paket_oeffnen(zip_bauen({{"word/document.xml", std::string(65 * 1024 * 1024, '\0')},
                                        {"crc.xml", "<a>hallo</a>", true, true}}),
                             paketgrenzen_standard());
    // Opening succeeds although one part is too large and another has a wrong checksum: both
    // faults surface only when the part is read.
    ASSERT_TRUE(p);
    EXPECT_EQ(officefehler_text(office_teil_lesen(*p, "word/document.xml").error()),
              "Das Dokument ist grösser, als der Betrachter zulässt (der Teil "
              "„word/document.xml“). Zum Ansehen bitte in einem Office-Programm öffnen.");
    // The refused part leaves the budget untouched, so the next read starts from zero.
    EXPECT_EQ(p->gelesen(), 0u);
    const auto crc = office_teil_lesen(*p, "crc.xml");
    ASSERT_FALSE(crc);
    EXPECT_EQ(crc.error().art, Officefehler::Art::NichtLesbar);
}

TEST(Paket, MakroteileZaehlenEinmal) {
    const struct {
        std::vector<std::string> namen;
        std::uint64_t anzahl;
    } faelle[] = {{{"xl/vbaProject.bin", "word/vbaData.xml"}, 1},
                  {{"word/VBAPROJECT.BIN"}, 1},
                  {{"word/document.xml"}, 0}};
    for (const auto& f : faelle) {
        std::vector<Eintrag> e;
        for (const auto& n : f.namen) e.push_back({n, "x"});
        auto p = office_paket_oeffnen(zip_bauen(e), paketgrenzen_standard());
        ASSERT_TRUE(p);
        Warnzaehler w;
        // Two calls on one counter: each adds one per package, however many macro parts it has.
        // The first row has two such parts and ends at 1 * 2 = 2. The upper-case name in the
        // second row shows that this match ignores case.
        makroteile_vermerken(*p, w);
        makroteile_vermerken(*p, w);
        EXPECT_EQ(w.paare().empty() ? 0u : w.paare()[0].second, f.anzahl * 2);
    }
}

// Wraps the given Relationship elements in a root element with the package namespace, so each case
// spells out only what it varies.
std::string rels(std::string_view beziehungen) {
    return std::string(
               "<?xml version=\"1.0\"?><Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
           std::string(beziehungen) + "</Relationships>";
}

TEST(Paket, BeziehungenBleibenImPaket) {
    auto p = office_paket_oeffnen(
        zip_bauen(
            {{"ppt/slides/_rels/slide1.xml.rels",
              rels(
                  R"(<Relationship Id="rId2" Type="t/notesSlide" Target="../notesSlides/notesSlide1.xml"/>)"
                  R"(<Relationship Id="rId1" Type="t/x" Target="http://x" TargetMode="External"/>)"
                  R"(<Relationship Id="rId3" Type="t/y"/>)")},
             {"xl/_rels/workbook.xml.rels",
              rels(R"(<Relationship Id="a" Type="w" Target="worksheets/sheet1.xml"/>)"
                   R"(<Relationship Id="b" Type="w" Target="/xl/worksheets/sheet2.xml"/>)"
                   R"(<Relationship Id="a" Type="v" Target="./x/../y.xml"/>)")},
             {"_rels/.rels",
              rels(R"(<Relationship Id="r" Type="o" Target="word/document.xml"/>)")}}),
        paketgrenzen_standard());
    ASSERT_TRUE(p);
    // Only rId2 survives: the external target and the entry without a target are skipped without
    // an error. The target is resolved from the folder of the part, so
    // "../notesSlides/notesSlide1.xml" seen from ppt/slides becomes
    // ppt/notesSlides/notesSlide1.xml.
    auto folie = beziehungen_lesen(*p, "ppt/slides/slide1.xml", 100);
    ASSERT_TRUE(folie);
    EXPECT_EQ(*folie, (Beziehungen{{"rId2", {"ppt/notesSlides/notesSlide1.xml", "t/notesSlide"}}}));
    // Id "a" occurs twice and the later entry wins: "./x/../y.xml" from xl becomes xl/y.xml. A
    // target with a leading slash counts from the package root instead.
    auto mappe = beziehungen_lesen(*p, "xl/workbook.xml", 100);
    ASSERT_TRUE(mappe);
    EXPECT_EQ(*mappe,
              (Beziehungen{{"a", {"xl/y.xml", "v"}}, {"b", {"xl/worksheets/sheet2.xml", "w"}}}));
    // An empty part name selects the relationships of the package itself, in _rels/.rels.
    EXPECT_EQ(beziehungen_lesen(*p, "", 100).value().at("r").ziel, "word/document.xml");
    // A part without a relationships file gives an empty map, not an error.
    EXPECT_TRUE(beziehungen_lesen(*p, "word/document.xml", 100).value().empty());

    // One unusable internal target fails the whole read. "../../x.xml" climbs two folders from xl,
    // which has only one above it, while ".." ends exactly at the root, names no part and gets a
    // different message. The http target lacks TargetMode="External" and is therefore judged as an
    // internal path.
    const struct {
        std::string ziel;
        std::string text;
    } boese[] = {
        {"../../x.xml", "Das Dokument ist nicht lesbar: Dokumentverweis verlässt das Paket."},
        {"http://example.org/a",
         "Das Dokument ist nicht lesbar: Ungültiger interner Dokumentverweis."},
        {"a\\b.xml", "Das Dokument ist nicht lesbar: Ungültiger interner Dokumentverweis."},
        {"a.xml#x", "Das Dokument ist nicht lesbar: Ungültiger interner Dokumentverweis."},
        {std::string(513, 'a'),
         "Das Dokument ist nicht lesbar: Ungültiger interner Dokumentverweis."},
        {"..", "Das Dokument ist nicht lesbar: Ungültiger Dokumentpfad."}};
    for (const auto& b : boese) {
        auto q = office_paket_oeffnen(
            zip_bauen({{"xl/_rels/workbook.xml.rels",
                        rels("<Relationship Id=\"x\" Type=\"t\" Target=\"" + b.ziel + "\"/>")}}),
            paketgrenzen_standard());
        ASSERT_TRUE(q);
        auto r = beziehungen_lesen(*q, "xl/workbook.xml", 100);
        ASSERT_FALSE(r) << b.ziel;
        EXPECT_EQ(officefehler_text(r.error()), b.text) << b.ziel;
    }
}

}  // namespace
}  // namespace kelvo::dokument
