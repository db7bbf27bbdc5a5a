/*
 * Checks the four office tools from the outside: documents are filed in a test store, a tool is
 * called by name with JSON arguments, and the answer or the exact error text is compared. The
 * fixture Buerodokumente supplies the filing and calling helpers, and its calls run in
 * conversation 1. A document filed under another conversation serves as the case outside the
 * topic. Two tests at the end need no store and check the splitting into lines and the table of
 * bodies.
 */
#include "mitarbeiter/dokumente/buerodokumente.hpp"

#include <gtest/gtest.h>

#include "app/arbeitsunterlagen/praesentation.hpp"
#include "app/arbeitsunterlagen/unterlage.hpp"
#include "dokument/testdata/zip_bauen.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_koerper.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The hash expected in the source line for a.txt with the content "Hallo"; changing that content
// in the presentation test means changing this value too.
constexpr const char* kShaA = "753692ec36adb4c794c973945eb2a99c1649703ea6f76bf259abb4fb838e013e";

// GoogleTest builds a new fixture for each test, so documents filed in one test are not seen by
// the next.
struct Buerodokumente : ::testing::Test {
    test::Ablage a;
    std::int64_t ablegen(std::string_view name, std::string_view bytes,
                         std::int64_t gespraech = 1) {
        auto id = arbeitsdokument_ablegen(a.db.verbindung, gespraech, name, bytes,
                                          json{{"art", "dateiauswahl"}});
        // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
        // returns a value. After a failure the id is -1, which the tools reject as not belonging
        // to the topic.
        EXPECT_TRUE(id) << id.error();
        return id ? *id : -1;
    }
    // A stored text file whose text is then replaced, for the comparison.
    std::int64_t mit_text(std::string_view name, const std::string& text) {
        // The name also serves as the file's bytes, so two names give two hashes. Only the text
        // column is replaced afterwards and the hash stays, which lets a test pair equal texts
        // with different bytes.
        const auto id = ablegen(name, name);
        auto r =
            a.db.verbindung.ausfuehren("UPDATE arbeitsdokumente SET text=? WHERE id=?", text, id);
        EXPECT_TRUE(r);
        return id;
    }
    // Goes through the dispatcher and not straight to a body, so the lookup by name is tested
    // along with each tool.
    Ergebnis<json> rufen(std::string_view name, const json& argumente) {
        return office_dokumente_werkzeug_ausfuehren(a.db.verbindung, 1, name, argumente);
    }
};

