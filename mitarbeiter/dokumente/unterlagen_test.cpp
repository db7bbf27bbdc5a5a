/*
 * Runs the creation of work papers against a test store, with real rendering and storing. The
 * fixture puts one source document into topic 1, `papier` builds the arguments, and each test
 * changes the part it is about. Results are checked both in the returned JSON and by SQL on the
 * stored rows, because the sources section, the links and the viewer text show only there.
 */
#include "mitarbeiter/dokumente/unterlagen.hpp"

#include <gtest/gtest.h>

#include "app/arbeitsunterlagen/unterlage.hpp"
#include "core/json.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The hash the store gives for the fixture's source, whose content is "Hallo". A change to that
// content needs a new value here.
constexpr const char* kShaA = "753692ec36adb4c794c973945eb2a99c1649703ea6f76bf259abb4fb838e013e";

// Arguments for a valid paper with one section and one table. `quellen` takes any JSON so that
// tests can pass wrong types; a braced {"1"} is a list with one string, a plain "1" is just the
// string.
json papier(json quellen, json format = "docx") {
    json a{
        {"inhalt",
         {{"titel", "Bericht"},
          {"abschnitte", json::array({{{"ueberschrift", "Lage"}, {"text", "gut"}}})},
          {"tabellen", json::array({{{"titel", "Zahlen"},
                                     {"spalten", {"Region", "Wert"}},
                                     {"zeilen", json::array({json::array({"Nord", "1"}),
                                                             json::array({"Süd", "2,5"})})}}})}}},
        {"quellen", std::move(quellen)}};
    // A null format leaves the key out, which is how a test reaches the default format.
    if (!format.is_null()) a["format"] = std::move(format);
    return a;
}

// `quelle` is the id of a document in topic 1, the same topic `anlegen` writes to, so it is an
// allowed source in each test.
struct Unterlagen : ::testing::Test {
    test::Ablage a;
    std::int64_t quelle = 0;
    void SetUp() override {
        auto id = arbeitsdokument_ablegen(a.db.verbindung, 1, "a.txt", "Hallo",
                                          json{{"art", "dateiauswahl"}});
        ASSERT_TRUE(id) << id.error();
        quelle = *id;
    }
    Ergebnis<json> anlegen(const json& argumente) {
        return arbeitsunterlage_anlegen(a.db.verbindung, 1, argumente);
    }
};

TEST_F(Unterlagen, DocxMitQuellenabschnittUndVerknuepfung) {
    // The source is named twice on purpose: the text gets a line for each naming, the link table
    // only one row.
    auto r = anlegen(papier({quelle, quelle}));
    ASSERT_TRUE(r) << r.error();
    const auto id = (*r)["dokument"].get<std::int64_t>();
    // Comparing the dumps works because `nlohmann::json` sorts object keys, so the order written
    // here does not matter.
    EXPECT_EQ(r->dump(), json({{"dokument", id},
                               {"entwurf", true},
                               {"erstellt", true},
                               {"hinweis", kUnterlageErstellt},
                               {"name", "Bericht.docx"}})
                             .dump());
    // The stored origin marks the paper as created and as a draft, in sorted key order.
    EXPECT_EQ(a.text("SELECT quelle FROM arbeitsdokumente WHERE id=" + std::to_string(id)),
              R"({"art":"erstellt","entwurf":true})");
    // The stored viewer text holds the sources section, once per naming.
    const auto text = a.text("SELECT text FROM arbeitsdokumente WHERE id=" + std::to_string(id));
    const std::string zeile = "Dokument " + std::to_string(quelle) + ": a.txt · SHA256 " + kShaA;
    EXPECT_NE(text.find("Quellen"), std::string::npos);
    EXPECT_NE(text.find(zeile), std::string::npos) << text;
    // Filters on paper, source and hash together, so the one row proves that the link keeps the
    // hash of the source as it was used.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM dokument_quellen WHERE dokument=" + std::to_string(id) +
                     " AND quelle=" + std::to_string(quelle) + " AND sha='" + kShaA + "'"),
              1);
    // The same paper again: the same document, no new link.
    auto wieder = anlegen(papier({quelle, quelle}));
    ASSERT_TRUE(wieder);
    EXPECT_EQ((*wieder)["dokument"], id);
    // Counts the whole table, so a link under any other document id would show up as well.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM dokument_quellen"), 1);
}

