/*
 * These tests store documents through the public functions and check the results both through
 * those functions and by direct SQL on a temporary database. The fixture's ablegen stores into
 * conversation 1 as if the file had been picked by the user, unless a test passes another origin
 * or conversation. Limits, windows and refusals are tried in tables of cases, each with its
 * expected text or number. Later tests cover two connections at once, topic and circle borders, a
 * caller's own transaction and the three document commands on real files.
 */
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/dateien/ablage.hpp"
#include "core/base64url.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "dokument/testdata/zip_bauen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The explicit length takes exactly the eight signature bytes. What follows is no picture data,
// which is enough because only the signature is checked.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
// The one origin under which a PNG is accepted; the additional key shows that other members do not
// disturb the check.
const json kErstellt{{"art", "erstellt"}, {"entwurf", true}};
const json kAuswahl{{"art", "dateiauswahl"}};

// Each "ä" takes two bytes in UTF-8, so n characters make 2n bytes. A window counted in bytes
// would come out half as long.
std::string umlaute(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ä";
    return s;
}

// Binary mode writes the bytes unchanged; the temporary stream closes at the end of the statement,
// so the file is complete on return.
void datei(const fs::path& p, std::string_view inhalt) {
    std::ofstream(p, std::ios::binary) << inhalt;
}

struct Dokumente : ::testing::Test {
    test::Ablage a;
    Ergebnis<std::int64_t> ablegen(std::string_view name, std::string_view bytes,
                                   const json& quelle = kAuswahl, std::int64_t gespraech = 1) {
        return arbeitsdokument_ablegen(a.db.verbindung, gespraech, name, bytes, quelle);
    }
};

