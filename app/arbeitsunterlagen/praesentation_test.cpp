/*
 * Pins down how an outline is read from JSON, which limits it must keep and what the written
 * package holds. Reading is checked through praesentation_lesen alone, the limits through
 * pptx_writer. The finished file goes to an independent ZIP reader for names, order and metadata,
 * while the XML is searched in the uncompressed lists from pptx_eintraege. Part names, font sizes
 * and counts stand literally in the tests, so a change in the package layout shows up here.
 */
#include "app/arbeitsunterlagen/praesentation.hpp"

#include <gtest/gtest.h>

#include "app/arbeitsunterlagen/testdata/zuruecklesen.hpp"
#include "core/json.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// The presentation title must differ from the slide's own texts, because a later test searches the
// entries to prove that it is absent.
PresentationSpec eine_folie() { return {"Vortrag", {{"Erste", {"Punkt"}, ""}}}; }

// A missing name is recorded as a failure without ending the test. The empty string returned then
// makes a following search for expected text fail too, instead of reading an invalid entry.
std::string eintrag(const Eintragsliste& e, std::string_view name) {
    for (const auto& [n, inhalt] : e)
        if (n == name) return inhalt;
    ADD_FAILURE() << name;
    return {};
}

// Records may come as objects with keys in either order or as arrays by position. Reading judges
// shape and not limits: an outline with no slides is read here, though the writer refuses it.
TEST(Praesentation, LiestObjektUndPositionenStreng) {
    const struct {
        const char* eingabe;
        const char* fehler;  // empty: read
    } faelle[] = {
        {R"({"title":"T","slides":[{"title":"a","body":[]}]})", ""},
        {R"({"slides":[["a",["x"]],["b",[],"n"]],"title":"T"})", ""},
        {R"(["T",[]])", ""},
        {R"({"title":"T","slides":[{"title":"a","body":[],"notes":null}]})", "invalid type"},
        {R"({"title":"T","slides":[["a"]]})", "invalid length 1"},
        {R"({"title":"T","slides":[["a",[],"n","x"]]})", "invalid length"},
        {R"({"title":"T","slides":[{"title":"a","body":[],"layout":"x"}]})",
         "unknown field `layout`"},
        {R"({"title":"T","slides":[],"sources":[]})", "unknown field `sources`"},
        {R"({"title":"T","slides":[{"title":"a","body":"x"}]})", "invalid type"},
        {R"({"title":"T","slides":[{"title":"a","body":[1]}]})", "invalid type"},
        {R"(["T"])", "invalid length 1"},
        {R"(7)", "expected struct PresentationSpec"},
    };
    for (const auto& f : faelle) {
        auto wert = core::json::parse(f.eingabe);
        ASSERT_TRUE(wert) << f.eingabe;
        auto p = praesentation_lesen(*wert);
        if (std::string_view(f.fehler).empty()) {
            ASSERT_TRUE(p) << f.eingabe << ": " << p.error();
        } else {
            // The error text exists only in a failed result, so this check has to end the test
            // before error() is used.
            ASSERT_FALSE(p) << f.eingabe;
            EXPECT_NE(p.error().find(f.fehler), std::string::npos) << p.error();
        }
    }
    // The input names slides first and leaves the notes out. Writing it back shows the declared
    // field order and the default for the notes, an empty string.
    auto p = praesentation_lesen(json::parse(R"({"slides":[["a",["x"]]],"title":"T"})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(core::json::to_json(*p),
              R"({"title":"T","slides":[{"title":"a","body":["x"],"notes":""}]})");
}

TEST(Praesentation, GrenzenMitIhrenTexten) {
    // Starts from a valid outline of three slides and applies one change, so a refused row can be
    // traced to that change alone.
    const auto mit = [](auto aendern) {
        PresentationSpec p{"Titel", {{"A", {"x"}, ""}, {"B", {}, ""}, {"C", {}, ""}}};
        aendern(p);
        return p;
    };
    // The changes go to slides[2], and the message counts from one, hence "Folie 3".
    const std::string titel(kPraesentationGrenzen), gross(kPraesentationZuGross),
        folie3 =
            "Folie 3: Titel bis 180 Zeichen, höchstens zwölf Absätze mit je 500 Zeichen und "
            "20.000 Zeichen Sprechernotizen.";
    const struct {
        PresentationSpec p;
        std::string erwartet;
    } faelle[] = {
        {mit([](auto& p) { p.title = "   "; }), titel},
        {mit([](auto& p) { p.title = std::string(200, 't'); }), ""},
        {mit([](auto& p) { p.title = std::string(201, 't'); }), titel},
        {mit([](auto& p) { p.slides.clear(); }), titel},
        {mit([](auto& p) { p.slides.resize(50, p.slides[0]); }), ""},
        {mit([](auto& p) { p.slides.resize(51, p.slides[0]); }), titel},
        {mit([](auto& p) { p.slides[2].body.assign(13, "x"); }), folie3},
        {mit([](auto& p) { p.slides[2].body.assign(12, std::string(500, 'x')); }), ""},
        {mit([](auto& p) { p.slides[2].body = {std::string(501, 'x')}; }), folie3},
        {mit([](auto& p) { p.slides[2].title = " "; }), folie3},
        {mit([](auto& p) { p.slides[2].title = std::string(181, 'x'); }), folie3},
        {mit([](auto& p) { p.slides[2].notes = std::string(20'000, 'n'); }), ""},
        {mit([](auto& p) { p.slides[2].notes = std::string(20'001, 'n'); }), folie3},
        // Within every character limit, but umlauts take two bytes each.
        {mit([](auto& p) {
             const auto umlaute = [](std::size_t n) {
                 std::string s;
                 for (std::size_t i = 0; i < n; ++i) s += "ä";
                 return s;
             };
             // Per slide this gives 12 * 500 + 20,000 = 26,000 umlauts or 52,000 bytes, and
             // 2,600,000 bytes over 50 slides. That is above 2,097,152, although each field is
             // exactly at its own character limit.
             p.slides.assign(50,
                             {"F", std::vector<std::string>(12, umlaute(500)), umlaute(20'000)});
         }),
         gross},
    };
    for (const auto& f : faelle) {
        // Calling the writer instead of the check alone proves that it validates, and the accepted
        // edge cases are packed for real.
        auto r = pptx_writer(f.p);
        if (f.erwartet.empty())
            EXPECT_TRUE(r) << r.error();
        else
            EXPECT_EQ(test::fehler_von(r), f.erwartet);
    }
}

TEST(Praesentation, EineFolieHatFuenfzehnEintraegeInOrdnung) {
    platform::test::Testordner ordner;
    auto bytes = pptx_writer(eine_folie());
    ASSERT_TRUE(bytes) << bytes.error();
    // A second run must give the same bytes, so nothing such as the current time may enter the
    // archive.
    EXPECT_EQ(*pptx_writer(eine_folie()), *bytes);
    const auto z = test::zuruecklesen(ordner, "zip", "a.pptx", *bytes);
    ASSERT_EQ(z.size(), 15u);
    EXPECT_EQ(z[0]["name"], "ppt/presentation.xml");
    EXPECT_EQ(z[5]["name"], "ppt/slides/slide1.xml");
    EXPECT_EQ(z[6]["name"], "ppt/notesSlides/notesSlide1.xml");
    EXPECT_EQ(z[7]["name"], "[Content_Types].xml");
    EXPECT_EQ(z[14]["name"], "ppt/notesSlides/_rels/notesSlide1.xml.rels");
    for (const auto& e : z) {
        EXPECT_EQ(e["datum"], json::parse("[1980,1,1,0,0,0]"));
        EXPECT_EQ(e["modus"], "0o644");
        EXPECT_EQ(e["kompression"], 8);
        EXPECT_EQ(e["extra"], 0);
    }
    const auto teile = pptx_eintraege(eine_folie());
    EXPECT_NE(eintrag(teile, "ppt/presentation.xml").find(R"(<p:sldId id="256" r:id="slide1"/>)"),
              std::string::npos);
    // One slide gives 15 entries and each further slide adds four, so 50 slides give 15 + 49 * 4 =
    // 211.
    EXPECT_EQ(
        pptx_eintraege(PresentationSpec{"x", std::vector<SlideSpec>(50, {"F", {}, ""})}).size(),
        211u);
    // The presentation's title is written nowhere.
    for (const auto& [name, inhalt] : teile)
        EXPECT_EQ(inhalt.find("Vortrag"), std::string::npos) << name;
}

TEST(Praesentation, AbsaetzeGroessenUndNotizzeilen) {
    // Counts occurrences of a non-empty text; the search moves on by one byte, so overlapping ones
    // count as well.
    const auto zahl = [](const std::string& text, std::string_view teil) {
        std::size_t n = 0;
        for (auto p = text.find(teil); p != std::string::npos; p = text.find(teil, p + 1)) ++n;
        return n;
    };
    // Eight and nine paragraphs lie on either side of the change in font size, 2400 against 1800.
    // The other slides cover markup characters, mixed line ends, an empty body, an empty paragraph
    // and characters that XML forbids.
    PresentationSpec p{"T",
                       {{"A & <B> 'c'", std::vector<std::string>(8, "x"), "eins\r\nzwei\n"},
                        {"Neun", std::vector<std::string>(9, "y"), ""},
                        {"Leer", {}, ""},
                        {"Steuer\x07zeichen\xEF\xBF\xBF", {""}, "a\n\nb"}}};
    const auto teile = pptx_eintraege(p);
    const auto f1 = eintrag(teile, "ppt/slides/slide1.xml");
    EXPECT_EQ(zahl(f1, R"(sz="2400" b="0")"), 8u);
    EXPECT_NE(f1.find("<a:t>A &amp; &lt;B&gt; 'c'</a:t>"), std::string::npos);
    EXPECT_EQ(zahl(eintrag(teile, "ppt/slides/slide2.xml"), R"(sz="1800" b="0")"), 9u);
    // The line feed at the end closes "zwei" and opens no third paragraph.
    EXPECT_EQ(zahl(eintrag(teile, "ppt/notesSlides/notesSlide1.xml"), "<a:p><a:pPr/>"), 2u);
    // Empty notes and an empty body keep their shapes with the empty paragraph.
    const auto leer = R"(<a:p><a:endParaRPr lang="de-DE"/></a:p>)";
    EXPECT_NE(eintrag(teile, "ppt/notesSlides/notesSlide2.xml").find(leer), std::string::npos);
    EXPECT_NE(eintrag(teile, "ppt/slides/slide3.xml").find(leer), std::string::npos);
    const auto f4 = eintrag(teile, "ppt/slides/slide4.xml");
    EXPECT_NE(f4.find("<a:t>Steuerzeichen</a:t>"), std::string::npos);
    // A body with one empty string still gets a text run, unlike the body without paragraphs on
    // slide 3.
    EXPECT_NE(f4.find("<a:t></a:t>"), std::string::npos);
    // The blank line between "a" and "b" counts as a paragraph of its own.
    EXPECT_EQ(zahl(eintrag(teile, "ppt/notesSlides/notesSlide4.xml"), "<a:p><a:pPr/>"), 3u);
    EXPECT_NE(eintrag(teile, "ppt/slides/slide4.xml").find("<a:t>4</a:t>"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::app
