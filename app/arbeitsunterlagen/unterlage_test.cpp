/*
 * Checks the work papers from the model's JSON to the finished bytes. Records are read and written
 * back, limits and format names are run through arbeitsunterlage_erstellen, and the XML and line
 * helpers are called directly. The DOCX and XLSX packages are then unpacked by test::zuruecklesen,
 * so their content is judged by what a reader gets back and not by the raw XML. Most tests are
 * tables of input and expected text, where an empty expected text stands for success.
 */
#include "app/arbeitsunterlagen/unterlage.hpp"

#include <gtest/gtest.h>

#include "app/arbeitsunterlagen/testdata/zuruecklesen.hpp"
#include "core/json.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// The section's text mixes both line endings and holds an empty line, and one cell needs all four
// XML escapes plus a bare apostrophe. The DOCX test relies on exactly these texts.
Unterlage beispiel() {
    return {"Bericht",
            {{"Lage", "a\r\n\r\nb\n"}},
            {{"Zahlen", {"Name", "Wert"}, {{"Nord", "1,5"}, {"Süd", "R&D <x> \"q\" 'y'"}}}}};
}

// Reading checks shape and types, not limits: the third case has two columns and a row with one
// cell and is still accepted. That mismatch is refused later, with kTabellenGrenzen.
TEST(Unterlage, LiestObjektUndPositionenUndLehntFremdesAb) {
    const struct {
        const char* eingabe;
        const char* fehler;  // empty: read
    } faelle[] = {
        {R"({"titel":"T","abschnitte":[],"tabellen":[]})", ""},
        {R"(["T",[["Ü","x"]],[["Tab",["a"],[]]]])", ""},
        {R"({"titel":"T","abschnitte":[],"tabellen":[{"titel":"x","spalten":["a","b"],"zeilen":[["1"]]}]})",
         ""},
        {R"({"titel":"T","abschnitte":[],"tabellen":[],"extra":1})",
         "unknown field `extra`, expected one of `titel`, `abschnitte`, `tabellen`"},
        {R"({"titel":"T","abschnitte":[{"ueberschrift":"a","text":"b","x":1}],"tabellen":[]})",
         "unknown field `x`, expected `ueberschrift` or `text`"},
        {R"({"titel":"T","abschnitte":[]})", "missing field `tabellen`"},
        {R"({"titel":"T","abschnitte":[],"tabellen":[{"titel":"x","spalten":["a"],"zeilen":[[3]]}]})",
         "invalid type"},
        {R"("nur Text")", "expected struct Unterlage"},
        {R"(["T",[]])", "invalid length 2"},
        {R"(null)", "expected struct Unterlage"},
    };
    // The input must parse as JSON in every case, so a failure further down comes from the record
    // reader and not from broken test text.
    for (const auto& f : faelle) {
        auto wert = core::json::parse(f.eingabe);
        ASSERT_TRUE(wert) << f.eingabe;
        auto u = unterlage_lesen(*wert);
        if (std::string_view(f.fehler).empty()) {
            // The streamed error is evaluated only when the assertion fails, so error() is not
            // called on a good result.
            ASSERT_TRUE(u) << f.eingabe << ": " << u.error();
            // Written and read again, the record stays the same.
            auto wieder = unterlage_lesen(core::json::to_value(*u));
            ASSERT_TRUE(wieder);
            EXPECT_EQ(*wieder, *u);
        } else {
            ASSERT_FALSE(u) << f.eingabe;
            // A substring is enough here, because the reader may put more text around the part
            // that matters.
            EXPECT_NE(u.error().find(f.fehler), std::string::npos) << u.error();
        }
    }
    // The keys follow the order in json_fields. The positional form read above depends on that
    // order too, so moving a field there changes the written bytes and the meaning of arrays.
    EXPECT_EQ(
        core::json::to_json(Unterlage{"T", {{"a", "b"}}, {{"x", {"s"}, {{"z"}}}}}),
        R"({"titel":"T","abschnitte":[{"ueberschrift":"a","text":"b"}],"tabellen":[{"titel":"x","spalten":["s"],"zeilen":[["z"]]}]})");
}