TEST_F(Dokumente, AblegenEinmalProInhaltMitTextNachArt) {
    auto id = ablegen("a.txt", "Hallo");
    ASSERT_TRUE(id) << id.error();
    // Joined into one string so that a single comparison covers the stored columns, including the
    // exact JSON form of the origin.
    EXPECT_EQ(a.text("SELECT name||'|'||sha||'|'||status||'|'||quelle||'|'||text FROM "
                     "arbeitsdokumente WHERE id=" +
                     std::to_string(*id)),
              "a.txt|753692ec36adb4c794c973945eb2a99c1649703ea6f76bf259abb4fb838e013e|fertig|{"
              "\"art\":\"dateiauswahl\"}|Hallo");
    EXPECT_GT(a.zahl("SELECT zeit FROM gedaechtnis_aktivitaet WHERE gespraech=1"), 0);
    // The same bytes under another name are the same document; the mark does not move.
    a.sql("UPDATE gedaechtnis_aktivitaet SET zeit=7");
    // The hash finds the first row, whose id comes back although the name differs.
    EXPECT_EQ(ablegen("b.txt", "Hallo"), *id);
    // The mark was set to 7 by hand; a repeat that counted as activity would have replaced it with
    // the current time.
    EXPECT_EQ(a.zahl("SELECT zeit FROM gedaechtnis_aktivitaet WHERE gespraech=1"), 7);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeitsdokumente"), 1);

    constexpr std::string_view art =
        "Unterstützt werden PDF einschließlich gescannter PDFs, DOCX, XLSX, PPTX und Textdateien. "
        "Einzelbilder bitte als PDF bereitstellen.";
    constexpr std::string_view png =
        "Hier werden nur von Kelvo erstellte PNG-Diagramme unterstützt. Eingescannte Bilder bitte "
        "als PDF bereitstellen.";
    // Covers each kind with accepted and refused input. "txt" without a dot counts as a text file
    // while "notizen" does not, and an empty text file is accepted while an empty PDF is refused.
    const struct {
        const char* name;
        std::string bytes;
        json quelle;
        std::string_view fehler;  // empty: stored with this status; "?": the reader's own text
        const char* status;
    } faelle[] = {
        {"Bericht.PDF", "%PDF-1.7 x", kAuswahl, "", "bereit"},
        {"leer.pdf", "", kAuswahl, "Die Datei ist keine PDF-Datei.", ""},
        {"kurz.pdf", "%PDF", kAuswahl, "Die Datei ist keine PDF-Datei.", ""},
        {"notizen", "x", kAuswahl, art, ""},
        {"txt", "nur txt", kAuswahl, "", "fertig"},
        {"leer.txt", "", kAuswahl, "", "fertig"},
        {"bild.jpg", "x", kAuswahl, art, ""},
        {"tabelle.csv",
         "M\xfc"
         "ller;1",
         kAuswahl, "Textdatei ist nicht UTF-8-kodiert.", ""},
        {"diagramm.png", kPng, json{{"art", "mail"}}, png, ""},
        {"falsch.png", "kein png", kErstellt, png, ""},
        {"diagramm.png", kPng, kErstellt, "", "fertig"},
        {"kaputt.docx", "kein zip", kAuswahl, "?", ""},
        {"a/b:c.md", "# T", kAuswahl, "", "fertig"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Counted before each case because accepted cases add rows; a refused one must leave the
        // number unchanged.
        const auto vorher = a.zahl("SELECT count(*) FROM arbeitsdokumente");
        auto r = ablegen(f.name, f.bytes, f.quelle);
        if (f.fehler.empty()) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(a.text("SELECT status FROM arbeitsdokumente WHERE id=" + std::to_string(*r)),
                      f.status);
        } else {
            ASSERT_FALSE(r);
            // For the broken DOCX only the refusal is checked, since the wording belongs to the
            // document reader.
            if (f.fehler != "?") {
                EXPECT_EQ(r.error().text, f.fehler);
            }
            EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeitsdokumente"), vorher);
        }
    }
    // A DOCX keeps the viewer's content as its JSON text.
    const auto docx =
        dokument::testdaten::docx_bauen("<w:p><w:r><w:t>Absatz eins</w:t></w:r></w:p>");
    auto d = ablegen("Brief.docx", std::string(docx.begin(), docx.end()));
    ASSERT_TRUE(d) << d.error();
    // Parsing proves that the column holds valid JSON; the fields are then checked without relying
    // on the order of keys.
    const auto text =
        json::parse(a.text("SELECT text FROM arbeitsdokumente WHERE id=" + std::to_string(*d)));
    EXPECT_EQ(text["art"], "text");
    EXPECT_EQ(text["name"], "Brief.docx");
    EXPECT_NE(text.dump().find("Absatz eins"), std::string::npos);
    // The name is stored in its safe form; a PDF keeps no text until it is evaluated.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeitsdokumente WHERE name='a_b_c.md'"), 1);
    // The leading 'x' tells empty text from NULL, because joining with NULL would make the whole
    // SQL result NULL.
    EXPECT_EQ(a.text("SELECT 'x'||text FROM arbeitsdokumente WHERE name='Bericht.PDF'"), "x");
}

TEST_F(Dokumente, GroesseGrenzeVorJederAnderenPruefung) {
    // Exactly 26,214,400 bytes, the largest size accepted. The same string with one more byte is
    // used for the refusal.
    const std::string voll(kDokumentHoechstens, 'a');
    EXPECT_TRUE(ablegen("voll.txt", voll));
    // One byte more is refused before its kind is looked at.
    EXPECT_EQ(ablegen("x.exe", voll + "a").error().text, kDokumentZuGross);
    // A wiped row counts with its emptied bytes.
    a.sql("UPDATE arbeitsdokumente SET original=x'',status='bereinigt',sha='geloescht:1'");
    // The only row now has empty bytes, so the space it took is free again.
    EXPECT_EQ(*dokumentablage_groesse(a.db.verbindung), 0);
}