TEST_F(Buerodokumente, InspektionSeitenweiseNachZeichen) {
    // A presentation whose inspection is about 30,000 characters long.
    app::PresentationSpec p{"Lang", {}};
    // Six slides with 450 characters of body and 4,500 of notes make 29,700 characters, before the
    // JSON around them is added.
    for (int i = 0; i < 6; ++i)
        p.slides.push_back({"Folie", {std::string(450, 'x')}, std::string(4'500, 'n')});
    auto bytes = app::pptx_writer(p);
    ASSERT_TRUE(bytes) << bytes.error();
    const auto id = ablegen("lang.pptx", *bytes);
    auto erste = rufen("documents.inspect_office", {{"id", id}});
    ASSERT_TRUE(erste) << erste.error();
    const auto gesamt = (*erste)["totalCharacters"].get<std::uint64_t>();
    // The two limits guarantee exactly three pages of 12,000: more than two full pages and at most
    // three. The offsets used below depend on that.
    ASSERT_GT(gesamt, 24'000u);
    ASSERT_LE(gesamt, 36'000u);
    EXPECT_EQ((*erste)["offset"], 0);
    EXPECT_EQ((*erste)["nextOffset"], 12'000);
    EXPECT_EQ((*erste)["format"], "json");
    EXPECT_EQ((*erste)["savedVersion"], true);
    // size() counts bytes; it matches the page length in characters because this page holds ASCII
    // alone.
    EXPECT_EQ((*erste)["text"].get<std::string>().size(), 12'000u);
    auto zweite = rufen("documents.inspect_office", {{"id", id}, {"offset", 12'000}});
    EXPECT_EQ((*zweite)["nextOffset"], 24'000);
    auto dritte = rufen("documents.inspect_office", {{"id", id}, {"offset", 24'000}});
    // The third page reaches the end, so there is no further position.
    EXPECT_EQ((*dritte)["nextOffset"], nullptr);
    // Stuck together the pages are the whole inspection, which reads as JSON.
    const auto ganz = (*erste)["text"].get<std::string>() + (*zweite)["text"].get<std::string>() +
                      (*dritte)["text"].get<std::string>();
    EXPECT_EQ(json::parse(ganz)["kind"], "presentation");
    // Reading exactly at the end is allowed and gives an empty page, while one character further
    // is an error.
    auto ende = rufen("documents.inspect_office", {{"id", id}, {"offset", gesamt}});
    EXPECT_EQ((*ende)["text"], "");
    EXPECT_EQ((*ende)["nextOffset"], nullptr);
    EXPECT_EQ(rufen("documents.inspect_office", {{"id", id}, {"offset", gesamt + 1}}).error().text,
              "Leseposition liegt außerhalb des Dokuments.");
    // None of these is a non-negative integer, so each call starts at 0 instead of failing.
    for (const json& unbrauchbar : {json(-5), json(2.5), json("12"), json(nullptr)})
        EXPECT_EQ(
            (*rufen("documents.inspect_office", {{"id", id}, {"offset", unbrauchbar}}))["offset"],
            0);
}

TEST_F(Buerodokumente, VorlagenstileUndSeite) {
    const std::string w =
        R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
    // Builds a minimal DOCX package from two parts. The section has a page size but no margins,
    // and the style definitions are the part that varies between the cases.
    const auto docx = [&](std::string stile) {
        auto b = dokument::testdaten::zip_bauen(
            {{"word/document.xml", "<w:document " + w +
                                       "><w:body><w:sectPr><w:pgSz w:w=\"11906\" "
                                       "w:h=\"16838\"/></w:sectPr></w:body></w:document>"},
             {"word/styles.xml", "<w:styles " + w + ">" + stile + "</w:styles>"}});
        return std::string(b.begin(), b.end());
    };
    const auto gut = ablegen(
        "vorlage.docx",
        docx(
            R"(<w:style w:type="paragraph" w:styleId="Normal"><w:rPr><w:sz w:val="22"/></w:rPr></w:style>)"));
    auto r = rufen("documents.read_styles", {{"id", gut}});
    ASSERT_TRUE(r) << r.error();
    // Word stores font sizes in half points, so the value 22 is reported as 11.0.
    EXPECT_EQ((*r)["styles"].dump(), R"([{"fontSize":11.0,"kind":"paragraph","name":"Normal"}])");
    // Page sizes are twentieths of a point: 11906 / 1440 inches times 25.4 gives about 210.00861
    // mm.
    EXPECT_NEAR((*r)["page"]["widthMm"].get<double>(), 210.00861, 1e-5);
    // Without margins in the document the key is left out.
    EXPECT_FALSE((*r)["page"].contains("topMm"));
    EXPECT_EQ((*r)["sections"], 1);
    EXPECT_EQ((*r)["name"], "vorlage.docx");
    EXPECT_EQ((*r)["limitations"].size(), 1u);
    // A is based on B and B on A, so following the inheritance would never end; the import has to
    // report this as an error.
    const auto zyklus = ablegen(
        "zyklus.docx",
        docx(
            R"(<w:style w:styleId="A"><w:basedOn w:val="B"/></w:style><w:style w:styleId="B"><w:basedOn w:val="A"/></w:style>)"));
    EXPECT_EQ(
        rufen("documents.read_styles", {{"id", zyklus}}).error().text,
        "Das Dokument ist nicht lesbar: Zyklische oder zu tiefe Vererbung der Formatvorlagen.");
    const auto text = ablegen("a.txt", "Hallo");
    EXPECT_NE(rufen("documents.read_styles", {{"id", text}}).error().text.find("Office-Dokument"),
              std::string::npos);
    // A DOCX that read_styles accepts is still refused by the inspection, with a message that is
    // not empty.
    auto docx_inspektion = rufen("documents.inspect_office", {{"id", gut}});
    ASSERT_FALSE(docx_inspektion);
    EXPECT_FALSE(docx_inspektion.error().text.empty());
}

TEST_F(Buerodokumente, VergleichDerGespeichertenTexte) {
    // One text ends its lines with LF and has a final line break, the other uses CRLF and has
    // none. Neither counts as a difference, so the only change left is the missing b: one equal
    // line at the start and one at the end.
    const auto abc = mit_text("abc.txt", "a\nb\nc\n");
    const auto ac = mit_text("ac.txt", "a\r\nc");
    auto r = rufen("documents.compare", {{"before", abc}, {"after", ac}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["firstChangedLine"], 2);
    EXPECT_EQ((*r)["beforeChangedRegion"], json({"b"}));
    // The after side has nothing between the equal lines, so its region is an empty array.
    EXPECT_EQ((*r)["afterChangedRegion"], json::array());
    EXPECT_EQ((*r)["beforeChangedLineCount"], 1);
    EXPECT_EQ((*r)["afterChangedLineCount"], 0);
    EXPECT_EQ((*r)["identicalBytes"], false);
    EXPECT_EQ((*r)["truncated"], false);
    EXPECT_EQ((*r)["before"], json({{"id", abc},
                                    {"name", "abc.txt"},
                                    {"sha256", a.text("SELECT sha FROM arbeitsdokumente WHERE id=" +
                                                      std::to_string(abc))}}));

    // The same document on both sides is allowed and leaves no changed line to name.
    auto gleich = rufen("documents.compare", {{"before", abc}, {"after", abc}});
    EXPECT_EQ((*gleich)["identicalBytes"], true);
    EXPECT_EQ((*gleich)["identicalExtractedText"], true);
    EXPECT_EQ((*gleich)["firstChangedLine"], nullptr);

    // JSON texts differing in layout, member order and number notation compare equal.
    const auto j1 = mit_text("j1.txt", R"({"b":1.50,"a":[1e2]})");
    const auto j2 = mit_text("j2.txt", "{ \"a\": [100.0],\n \"b\": 1.5 }");
    auto js = rufen("documents.compare", {{"before", j1}, {"after", j2}});
    EXPECT_EQ((*js)["identicalExtractedText"], true);
    // The texts match after being laid out, yet the bytes differ because the two files were filed
    // under different names.
    EXPECT_EQ((*js)["identicalBytes"], false);

    std::string viel_a, viel_b;
    // No line of one text occurs in the other, so the region spans all 1,000 lines; the answer
    // shows 400 of them but still reports the full count.
    for (int i = 0; i < 1'000; ++i) {
        viel_a += "a" + std::to_string(i) + "\n";
        viel_b += "b" + std::to_string(i) + "\n";
    }
    auto gross = rufen("documents.compare", {{"before", mit_text("va.txt", viel_a)},
                                             {"after", mit_text("vb.txt", viel_b)}});
    EXPECT_EQ((*gross)["beforeChangedRegion"].size(), 400u);
    EXPECT_EQ((*gross)["beforeChangedLineCount"], 1'000);
    EXPECT_EQ((*gross)["truncated"], true);

    const auto anhang = mit_text("mehr.txt", "a\nb\nc\nd\ne\n");
    auto mehr = rufen("documents.compare", {{"before", abc}, {"after", anhang}});
    EXPECT_EQ((*mehr)["firstChangedLine"], 4);
    EXPECT_EQ((*mehr)["beforeChangedLineCount"], 0);

    // This file is stored without extracted text, so the comparison is refused instead of showing
    // all lines as added.
    const auto pdf = ablegen("leer.pdf", "%PDF-1.7 x");
    EXPECT_EQ(rufen("documents.compare", {{"before", abc}, {"after", pdf}}).error().text,
              "Beide Dokumente müssen zuerst vollständig als Text ausgewertet werden.");
}

TEST_F(Buerodokumente, KennungenUndNamen) {
    auto fremd = gespraech_anlegen(a.db, "Fremd", 1);
    ASSERT_TRUE(fremd);
    // Filed under the second conversation, so the id exists but lies outside the topic that rufen
    // uses.
    const auto anderswo = ablegen("x.txt", "x", *fremd);
    const std::string themenfremd(kDokumentNichtImThema);
    // Ids must be JSON integers within the signed 64-bit range: 3.0 and 1e2 fail as floating-point
    // numbers, "3" as a string and 9223372036854775808 as one above the maximum. An id from
    // another topic, an unknown one and -1 get the same message. If both ids of a comparison are
    // unusable, before is named first. The tool name is case-sensitive, as documents.Compare
    // shows.
    const struct {
        const char* werkzeug;
        json argumente;
        std::string erwartet;
    } faelle[] = {
        {"documents.inspect_office", json::object(), "Dokumentkennung fehlt."},
        {"documents.inspect_office", {{"id", 3.0}}, "Dokumentkennung fehlt."},
        {"documents.inspect_office", {{"id", "3"}}, "Dokumentkennung fehlt."},
        {"documents.read_styles", {{"id", nullptr}}, "Vorlagenkennung fehlt."},
        {"documents.read_styles", json::array({1}), "Vorlagenkennung fehlt."},
        {"documents.inspect_office", {{"id", 9223372036854775808ULL}}, "Dokumentkennung fehlt."},
        {"documents.compare", {{"before", nullptr}, {"after", "x"}}, "Ausgangsdokument fehlt."},
        {"documents.compare", {{"before", 1}, {"after", nullptr}}, "Vergleichsdokument fehlt."},
        {"documents.compare", {{"after", 1}}, "Ausgangsdokument fehlt."},
        {"documents.compare", {{"before", 1}, {"after", 1e2}}, "Vergleichsdokument fehlt."},
        {"documents.compare", {{"before", anderswo}, {"after", anderswo}}, themenfremd},
        {"documents.inspect_office", {{"id", 9'999}}, themenfremd},
        {"documents.inspect_office", {{"id", -1}}, themenfremd},
        {"documents.Compare", {{"before", 1}, {"after", 1}}, "Unbekanntes Dokumentwerkzeug."},
        {"dokumente.liste", json::object(), "Unbekanntes Dokumentwerkzeug."},
    };
    for (const auto& f : faelle) {
        auto r = rufen(f.werkzeug, f.argumente);
        // Fatal on purpose of the next line: the error may only be read if the call has failed.
        ASSERT_FALSE(r) << f.werkzeug << " " << f.argumente.dump();
        EXPECT_EQ(r.error().text, f.erwartet) << f.werkzeug << " " << f.argumente.dump();
    }
}

TEST_F(Buerodokumente, PraesentationMitQuellenInDenNotizen) {
    const auto quelle = ablegen("a.txt", "Hallo");
    // Slides come in two forms, as an object with named fields and as an array of title and body;
    // the second has no notes.
    const json folien =
        json::parse(R"([{"title":"Eins","body":["x"],"notes":"Sprecher"},["Zwei",[]]])");
    auto r = rufen("documents.create_presentation",
                   {{"title", "Plan: Q1/Q2"}, {"slides", folien}, {"sources", {quelle}}});
    ASSERT_TRUE(r) << r.error();
    const auto id = (*r)["documentId"].get<std::int64_t>();
    EXPECT_EQ((*r)["dokument"], id);
    // The colon and the slash of the title are replaced by underscores in the file name.
    EXPECT_EQ((*r)["name"], "Plan_ Q1_Q2.pptx");
    EXPECT_EQ((*r)["slideCount"], 2);
    EXPECT_EQ((*r)["created"], true);
    EXPECT_EQ((*r)["receipt"], json({{"kind", "document"}, {"state", "confirmed"}}));
    // The stored origin is compared as text, so the keys have to appear in sorted order.
    EXPECT_EQ(a.text("SELECT quelle FROM arbeitsdokumente WHERE id=" + std::to_string(id)),
              R"({"art":"erstellt","entwurf":true,"format":"pptx","slideCount":2})");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM dokument_quellen WHERE dokument=" + std::to_string(id) +
                     " AND quelle=" + std::to_string(quelle)),
              1);
    // The stored inspection shows the notes of both slides ending in the source line.
    auto inspektion = rufen("documents.inspect_office", {{"id", id}});
    ASSERT_TRUE(inspektion);
    const auto folienliste = json::parse((*inspektion)["text"].get<std::string>())["slides"];
    const std::string zeile =
        "Quelle: a.txt · Dokument " + std::to_string(quelle) + " · SHA256 " + kShaA;
    ASSERT_EQ(folienliste.size(), 2u);
    // The inspection returns notes as a list of lines. The source text begins with a line break,
    // so the first slide keeps its own line before it and the second, which had no notes, starts
    // with an empty one.
    EXPECT_EQ(folienliste[0]["notes"], json({"Sprecher", zeile}));
    EXPECT_EQ(folienliste[1]["notes"], json({"", zeile}));

    auto fremd = gespraech_anlegen(a.db, "Fremd", 1);
    const auto anderswo = ablegen("y.txt", "y", *fremd);
    // Counted after the foreign document has been filed, so the comparison at the end sees only
    // what the failing calls leave behind.
    const auto vorher = a.zahl("SELECT count(*) FROM arbeitsdokumente");
    json dritte_zu_lang = folien;
    // Thirteen paragraphs are one more than the twelve allowed, and the message has to name slide
    // 3.
    dritte_zu_lang.push_back({{"title", "Drei"}, {"body", std::vector<std::string>(13, "p")}});
    // The rows also fix the order of the checks: with an empty slide list and no sources, the
    // complaint is about the slides. In the last row the 19,990 characters of notes pass the first
    // check; the source line, whose hash alone has 64 characters, then takes them over 20,000, and
    // the call must still fail.
    const struct {
        json argumente;
        std::string erwartet;
    } faelle[] = {
        {{{"title", "T"}, {"slides", folien}}, "Quellenliste fehlt."},
        {{{"title", "T"}, {"slides", folien}, {"sources", nullptr}}, "Quellenliste fehlt."},
        {{{"title", "T"}, {"slides", folien}, {"sources", {{"a", 1}}}}, "Quellenliste fehlt."},
        // The presentation is checked before its sources are read.
        {{{"title", "T"}, {"slides", json::array()}},
         "Präsentationen brauchen einen Titel und 1–50 Folien."},
        {{{"title", "T"}, {"slides", folien}, {"sources", {"1"}}}, "Ungültige Quellenkennung."},
        {{{"title", "T"}, {"slides", folien}, {"sources", {anderswo}}},
         std::string(kDokumentNichtImThema)},
        {{{"title", "T"}, {"slides", dritte_zu_lang}, {"sources", json::array()}},
         "Folie 3: Titel bis 180 Zeichen, höchstens zwölf Absätze mit je 500 Zeichen und 20.000 "
         "Zeichen Sprechernotizen."},
        {{{"title", "T"}, {"slides", json::array()}, {"sources", json::array()}},
         "Präsentationen brauchen einen Titel und 1–50 Folien."},
        {{{"title", "T"},
          {"slides", json::parse(R"([{"title":"a","body":[],"notes":null}])")},
          {"sources", json::array()}},
         "invalid type"},
        // Source lines that push the notes past 20,000 characters.
        {{{"title", "T"},
          {"slides",
           json::array(
               {{{"title", "a"}, {"body", json::array()}, {"notes", std::string(19'990, 'n')}}})},
          {"sources", {quelle}}},
         "Folie 1: Titel bis 180 Zeichen"},
    };
    for (const auto& f : faelle) {
        auto e = rufen("documents.create_presentation", f.argumente);
        ASSERT_FALSE(e) << f.argumente.dump().substr(0, 200);
        // Searches for a part of the message, so a row may give just its beginning.
        EXPECT_NE(e.error().text.find(f.erwartet), std::string::npos) << e.error().text;
    }
    // No refused call may have filed a document.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeitsdokumente"), vorher);
}

TEST(Vergleichszeilen, JsonWirdGegliedertSonstZeilen) {
    using V = std::vector<std::string>;
    // Members are sorted and take one line each, while empty arrays and objects stay on the line
    // of their key.
    EXPECT_EQ(vergleichszeilen(R"({"b":[],"a":{}})"),
              (V{"{", R"(  "a": {},)", R"(  "b": [])", "}"}));
    EXPECT_EQ(vergleichszeilen("7"), V{"7"});
    // Text that does not parse as JSON is split as it is: CRLF ends a line, but a lone CR at the
    // end remains part of it.
    EXPECT_EQ(vergleichszeilen("{kein json\r\nzwei\r"), (V{"{kein json", "zwei\r"}));
    // Empty text has no lines at all, not one empty line.
    EXPECT_EQ(vergleichszeilen(""), V{});
}

// Each office-file card has exactly one body here.
TEST(Buerodokumentkoerper, JedeKarteHatIhrenKoerper) {
    // The whole table is passed in, so an entry added to dokumentkoerper is covered without
    // changing this test.
    test::koerper_gehoeren_den_karten(Weg::Bueodokumente, dokumentkoerper());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