TEST_F(Unterlagen, PngSpeichertDasPapierAlsText) {
    auto r = anlegen(papier({quelle}, "png"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["name"], "Bericht.png");
    // A picture has no text of its own to show, so the paper's JSON is expected in this column.
    const auto text = a.text("SELECT text FROM arbeitsdokumente WHERE id=" +
                             std::to_string((*r)["dokument"].get<std::int64_t>()));
    auto u = app::unterlage_lesen(json::parse(text));
    ASSERT_TRUE(u) << text;
    // One section from `papier` plus the appended sources section, which proves that the text is
    // saved after the sources were added.
    ASSERT_EQ(u->abschnitte.size(), 2u);
    EXPECT_EQ(u->abschnitte[1].ueberschrift, "Quellen");
    EXPECT_EQ(u->abschnitte[1].text,
              "Dokument " + std::to_string(quelle) + ": a.txt · SHA256 " + kShaA + "\n");
    // Writing the parsed paper again must give the same bytes, so nothing is lost between storing
    // and reading.
    EXPECT_EQ(text, core::json::to_json(*u));
}

TEST_F(Unterlagen, AblehnungenSpeichernNichts) {
    // A second topic with its own document: the id exists in the store but must be refused as a
    // source for topic 1.
    auto fremd = gespraech_anlegen(a.db, "Fremd", 1);
    ASSERT_TRUE(fremd);
    auto fremdes = arbeitsdokument_ablegen(a.db.verbindung, *fremd, "b.txt", "Anders",
                                           json{{"art", "dateiauswahl"}});
    ASSERT_TRUE(fremdes);
    json einundfuenfzig = json::array();
    // One more than the limit of 50, all with the same valid id, so only the length can be the
    // reason for refusal.
    for (int i = 0; i < 51; ++i) einundfuenfzig.push_back(quelle);
    auto extra = papier(json::array());
    // Unknown keys inside the paper are an error, although the argument records around it skip
    // them.
    extra["inhalt"]["extra"] = 1;
    auto ohne_quellen = papier(json::array());
    ohne_quellen.erase("quellen");
    auto unlesbare_zelle = papier(json::array(), "png");
    // Changes the cell "2,5" in the second row, which the picture format reads as a number, to one
    // it cannot read. The format is png because the expected message comes from drawing the
    // heatmap.
    unlesbare_zelle["inhalt"]["tabellen"][0]["zeilen"][1][1] = "2,5x";
    const std::string themenfremd(kDokumentNichtImThema);
    // Each case pairs arguments with the message they must cause. Some fix the order of the
    // checks: 51 sources with the format 5 still report the source limit, and -1 is a valid
    // integer, so it fails at the topic check and not as an invalid id.
    const struct {
        json argumente;
        std::string erwartet;
    } faelle[] = {
        {ohne_quellen, "Quellenliste fehlt; ohne Quellen eine leere Liste angeben."},
        {papier("1"), "Quellenliste fehlt; ohne Quellen eine leere Liste angeben."},
        {papier(nullptr), "Quellenliste fehlt; ohne Quellen eine leere Liste angeben."},
        {papier(json::object()), "Quellenliste fehlt; ohne Quellen eine leere Liste angeben."},
        {papier(einundfuenfzig, 5), "Höchstens 50 Quelldokumente."},
        {papier(einundfuenfzig), "Höchstens 50 Quelldokumente."},
        {papier({"1"}), "Ungültige Quellenkennung."},
        {papier({3.5}), "Ungültige Quellenkennung."},
        {papier({1.0}), "Ungültige Quellenkennung."},
        {papier(json::parse("[9223372036854775808]")), "Ungültige Quellenkennung."},
        {papier({-1}), themenfremd},
        {papier({*fremdes}), themenfremd},
        {papier(json::array(), "DOCX"), std::string(app::kFormatUnbekannt)},
        {extra, "unknown field `extra`, expected one of `titel`, `abschnitte`, `tabellen`"},
        {json::object(), "invalid type: null, expected struct Unterlage"},
        {unlesbare_zelle, "Heatmap-Zellen brauchen Zahlen oder leere Werte; ungültig: 2,5x"},
    };
    // The store already holds the fixture's document and the foreign one, so the count is compared
    // with its earlier value and not with zero.
    const auto vorher = a.zahl("SELECT count(*) FROM arbeitsdokumente");
    for (const auto& f : faelle) {
        auto r = anlegen(f.argumente);
        ASSERT_FALSE(r) << f.argumente.dump();
        // The expected text may stand anywhere in the message, so a reader may add a position or
        // other detail around it.
        EXPECT_NE(r.error().text.find(f.erwartet), std::string::npos)
            << r.error().text << " / " << f.erwartet;
    }
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeitsdokumente"), vorher);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM dokument_quellen"), 0);
}

TEST_F(Unterlagen, FormatUndDateiname) {
    // Without a format key the name must end in docx; the colon and the slash in the title each
    // become an underscore.
    auto ohne = papier(json::array(), nullptr);
    ohne["inhalt"]["titel"] = "Plan: A/B";
    auto r = anlegen(ohne);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["name"], "Plan_ A_B.docx");
    // A format that is no string counts as not given. The empty section list also shows that a
    // paper with only a table is accepted.
    auto zahl = papier(json::array(), 7);
    zahl["inhalt"]["abschnitte"] = json::array();
    auto z = anlegen(zahl);
    ASSERT_TRUE(z) << z.error();
    EXPECT_EQ((*z)["name"], "Bericht.docx");
    auto md = anlegen(papier(json::array(), "md"));
    ASSERT_TRUE(md) << md.error();
    // The whole text is compared: blank lines between blocks, the rule under the table head, "2,5"
    // kept as written, and no sources section because the list is empty.
    EXPECT_EQ(
        a.text("SELECT text FROM arbeitsdokumente WHERE id=" +
               std::to_string((*md)["dokument"].get<std::int64_t>())),
        "# Bericht\n\n## Lage\n\ngut\n\n## Zahlen\n\nRegion | Wert\n--- | ---\nNord | 1\nSüd | "
        "2,5\n");
    // The paper may also be an array, read by position as title, sections and tables. Both lists
    // may be empty.
    auto positionen = anlegen(json{{"inhalt", json::parse(R"(["Liste",[],[]])")},
                                   {"quellen", json::array()},
                                   {"format", "xlsx"}});
    ASSERT_TRUE(positionen) << positionen.error();
    EXPECT_EQ((*positionen)["name"], "Liste.xlsx");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
