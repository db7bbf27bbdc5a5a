/*
 * Sends requests through editor_anfrage_bedienen and compares status, body, type and headers with
 * exact values. The fixture builds a package and empty stores for each test and passes no font
 * state, so its font paths reach the package's own files. The last test stands apart from the
 * fixture: it shares one lockable font state across its requests and takes it through reading in,
 * another mask, discarding and poisoning. Several steps build on earlier ones, above all in the
 * export table and the font test, so their order is part of what is tested.
 */
#include "app/bearbeitung/editorhost.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "app/bearbeitung/testdata/bueroanfrage.hpp"
#include "app/bearbeitung/testdata/editorpaket.hpp"
#include "app/schriftkatalog/schriften.hpp"
#include "app/schriftkatalog/testdata/schriftumgebung.hpp"

namespace kelvo::app {
namespace {

using platform::SchemaAnfrage;
using platform::SchemaAntwort;

// Gives the first value under exactly this spelling. A missing header is nullopt, which stays
// distinct from one that is present but empty.
std::optional<std::string> kopf(const SchemaAntwort& a, std::string_view name) {
    for (const auto& [n, w] : a.kopfzeilen) {
        if (n == name) return w;
    }
    return std::nullopt;
}

SchemaAnfrage anfrage_an(std::string methode, std::string pfad) {
    SchemaAnfrage a;
    a.schema = "editor";
    a.methode = std::move(methode);
    a.pfad = std::move(pfad);
    return a;
}

// The member order matters: paket is initialised from werkstatt, so werkstatt has to be declared
// first. GoogleTest makes a new object for each test, so sessions and exports do not carry over.
class Editorhost : public ::testing::Test {
  protected:
    test::Editorpaketwerkstatt werkstatt;
    Editorpaket paket = werkstatt.paket();
    Bearbeitungsablage ablage;
    Bueroablage buero;

    // Leaves out the header altogether when no encoding is given, which is a different case from
    // an empty one. The font state keeps its null default, so no catalogue can answer.
    SchemaAntwort anfrage(std::string methode, std::string pfad, std::string koerper = {},
                          std::optional<std::string> kodierung = std::nullopt) {
        SchemaAnfrage a = anfrage_an(std::move(methode), std::move(pfad));
        a.koerper = std::move(koerper);
        if (kodierung) a.kopfzeilen.emplace_back("accept-encoding", *kodierung);
        return editor_anfrage_bedienen(a,
                                       {ablage, buero, &test::bueroanfrage, paket, "/* Brücke */"});
    }