// Two connections storing the same file at once both get the one row's id.
TEST_F(Dokumente, ZweiVerbindungenZugleichEinDokument) {
    // Several rounds give the two threads more chances to collide. Each round uses new content and
    // must therefore add exactly one row, four in all.
    for (int runde = 0; runde < 4; ++runde) {
        const std::string inhalt = "gleich " + std::to_string(runde);
        // Both threads open their connection first and then wait here, so that the storing itself
        // starts together and not one after the other.
        std::barrier start(2);
        // Each thread writes only its own element, and the main thread reads them after the joins,
        // so no lock is needed.
        Ergebnis<std::int64_t> ids[2];
        std::thread faeden[2];
        for (int i = 0; i < 2; ++i)
            faeden[i] = std::thread([&, i] {
                // Each thread needs a connection of its own; sharing the fixture's would not test
                // the waiting between two writers.
                auto db = mitarbeiter_db_oeffnen(a.ordner.pfad());
                ASSERT_TRUE(db);
                start.arrive_and_wait();
                ids[i] = arbeitsdokument_ablegen(db->verbindung, 1, "g.txt", inhalt, kAuswahl);
            });
        for (auto& f : faeden) f.join();
        ASSERT_TRUE(ids[0]) << ids[0].error();
        ASSERT_TRUE(ids[1]) << ids[1].error();
        // Equal ids show that the later thread found the row of the earlier one instead of failing
        // or adding a second.
        EXPECT_EQ(*ids[0], *ids[1]);
    }
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeitsdokumente"), 4);
}