TEST(Unterlage, GrenzenUndFormateMitIhrenTexten) {
    // Each case starts from a valid record with one table of two columns and one row and changes
    // one thing, so the message can be traced to that change.
    const auto mit = [](auto aendern) {
        Unterlage u{"Titel", {}, {{"T", {"a", "b"}, {{"1", "2"}}}}};
        aendern(u);
        return u;
    };
    // The constants are string views, which do not convert to std::string implicitly; the table's
    // third column needs owned strings.
    const std::string grenzen(kUnterlageGrenzen), tabellen(kTabellenGrenzen),
        format(kFormatUnbekannt);
    // The title cases show that 200 characters pass while a leading space makes 201 and fails, so
    // the space is counted. A title of whitespace alone counts as none.
    const struct {
        Unterlage u;
        const char* format;
        std::string erwartet;  // empty: written
    } faelle[] = {
        {mit([](Unterlage& u) { u.titel = std::string(200, 'x'); }), "md", ""},
        {mit([](Unterlage& u) { u.titel = " " + std::string(200, 'x'); }), "md", grenzen},
        {mit([](Unterlage& u) { u.titel = " \t\n"; }), "md", grenzen},
        {mit([](Unterlage& u) { u.abschnitte.resize(101); }), "md", grenzen},
        {mit([](Unterlage& u) { u.tabellen.resize(13, u.tabellen[0]); }), "md", grenzen},
        {mit([](Unterlage& u) {
             // The text alone fills the 2,097,152 bytes, so whatever else is counted, such as the
             // titles, takes the record over the limit.
             u.abschnitte = {{"a", std::string(2'097'152, 'x')}};
         }),
         "md", grenzen},
        {mit([](Unterlage& u) {
             // The rows go as well, so the missing columns are the one rule broken; a row of two
             // cells would also fail the comparison with the column count.
             u.tabellen[0].spalten.clear();
             u.tabellen[0].zeilen.clear();
         }),
         "md", tabellen},
        {mit([](Unterlage& u) {
             // One column above the limit of 50, again without rows, so that no row of the wrong
             // width can cause the same message.
             u.tabellen[0].spalten.assign(51, "s");
             u.tabellen[0].zeilen.clear();
         }),
         "md", tabellen},
        {mit([](Unterlage& u) {
             // 5,001 rows fail and the 5,000 of the next case pass, which fixes the limit as
             // inclusive. The two cases after that combine a short row with "md" and with the
             // unknown format "DOCX": both give the table message, so the record is checked before
             // the format name.
             u.tabellen[0].zeilen.assign(5'001, {"1", "2"});
         }),
         "md", tabellen},
        {mit([](Unterlage& u) {
             u.tabellen[0].zeilen.assign(5'000, {"1", "2"});
         }),
         "md", ""},
        {mit([](Unterlage& u) { u.tabellen[0].zeilen[0].pop_back(); }), "md", tabellen},
        {mit([](Unterlage& u) { u.tabellen[0].zeilen[0].pop_back(); }), "DOCX", tabellen},
        {mit([](Unterlage&) {}), "DOCX", format},
        {mit([](Unterlage&) {}), "Docx", format},
        {mit([](Unterlage&) {}), "pdf", format},
        {mit([](Unterlage& u) { u.tabellen[0].zeilen[0][1] = std::string(32'768, 'x'); }), "xlsx",
         std::string(kZelleZuLang)},
        {mit([](Unterlage& u) { u.tabellen[0].zeilen[0][1] = std::string(32'767, 'x'); }), "xlsx",
         ""},
        {mit([](Unterlage& u) { u.tabellen[0].zeilen[0][1] = std::string(32'768, 'x'); }), "docx",
         ""},
        {mit([](Unterlage& u) { u.tabellen[0].zeilen[0][1] = std::string(32'768, 'x'); }), "md",
         ""},
        // Characters, not bytes: 32,767 umlauts are 65,534 bytes and still fit.
        {mit([](Unterlage& u) {
             // Counting bytes would refuse this cell, as "ä" takes two bytes in UTF-8.
             std::string z;
             for (int i = 0; i < 32'767; ++i) z += "ä";
             u.tabellen[0].zeilen[0][1] = z;
         }),
         "xlsx", ""},
    };
    for (const auto& f : faelle) {
        auto r = arbeitsunterlage_erstellen(f.u, f.format);
        if (f.erwartet.empty())
            EXPECT_TRUE(r) << f.format << ": " << r.error();
        else
            EXPECT_EQ(test::fehler_von(r), f.erwartet) << f.format;
    }
}

TEST(Unterlage, XmlTextVerliertVerboteneZeichenUndMaskiertVier) {
    // The first input is split into two literals because a hex escape takes every hex digit that
    // follows: "\x07b" would be one escape and not a control character before a "b". The last case
    // shows that an ampersand is escaped even where it already begins an entity.
    const struct {
        std::string ein, aus;
    } faelle[] = {
        {"a\x07"
         "b",
         "ab"},
        {"x\xEF\xBF\xBFy\xEF\xBF\xBE", "xy"},  // U+FFFF, U+FFFE
        {"R&D <a> \"z\" 'y'", "R&amp;D &lt;a&gt; &quot;z&quot; 'y'"},
        {"\t\n\r ü\xF0\x9F\x98\x80", "\t\n\r ü\xF0\x9F\x98\x80"},
        {"&amp;", "&amp;amp;"},
    };
    for (const auto& f : faelle) EXPECT_EQ(unterlage_xml_maskieren(f.ein), f.aus) << f.ein;
}

TEST(Unterlage, ZeilenTrennen) {
    using V = std::vector<std::string_view>;
    // An empty line in the middle is kept, unlike the one a final line feed would leave.
    EXPECT_EQ(zeilen_trennen("a\n\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(zeilen_trennen("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(zeilen_trennen(""), V{});
    // A carriage return without a line feed after it neither cuts the text nor is dropped, even at
    // the very end.
    EXPECT_EQ(zeilen_trennen("a\rb\r"), (V{"a\rb\r"}));
}

// The packages as independent readers see them: entry order, the fixed parts' sizes, dates,
// modes, Deflate, no extra fields; two runs give the same bytes.
TEST(Unterlage, PaketeInOrdnungUndGleichBeiGleicherEingabe) {
    platform::test::Testordner ordner;
    // The fixed sizes pin the parts that do not depend on the record. A change to one of those
    // templates must change its number here; the parts with -1 carry the record's content.
    const struct {
        const char* format;
        std::vector<std::pair<std::string, int>> eintraege;  // size -1: not fixed
    } faelle[] = {
        {"docx",
         {{"[Content_Types].xml", 539},
          {"_rels/.rels", 263},
          {"word/document.xml", -1},
          {"word/_rels/document.xml.rels", 250},
          {"word/styles.xml", 829}}},
        {"xlsx",
         {{"[Content_Types].xml", 523},
          {"_rels/.rels", 261},
          {"xl/workbook.xml", 276},
          {"xl/_rels/workbook.xml.rels", 262},
          {"xl/worksheets/sheet1.xml", -1}}},
    };
    for (const auto& f : faelle) {
        auto bytes = arbeitsunterlage_erstellen(beispiel(), f.format);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*arbeitsunterlage_erstellen(beispiel(), f.format), *bytes);
        const auto gelesen =
            test::zuruecklesen(ordner, "zip", std::string("a.") + f.format, *bytes);
        // An assertion, since the loop below uses the same index for both lists.
        ASSERT_EQ(gelesen.size(), f.eintraege.size()) << gelesen.dump();
        for (std::size_t i = 0; i < gelesen.size(); ++i) {
            const auto& e = gelesen[i];
            EXPECT_EQ(e["name"], f.eintraege[i].first);
            if (f.eintraege[i].second >= 0) {
                EXPECT_EQ(e["groesse"], f.eintraege[i].second);
            }
            EXPECT_EQ(e["datum"], json::parse("[1980,1,1,0,0,0]"));
            EXPECT_EQ(e["modus"], "0o644");
            // Method 8 is Deflate in the ZIP format; 0 would be stored without compression.
            EXPECT_EQ(e["kompression"], 8);
            EXPECT_EQ(e["extra"], 0);
            EXPECT_EQ(e["zip64"], false);
        }
    }
}

TEST(Unterlage, DocxWieWordLeserEsSieht) {
    platform::test::Testordner ordner;
    auto u = beispiel();
    // An empty section still gives its heading but no body paragraph: the expected list goes from
    // an empty "Heading 1" straight to "Zahlen".
    u.abschnitte.push_back({"", ""});
    // A table without rows keeps its header row, read back as [["x"]].
    u.tabellen.push_back({"Leer", {"x"}, {}});
    auto bytes = arbeitsunterlage_erstellen(u, "docx");
    ASSERT_TRUE(bytes);
    const auto d = test::zuruecklesen(ordner, "docx", "a.docx", *bytes);
    // The text "a\r\n\r\nb\n" becomes three paragraphs, "a", an empty one and "b", the same cut
    // that zeilen_trennen makes.
    EXPECT_EQ(d["absaetze"],
              json::parse(R"([["Title","Bericht"],["Heading 1","Lage"],["Normal","a"],["Normal",""],
                ["Normal","b"],["Heading 1",""],["Heading 1","Zahlen"],["Heading 1","Leer"]])"));
    EXPECT_EQ(
        d["tabellen"],
        json::parse(R"([[["Name","Wert"],["Nord","1,5"],["Süd","R&D <x> \"q\" 'y'"]],[["x"]]])"));
    EXPECT_EQ(d["titelgroesse"], 18.0);
}

TEST(Unterlage, XlsxWieTabellenleserEsSieht) {
    platform::test::Testordner ordner;
    Unterlage u{"Titel", {{"Kopf", "Zeile 1\nZeile 2"}}, {}};
    // The inner braces create one empty row, so zeilen[0] exists when the loop fills it.
    Tabelle breit{"Breit", {}, {{}}};
    // Fifty columns are the most the limits allow and reach past "Z", where column names grow to
    // two letters.
    for (int i = 1; i <= 50; ++i) {
        breit.spalten.push_back("S" + std::to_string(i));
        breit.zeilen[0].push_back("w" + std::to_string(i));
    }
    u.tabellen.push_back(breit);
    auto bytes = arbeitsunterlage_erstellen(u, "xlsx");
    ASSERT_TRUE(bytes) << bytes.error();
    const auto x = test::zuruecklesen(ordner, "xlsx", "a.xlsx", *bytes);
    EXPECT_EQ(x["blatt"], "Arbeitsunterlage");
    const auto& z = x["zellen"];
    EXPECT_EQ(z["A1"], "Titel");
    EXPECT_FALSE(z.contains("B1"));
    EXPECT_EQ(z["A2"], "Kopf");
    // A section's text stays in one cell with its line break; it is not spread over rows as the
    // DOCX writer spreads it over paragraphs.
    EXPECT_EQ(z["A3"], "Zeile 1\nZeile 2");
    EXPECT_EQ(z["A4"], "Breit");
    EXPECT_EQ(z["AA5"], "S27");
    // Column 50 is 26 + 24, so "A" followed by the 24th letter, "X". Row 5 is the header, below
    // the table's title in row 4.
    EXPECT_EQ(z["AX5"], "S50");
    EXPECT_EQ(z["AA6"], "w27");
    EXPECT_EQ(z["Z6"], "w26");
}

TEST(Unterlage, MarkdownOhneMaskierung) {
    Unterlage u{"T <1>",
                {{"A", "x\ny"}},
                {{"Tab", {"a", "b"}, {{"1", "2"}, {"3", "4"}}}, {"Leer", {"c"}, {}}}};
    // Nothing is escaped, so "<1>" stays as it is. A table with rows ends in a single line feed
    // before the next heading, one without rows in an empty line; the comparison is exact and
    // covers both.
    EXPECT_EQ(markdown_schreiben(u),
              "# T <1>\n\n## A\n\nx\ny\n\n## Tab\n\na | b\n--- | ---\n1 | 2\n3 | 4\n"
              "## Leer\n\nc\n---\n\n");
    EXPECT_EQ(markdown_schreiben(Unterlage{"Nur", {}, {}}), "# Nur\n\n");
}

}  // namespace
}  // namespace kelvo::app