    void SetUp() override {
        // If the package did not build, the test body is skipped. The get on the string runs just
        // on failure, when that is what the variant holds.
        ASSERT_TRUE(std::holds_alternative<InstalliertesPlugin>(paket))
            << std::get<std::string>(paket);
    }
};

// Holds for 204 confirmations as well, since they come from the same function as the errors: empty
// text, plain type, no-store.
void fehler_erwartet(const SchemaAntwort& a, int status, std::string_view text) {
    EXPECT_EQ(a.status, status) << a.koerper;
    EXPECT_EQ(a.koerper, text);
    EXPECT_EQ(a.inhaltstyp, "text/plain; charset=utf-8");
    EXPECT_EQ(kopf(a, "Cache-Control"), "no-store");
}

TEST_F(Editorhost, PaketdateienMitTypKopfUndBrotliZwilling) {
    struct Fall {
        std::string pfad;
        std::optional<std::string> kodierung;
        std::string datei;  // in the package; served as it is
        std::string typ;
        bool gepackt;
    };
    // The rows on /app.js vary the header alone. "\tbrotli " shows the trimming and the match by
    // two letters, "b, gzip" that one letter is too few, and the \x01 row that a control byte
    // voids a header that does name br. "/" asked for with br still comes plain, as index.html has
    // no twin in this package. An empty datei marks the row that expects a 404.
    for (const auto& f : std::initializer_list<Fall>{
             {"/app.js", "gzip, br", "app.js.br", "text/javascript", true},
             {"/app.js", "gzip", "app.js", "text/javascript", false},
             {"/app.js", "\tbrotli ", "app.js.br", "text/javascript", true},
             {"/app.js", "b, gzip", "app.js", "text/javascript", false},
             {"/app.js", "g\x01zip, br", "app.js", "text/javascript", false},
             {"/", "br", "index.html", "text/html; charset=utf-8", false},
             {"", std::nullopt, "index.html", "text/html; charset=utf-8", false},
             {"/x", std::nullopt, "x/index.html", "text/html; charset=utf-8", false},
             {"/a//./b.js", std::nullopt, "a/b.js", "text/javascript", false},
             {"/sdkjs/common/AllFonts.js", std::nullopt, "sdkjs/common/AllFonts.js",
              "text/javascript", false},
             {"/fonts/000", std::nullopt, "fonts/000", "application/octet-stream", false},
             {"/vorlagen/neu.DOCX", std::nullopt, "", "", false},
         }) {
        const auto a = anfrage("GET", f.pfad, {}, f.kodierung);
        if (f.datei.empty()) {
            // Paths are case-sensitive on this system: no such file.
            EXPECT_EQ(a.status, 404) << f.pfad;
            continue;
        }
        EXPECT_EQ(a.status, 200) << f.pfad;
        EXPECT_EQ(a.koerper, werkstatt.dateien.at(f.datei)) << f.pfad;
        EXPECT_EQ(a.inhaltstyp, f.typ) << f.pfad;
        // Compares optionals, so a plain file must lack the header entirely; an empty value would
        // fail.
        EXPECT_EQ(kopf(a, "Content-Encoding"),
                  f.gepackt ? std::optional<std::string>("br") : std::nullopt)
            << f.pfad;
        EXPECT_EQ(kopf(a, "Cache-Control"), "no-cache");
        EXPECT_EQ(kopf(a, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(kopf(a, "Content-Security-Policy").has_value(), f.typ.starts_with("text/html"))
            << f.pfad;
    }
}

// Asks with br on purpose: the answer must still be the plain page, since the element can be
// appended to plain text but not to packed bytes.
TEST_F(Editorhost, EditorseiteTraegtDieBrueckeUndNieIhrenBrotliZwilling) {
    const auto a = anfrage("GET", "/bearbeiten.html", {}, "br");
    ASSERT_EQ(a.status, 200);
    // Written out again because the constant lies in the other file's unnamed namespace. The
    // length check guards this copy against a slip.
    const std::string element = "\n<script src=\"/kel-office-bridge.js\"></script>\n";
    ASSERT_EQ(element.size(), 47u);
    EXPECT_EQ(a.koerper, werkstatt.dateien.at("bearbeiten.html") + element);
    EXPECT_FALSE(kopf(a, "Content-Encoding"));
    EXPECT_EQ(kopf(a, "Content-Security-Policy"), std::string(kEditorInhaltsrichtlinie));

    // The bridge route does not look at the method, so all three get the full script, HEAD
    // included.
    for (const auto* methode : {"GET", "POST", "HEAD"}) {
        const auto b = anfrage(methode, "/kel-office-bridge.js");
        EXPECT_EQ(b.status, 200) << methode;
        EXPECT_EQ(b.koerper, "/* Brücke */");
        EXPECT_EQ(b.inhaltstyp, "text/javascript");
    }
    // The empty last member is the bridge script. The path is known but there is nothing to send,
    // which is a 500 and not a 404.
    const auto ohne = editor_anfrage_bedienen(anfrage_an("GET", "/kel-office-bridge.js"),
                                              {ablage, buero, &test::bueroanfrage, paket, {}});
    fehler_erwartet(ohne, 500, "Office-Brücke konnte nicht geladen werden.");
}

TEST_F(Editorhost, PfadeBleibenImPaket) {
    // "/a/../b.js" would end up inside the package and is refused all the same, since ".." is not
    // resolved. In the last path the encoded first piece counts as a plain name; the ".." at its
    // end is what gets it refused.
    for (const auto* pfad :
         {"/a/../b.js", "/..", "/x/C:/y", "/a\\b.js", "/%2e%2e/plugin.json/.."}) {
        fehler_erwartet(anfrage("GET", pfad), 400, "Kein gültiger Pfad im Paket.");
    }
    fehler_erwartet(anfrage("GET", "/missing.js"), 404, "Nicht im Editor-Paket: /missing.js");
    // A file used as a folder counts as missing, so this is a 404 and not the 500 of an unreadable
    // file.
    fehler_erwartet(anfrage("GET", "/app.js/x"), 404, "Nicht im Editor-Paket: /app.js/x");
    // The package root's own folder is not below it.
    const auto oben = anfrage("GET", "/.%2e/aktuell.txt");
    // ".%2e" is not decoded and so is not "..": it is looked up as a name below the root, where
    // nothing of that name lies.
    EXPECT_EQ(oben.status, 404);
}

// With the string alternative in place of a package, an ordinary file path gets the load error and
// the plugin folder in one message. The folder is quoted from the variable as set.
TEST_F(Editorhost, OhnePaketNenntDieSeiteDenGrund) {
    const Editorpaket fehlt =
        std::string("Ablage: Das Plugin „euro-office“ ist nicht installiert.");
    platform::test::Umgebung u;
    u.setzen("TARVEX_PLUGINS", "/srv/plugins");
    const auto a = editor_anfrage_bedienen(anfrage_an("GET", "/app.js"),
                                           {ablage, buero, &test::bueroanfrage, fehlt, "b"});
    fehler_erwartet(a, 404,
                    "Das Editor-Plugin ist nicht geladen: Ablage: Das Plugin „euro-office“ ist "
                    "nicht installiert.\n\nPlugins liegen unter /srv/plugins.");
}

TEST_F(Editorhost, ArbeitskopieUndErgebnisUeberDenSchluessel) {
    // The quotes in the name serve two checks: the header must turn them into apostrophes, while
    // the error text for an empty result keeps them.
    auto k = bearbeitung_anlegen(ablage, "Sag \"Hallo\".docx", "application/x-test", "PK alt",
                                 std::nullopt, std::nullopt, 1);
    ASSERT_TRUE(k);
    for (const auto* vorn : {"/dokument/", "/downloadfile/"}) {
        for (const auto* methode : {"GET", "POST"}) {
            const auto a = anfrage(methode, vorn + *k);
            EXPECT_EQ(a.status, 200);
            EXPECT_EQ(a.koerper, "PK alt");
            EXPECT_EQ(a.inhaltstyp, "application/x-test");
            EXPECT_EQ(kopf(a, "Content-Disposition"), "inline; filename=\"Sag 'Hallo'.docx\"");
        }
    }
    fehler_erwartet(anfrage("GET", "/ergebnis/" + *k), 405, "Das Ergebnis kommt per POST.");
    // The refused empty result must leave the session usable, as the next request stores a real
    // one under the same key.
    fehler_erwartet(anfrage("POST", "/ergebnis/" + *k, ""), 400,
                    "Ablage: Der Editor hat für „Sag \"Hallo\".docx“ eine leere Datei abgeliefert "
                    "— das wird nicht angehängt.");
    const auto gespeichert = anfrage("POST", "/ergebnis/" + *k, "PK neu");
    EXPECT_EQ(gespeichert.status, 204);
    EXPECT_EQ(gespeichert.koerper, "");
    // A reload shows the document as the session began.
    EXPECT_EQ(anfrage("GET", "/dokument/" + *k).koerper, "PK alt");
    // The new bytes sit beside the original rather than replacing it, so both can be read at this
    // point.
    EXPECT_EQ(bearbeitung_ergebnis_kopieren(ablage, *k)->second, "PK neu");

    // Stands for a key that no session has. Reading under it is a 404, storing under it a 400.
    const std::string fremd(64, 'a');
    const auto unbekannt = anfrage("GET", "/dokument/" + fremd);
    EXPECT_EQ(unbekannt.status, 404);
    EXPECT_TRUE(
        unbekannt.koerper.starts_with("Ablage: Zu diesem Editor-Fenster liegt keine "
                                      "Sitzung mehr vor (" +
                                      fremd + ")"));
    EXPECT_EQ(anfrage("POST", "/ergebnis/" + fremd, "PK").status, 400);

    // A name that cannot form a header is never written into one.
    auto zeile = bearbeitung_anlegen(ablage, "a\nSet-Cookie: x.docx", "x", "PK", std::nullopt,
                                     std::nullopt, 2);
    ASSERT_TRUE(zeile);
    // The line feed survives the quote replacement, editor_antwort refuses the value, and the
    // default text of oder_kopffehler comes back.
    fehler_erwartet(anfrage("GET", "/dokument/" + *zeile), 500,
                    "Kopfzeile liess sich nicht bauen.");
}

TEST_F(Editorhost, OfficeExportWegeUndAuftragsnummern) {
    {
        // The inner block ends the guard, and with it the lock, before the requests below need the
        // same store.
        auto z = buero.sperren();
        (*z)->anfragen[5] = {{"session", "abc"},
                             {"status", "running"},
                             {"tool", "office.export_document"},
                             {"arguments", {{"format", "pdf"}}},
                             {"name", "B.docx"}};
    }
    struct Fall {
        std::string methode;
        std::string pfad;
        int status;
        std::string text;
    };
    // The rows run in order against one store. "+5" and "5" are the same number, so the 204 row
    // uses up the order and the row after it must be refused; swapped, both would fail. "abc//pdf"
    // still has three pieces and so fails on its number, not on the count. 18446744073709551616 is
    // 2^64, one more than 64 bits hold.
    for (const auto& f : std::initializer_list<Fall>{
             {"GET", "/office-export/abc/5/pdf", 405, "Office-Exporte kommen per POST."},
             {"POST", "/office-export/abc/%2B5/pdf", 400, "Ungültige Auftragsnummer."},
             {"POST", "/office-export/abc/-5/pdf", 400, "Ungültige Auftragsnummer."},
             {"POST", "/office-export/abc/+/pdf", 400, "Ungültige Auftragsnummer."},
             {"POST", "/office-export/abc//pdf", 400, "Ungültige Auftragsnummer."},
             {"POST", "/office-export/abc/18446744073709551616/pdf", 400,
              "Ungültige Auftragsnummer."},
             {"POST", "/office-export/abc/5/pdf/", 400, "Ungültiger Exportauftrag."},
             {"POST", "/office-export/abc/5", 400, "Ungültiger Exportauftrag."},
             {"POST", "/office-export/", 400, "Ungültiger Exportauftrag."},
             {"POST", "/office-export/xyz/5/pdf", 400, "Kein passender laufender Exportauftrag."},
             {"POST", "/office-export/abc/+5/pdf", 204, ""},
             {"POST", "/office-export/abc/5/pdf", 400, "Dieser Export wurde bereits übergeben."},
         }) {
        fehler_erwartet(anfrage(f.methode, f.pfad, "%PDF-1.7"), f.status, f.text);
    }
    // One byte over the limit. Order 5 has been handed over by now, yet the answer is about the
    // size, so the size is checked before the state of the order.
    fehler_erwartet(
        anfrage("POST", "/office-export/abc/5/pdf", std::string(kBueroExportHoechstBytes + 1, '%')),
        400, "Office-Export ist leer oder größer als 25 MiB.");
}

// Reads in binary mode, so no line ends are converted and the bytes can be compared one by one. A
// file that does not open gives an empty string.
std::string datei(const std::filesystem::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// The catalogue built from the installed package and two DejaVu files serves
// its script and fonts; an open page's ids outlive the catalogue's discarding.
TEST(EditorhostSchriften, KatalogSkriptUndSchriftdateien) {
    test::Schriftumgebung umgebung;
    umgebung.schrift("DejaVuSans.ttf", test::kDejavu / "DejaVuSans.ttf");
    umgebung.schrift("DejaVuSerif-Bold.ttf", test::kDejavu / "DejaVuSerif-Bold.ttf");
    // The package brings its own script and one font, so the test can tell package bytes from
    // catalogue bytes by their content.
    test::Editorpaketwerkstatt werkstatt(
        {{"sdkjs/common/AllFonts.js", test::kPaketskript}, {"fonts/001", "paketschrift eins"}});
    const Editorpaket paket = werkstatt.paket();
    ASSERT_TRUE(std::holds_alternative<InstalliertesPlugin>(paket));
    Bearbeitungsablage ablage;
    Bueroablage buero;
    core::Gesperrt<Schriftkatalogzustand> schriften;
    // Captures by reference, so a later change to schriften shows in the next call.
    auto hole = [&](std::string pfad) {
        return editor_anfrage_bedienen(
            anfrage_an("GET", std::move(pfad)),
            {ablage, buero, &test::bueroanfrage, paket, "b", &schriften});
    };
    EXPECT_EQ(hole("/sdkjs/common/AllFonts.js").koerper, test::kPaketskript) << "the package's own";

    const auto stand = schriften_einlesen_auftrag(paket, schriften, 1);
    ASSERT_TRUE(stand) << stand.error();
    // The guard is a temporary that ends with this statement. Keeping it in a variable would hold
    // the lock that the next hole call has to take.
    const auto katalog = (*schriften.sperren())->aktuell;
    ASSERT_NE(katalog, nullptr);
    const auto skript = hole("/sdkjs/common/AllFonts.js");
    EXPECT_EQ(skript.status, 200);
    EXPECT_EQ(skript.inhaltstyp, "text/javascript");
    EXPECT_EQ(skript.koerper, katalog->text);

    // The catalogue's keys have the form "g/number"; the part before the slash is taken from the
    // first key, as the requests below need it.
    const std::string g =
        katalog->tafel.begin()->first.substr(0, katalog->tafel.begin()->first.find('/'));
    const auto roh = datei(umgebung.schriften / "DejaVuSans.ttf");
    const auto maschine = hole("/fonts/" + g + "/002");
    EXPECT_EQ(maschine.status, 200);
    EXPECT_EQ(maschine.inhaltstyp, "application/octet-stream");
    ASSERT_EQ(maschine.koerper.size(), roh.size());
    // The mask has 16 bytes and runs twice over the first 32: bytes 0 and 16 both meet mask[0].
    // From byte 32 on the file is unchanged, and the length stays the same.
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(maschine.koerper[i]),
                  static_cast<std::uint8_t>(roh[i]) ^ kSchriftmaske[i % 16]);
    EXPECT_EQ(maschine.koerper.substr(32), roh.substr(32));
    // Another package's mask, as the setting gives it at start.
    const std::array<std::uint8_t, 16> andere = {1, 2,  3,  4,  5,  6,  7,  8,
                                                 9, 10, 11, 12, 13, 14, 15, 16};
    (*schriften.sperren())->maske = andere;
    // The same id now gives other bytes although the catalogue was not read in again: the mask is
    // applied on each request, from the state as it is then.
    const auto anders = hole("/fonts/" + g + "/002").koerper;
    ASSERT_EQ(anders.size(), roh.size());
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(anders[i]),
                  static_cast<std::uint8_t>(roh[i]) ^ andere[i % 16]);
    // The bridge learns that mask in front of its script, so it can take it off again.
    const auto bruecke =
        editor_anfrage_bedienen(anfrage_an("GET", "/kel-office-bridge.js"),
                                {ablage, buero, &test::bueroanfrage, paket, "b", &schriften});
    EXPECT_EQ(bruecke.koerper,
              "window.__kelSchriftmaske=[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16];\nb");
    (*schriften.sperren())->maske = kSchriftmaske;
    // Back on the built-in mask, the script goes out without a line in front. The reset also
    // matters further down, where a font is compared with the body first served under this mask.
    EXPECT_EQ(editor_anfrage_bedienen(anfrage_an("GET", "/kel-office-bridge.js"),
                                      {ablage, buero, &test::bueroanfrage, paket, "b", &schriften})
                  .koerper,
              "b");
    // The package has no folder named g, so these bytes can have come just through the catalogue
    // entry. Package fonts pass unchanged, without the mask that the system's fonts get.
    EXPECT_EQ(hole("/fonts/" + g + "/001").koerper, "paketschrift eins") << "as it lies";
    EXPECT_EQ(hole("/fonts/" + g + "/000").koerper, "verkleidet");
    std::filesystem::remove(umgebung.schriften / "DejaVuSerif-Bold.ttf");
    // The id is still known but its file is gone, so the answer names the file and the system's
    // reason. The unknown id after it gets the package's "not found" text instead.
    fehler_erwartet(hole("/fonts/" + g + "/003"), 404,
                    (umgebung.schriften / "DejaVuSerif-Bold.ttf").string() +
                        " liess sich nicht lesen: " + dateifehler_text(ENOENT));
    fehler_erwartet(hole("/fonts/unbekannt"), 404, "Nicht im Editor-Paket: /fonts/unbekannt");

    // Discarding takes the catalogue out of force, so the package's script returns, yet ids
    // already handed out must still lead to their fonts.
    ASSERT_TRUE(schriften_verwerfen(schriften));
    EXPECT_EQ(hole("/sdkjs/common/AllFonts.js").koerper, test::kPaketskript);
    EXPECT_EQ(hole("/fonts/" + g + "/002").koerper, maschine.koerper) << "an open page's ids";
    { (*schriften.sperren()).vergiften(); }
    // A poisoned lock gives an empty state, so even an id that worked a moment ago falls through
    // to the package and is missing there. This comes last because no later request could see the
    // catalogue.
    fehler_erwartet(hole("/fonts/" + g + "/002"), 404,
                    "Nicht im Editor-Paket: /fonts/" + g + "/002");
}

}  // namespace
}  // namespace kelvo::app