TEST_F(Dokumente, LesenInFensternVonZeichen) {
    // The cases sit on the edges of the window. 8,001 characters read from 0 continue at 8,000,
    // and from there one character is left with nothing after it. 8,002 umlauts read from 1
    // continue at 8,001.
    const struct {
        std::string text;
        std::uint64_t start;
        std::size_t laenge;  // of the window, in characters
        json weiter;
    } faelle[] = {
        {std::string(8'001, 'a'), 0, 8'000, 8'000},
        {std::string(8'001, 'a'), 8'000, 1, nullptr},
        {std::string(8'000, 'a'), 0, 8'000, nullptr},
        {umlaute(8'000), 0, 8'000, nullptr},
        {umlaute(8'002), 1, 8'000, 8'001},
        {"kurz", 99, 0, nullptr},
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(n);
        // The first two cases hold the same text, so the second call returns the first document;
        // each case still reads it from its own start.
        auto id = ablegen("t" + std::to_string(n++) + ".txt", f.text);
        ASSERT_TRUE(id) << id.error();
        auto r = arbeitsdokument_lesen(a.db.verbindung, 1, *id, f.start, false);
        ASSERT_TRUE(r) << r.error();
        const auto gesamt = core::utf8::zeichen_zahl(f.text);
        EXPECT_EQ((*r)["gesamtZeichen"], gesamt);
        // A start behind the end comes back as the total length: 99 becomes 4 for "kurz".
        EXPECT_EQ((*r)["start"], std::min<std::uint64_t>(f.start, gesamt));
        // Counted in characters, since the byte length of the umlaut windows is twice as large.
        EXPECT_EQ(core::utf8::zeichen_zahl((*r)["text"].get<std::string>()), f.laenge);
        EXPECT_EQ((*r)["weiterAb"], f.weiter);
        EXPECT_EQ((*r)["format"], "text");
        EXPECT_EQ((*r)["hinweis"], kDokumentFremdmaterial);
    }
    // A PDF before its evaluation: an empty page; the structure of a text file is empty too.
    auto pdf = ablegen("s.pdf", "%PDF-1.4");
    auto r = arbeitsdokument_lesen(a.db.verbindung, 1, *pdf, 0, true);
    ASSERT_TRUE(r);
    // Comparing the whole object also catches an additional or missing key; the order of the keys
    // does not matter.
    EXPECT_EQ(*r, (json{{"dokument", *pdf},
                        {"format", "json"},
                        {"gesamtZeichen", 0},
                        {"hinweis", kDokumentFremdmaterial},
                        {"name", "s.pdf"},
                        {"sha256", a.text("SELECT sha FROM arbeitsdokumente WHERE id=" +
                                          std::to_string(*pdf))},
                        {"start", 0},
                        {"status", "bereit"},
                        {"text", ""},
                        {"weiterAb", nullptr}}));
}

TEST_F(Dokumente, ThemaUndKreisBegrenzenListeUndLesen) {
    auto eins = ablegen("eins.txt", "1");
    // This conversation shares the topic of conversation 1, while the one created next has a topic
    // of its own.
    auto neben = gespraech_im_thema_anlegen(a.db, "Nebenan", 1);
    auto fremd = gespraech_anlegen(a.db, "Fremd", 1);
    ASSERT_TRUE(eins && neben && fremd);
    // The same bytes from a second conversation of the topic: a second row, both listed.
    auto zwei = ablegen("eins.txt", "1", kAuswahl, *neben);
    ASSERT_TRUE(zwei);
    // Content is unique per conversation, not per topic, so the same bytes get a second id here.
    EXPECT_NE(*zwei, *eins);
    // Written by SQL because these states do not arise from ablegen: a wiped row, which must stay
    // hidden, and a row whose origin is not valid JSON.
    a.sql(
        "INSERT INTO arbeitsdokumente(gespraech,name,sha,original,quelle,status,zeit) VALUES "
        "(1,'weg','geloescht:9',x'','{}','bereinigt',0),(1,'q.txt','s',x'00','kein json',"
        "'fertig',5)");
    auto liste = arbeitsdokumente_auflisten(a.db.verbindung, 1);
    ASSERT_TRUE(liste) << liste.error();
    ASSERT_EQ(liste->size(), 3u);
    // This row has the time 5, far older than the others, yet comes first because it was inserted
    // last. The list does not follow the time column.
    EXPECT_EQ((*liste)[0]["name"], "q.txt");
    // An origin that cannot be parsed shows as null and does not make the whole list fail.
    EXPECT_EQ((*liste)[0]["quelle"], nullptr);
    EXPECT_EQ((*liste)[0]["groesse"], 1);
    EXPECT_EQ((*liste)[1]["id"], *zwei);
    EXPECT_EQ((*liste)[2], (json{{"auftrag", nullptr},
                                 {"groesse", 1},
                                 {"hinweis", ""},
                                 {"id", *eins},
                                 {"name", "eins.txt"},
                                 {"quelle", kAuswahl},
                                 {"sha256", core::sha256_hex("1")},
                                 {"status", "fertig"},
                                 {"zeit", (*liste)[2]["zeit"]}}));
    EXPECT_EQ(arbeitsdokumente_auflisten(a.db.verbindung, *fremd)->size(), 0u);
    const auto fremder = arbeitsdokument_im_thema(a.db.verbindung, *fremd, *eins);
    EXPECT_EQ(fremder.error().text, kDokumentNichtImThema);
    // The document was stored by conversation 1, and a second conversation of the same topic may
    // still use it.
    EXPECT_TRUE(arbeitsdokument_im_thema(a.db.verbindung, *neben, *eins));
    EXPECT_EQ(arbeitsdokument_im_thema(a.db.verbindung, 1, 9'999).error().text,
              kDokumentNichtImThema);
    // The first document's id plus 2 is the wiped row inserted above, which is treated as not
    // belonging to the topic.
    EXPECT_EQ(arbeitsdokument_lesen(a.db.verbindung, 1, *eins + 2, 0, false).error().text,
              kDokumentNichtImThema);
    // Another profile's circle: refused even for the conversation's own documents.
    a.sql("UPDATE meta SET wert='jemand' WHERE id='gedaechtnisEigentuemer'");
    // With another owner recorded, listing, reading and storing all stop at the circle check,
    // before any document is looked up.
    EXPECT_EQ(arbeitsdokumente_auflisten(a.db.verbindung, 1).error().text, kontext::kFremderKreis);
    EXPECT_EQ(arbeitsdokument_lesen(a.db.verbindung, 1, *eins, 0, false).error().text,
              kontext::kFremderKreis);
    EXPECT_EQ(ablegen("neu.txt", "n").error().text, kontext::kFremderKreis);
}

TEST_F(Dokumente, InEinerTransaktionDesAufrufers) {
    {
        // The caller's transaction is already open when ablegen begins and commits its own inside
        // it.
        auto t = store::Transaktion::beginnen(a.db.verbindung);
        ASSERT_TRUE(t);
        ASSERT_TRUE(ablegen("r.txt", "zurück"));
        t->rollback();
    }
    // Rolling back the outer transaction must undo both writes, the document and the activity
    // mark, although the inner commit succeeded.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeitsdokumente"), 0);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_aktivitaet"), 0);
}

TEST_F(Dokumente, ImportVorschauUndSpeichern) {
    const auto& ordner = a.ordner.pfad();
    const auto ein = ordner / "ein";
    fs::create_directories(ein);
    datei(ein / "a.txt", "Hallo");
    auto id = arbeitsdokument_importieren(ordner, 1, (ein / "a.txt").string());
    ASSERT_TRUE(id) << id.error();
    // A second import of an unchanged file answers the first id, as direct storing does.
    EXPECT_EQ(arbeitsdokument_importieren(ordner, 1, (ein / "a.txt").string()), *id);
    EXPECT_EQ(a.text("SELECT quelle||text FROM arbeitsdokumente"),
              R"({"art":"dateiauswahl"}Hallo)");

    datei(ein / "gross.txt", std::string(kDokumentHoechstens + 1, 'a'));
    // Opening a pipe for reading normally waits for a writer, so this case would hang if the
    // import opened it like an ordinary file.
    ASSERT_EQ(::mkfifo((ein / "rohr.txt").c_str(), 0600), 0);
    // The message tells which check refused the path. The last case names a valid file but an
    // unknown conversation, so the conversation must be reported first.
    const struct {
        std::int64_t gespraech;
        std::string pfad;
        std::string fehler;
    } faelle[] = {
        {1, (ein / "gross.txt").string(), std::string(kDokumentZuGross)},
        {1, ein.string(), std::string(kDateiWaehlen)},
        {1, (ein / "fehlt.txt").string(), std::string(kDateiWaehlen)},
        {1, "", std::string(kDateiWaehlen)},
        {1, (ein / "rohr.txt").string(), std::string(kDateiWaehlen)},
        {1, (ordner / "mitarbeiter.db").string(),
         "„mitarbeiter.db“ gehört zu den Daten von Fenra Kelvo und wird hier nicht gelesen."},
        {77, (ein / "a.txt").string(), std::string(kGespraechFehlt)},
    };
    for (const auto& f : faelle) {
        auto r = arbeitsdokument_importieren(ordner, f.gespraech, f.pfad);
        ASSERT_FALSE(r) << f.pfad;
        EXPECT_EQ(r.error().text, f.fehler) << f.pfad;
    }
    // None of the refused imports may leave a row behind; only the first file is stored.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM arbeitsdokumente"), 1);

    EXPECT_EQ(arbeitsdokument_vorschau(ordner, 1, *id).error().text, kKeineBildvorschau);
    // The upper-case extension must pass both when storing and for the preview.
    auto bild = ablegen("PLAN.PNG", kPng, kErstellt);
    ASSERT_TRUE(bild);
    EXPECT_EQ(arbeitsdokument_vorschau(ordner, 1, *bild),
              "data:image/png;base64," + core::base64_kodieren(kPng));
    // An unknown document fails the topic check, while the unknown conversation in the next call
    // fails earlier, when the database is opened.
    EXPECT_EQ(arbeitsdokument_vorschau(ordner, 1, 999).error().text, kDokumentNichtImThema);
    EXPECT_EQ(arbeitsdokument_vorschau(ordner, 77, *bild).error().text, kGespraechFehlt);

    const auto aus = ordner / "aus";
    fs::create_directories(aus);
    auto pfad = arbeitsdokument_speichern(ordner, 1, *id, aus.string(), "Notiz.txt");
    ASSERT_TRUE(pfad) << pfad.error();
    EXPECT_EQ(*pfad, (aus / "Notiz.txt").string());
    // The name is taken by the text file saved before. The answer carries the path of the existing
    // file, and its content must remain "Hallo".
    auto bild_darueber = arbeitsdokument_speichern(ordner, 1, *bild, aus.string(), "Notiz.txt");
    EXPECT_EQ(bild_darueber.error().text, "SCHON_DA:" + *pfad);
    EXPECT_EQ(platform::test::dateiinhalt(*pfad), "Hallo");
    // A name of blanks is replaced by the fallback, which is written without an extension.
    EXPECT_EQ(arbeitsdokument_speichern(ordner, 1, *id, aus.string(), "   "),
              (aus / "Unterlage").string());
    // The target folder is in fact a file, so saving must fail; only the failure is checked, not
    // its wording.
    EXPECT_FALSE(arbeitsdokument_speichern(ordner, 1, *id, (aus / "Notiz.txt").string(), "x.txt"));
    EXPECT_EQ(arbeitsdokument_speichern(ordner, 1, 999, aus.string(), "y.txt").error().text,
              kDokumentNichtImThema);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
