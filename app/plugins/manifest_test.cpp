/*
 * Runs tables of manifest texts, package paths and version pairs through the manifest functions
 * and compares the exact result or message. Manifest cases go through `pruefung`, which joins
 * reading and checking into one string, so a table row needs just the input and the expected text.
 * `mit` supplies a manifest that passes, and a row swaps or appends one piece, so a failure points
 * at that piece. Messages are compared in full, so rewording one in the implementation means
 * changing it here as well.
 */
#include "app/plugins/manifest.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

// A valid editor manifest with pages; each case changes one thing.
std::string mit(const std::string& zusatz,
                const std::string& ui =
                    R"({"vertrag":1,"beitraege":[)"
                    R"({"id":"a","ort":"sidebar","titel":"Ä","icon":"mail","seite":"s.html"}]})") {
    // `zusatz` lands after the `ui` value and before the closing brace, so it has to bring its own
    // leading comma; `ui` replaces the whole value, which lets a row pass `null`.
    return R"({"kennung":"test-plugin","name":"Test","fassung":"1.0","schema":"plugx","einstieg":"i.html",)"
           R"("vertrag":2,"rechte":["mail-lesen"],"ui":)" +
           ui + zusatz + "}";
}

// Returns "" for a manifest that reads and passes. A reading error gets the prefix "lesen: ", a
// broken rule comes back as its bare display text, so a row also fixes which of the two stages
// refuses.
std::string pruefung(const std::string& text) {
    auto m = manifest_lesen(text);
    if (!m) return "lesen: " + m.error();
    auto r = pruefen(*m);
    return r ? "" : r.error().text();
}

constexpr std::string_view kU = "Ablage: Das Plugin-Manifest ist unbrauchbar: ";

// The columns in the "lesen:" texts count bytes, not characters. In the duplicate `vertrag` row
// the default manifest takes 231 bytes before the addition, with "Ä" as two; the comma is byte 232
// and the key's closing quote byte 241, the column reported. Changing the text in `mit` therefore
// shifts that number.
TEST(Manifest, Pruefregeln) {
    // The full list of rights in the order the message prints it; a right added to or moved in the
    // implementation's list changes this text.
    const std::string rechte =
        "quarantaene-lesen, quarantaene-schreiben, mail-lesen, mail-schreiben, kalender-lesen, "
        "kalender-schreiben, kontakte-lesen, kontakte-schreiben, aufgaben-lesen, "
        "aufgaben-schreiben, "
        "notizen-lesen, notizen-schreiben, dateien-lesen";
    const std::string ui_text =
        "Ablage: UI-Vertrag 1 benötigt ein eigenes plug…-Schema und 1–16 Beiträge.";
    const std::string beitrag = "Ablage: Ungültiger oder doppelter UI-Beitrag.";
    // Puts a valid entry with the id "a" first and the fields under test second. A second entry
    // that also says "a" is thus refused for the doubled id alone, and the other rows use "c" to
    // keep that rule out of play.
    const auto b = [](const std::string& felder) {
        return R"({"vertrag":1,"beitraege":[{"id":"a","ort":"sidebar","titel":"T","icon":"i","seite":"s.html"},)"
               R"({)" +
               felder + "}]}";
    };
    // One entry more than the 16 allowed. The ids run from b0 to b16 and are all different, so the
    // count is the one rule broken.
    std::string siebzehn = R"({"vertrag":1,"beitraege":[)";
    for (int i = 0; i < 17; ++i)
        siebzehn += std::string(i ? "," : "") + R"({"id":"b)" + std::to_string(i) +
                    R"(","ort":"sidebar","titel":"T","icon":"i","seite":"s.html"})";
    siebzehn += "]}";
    const struct {
        std::string manifest;
        std::string text;
    } faelle[] = {
        {mit(""), ""},
        {R"({"kennung":"a","name":"A","fassung":"1","vertrag":1})",
         std::string(kU) + "„schema“ ist leer oder länger als 20 Zeichen."},
        {mit("", "null"), ""},
        {mit(R"(,"vertrag":1)"), "lesen: duplicate field `vertrag` at line 1 column 241"},
        {mit("", siebzehn), ui_text},
        {mit("", R"({"vertrag":2,"beitraege":[]})"), ui_text},
        {mit("", b(R"("id":"a","ort":"sidebar","titel":"T","icon":"i","seite":"s.html")")),
         beitrag},
        {mit("", b(R"("id":"c","ort":"sidebar","titel":"T\tx","icon":"i","seite":"s.html")")),
         beitrag},
        {mit("", b(R"("id":"c","ort":"sidebar","titel":")" + std::string(61, 'x') +
                   R"(","icon":"i","seite":"s.html")")),
         beitrag},
        {mit("", b(R"("id":"c","ort":"sidebar","titel":")" +
                   [] {
                       // Sixty "ü" are 120 bytes yet pass, while the 61 "x" of the row before are
                       // refused: the title's limit of 60 counts characters, not bytes.
                       std::string s;
                       for (int i = 0; i < 60; ++i) s += "ü";
                       return s;
                   }() +
                   R"(","icon":"i","seite":"s.html")")),
         ""},
        {mit("", b(R"("id":"c","ort":"oben","titel":"T","icon":"i","seite":"s.html")")), beitrag},
        {mit("", b(R"("id":"c","ort":"sidebar","titel":"T","icon":"i","seite":"s.HTML")")),
         "Ablage: Eine Plugin-Seite muss auf .html enden."},
        {mit("", b(R"("id":"c","ort":"sidebar","titel":"T","icon":"i","seite":"./s.html")")),
         std::string(kU) + "„ui.seite“ ist kein Pfad im Paket (./s.html)."},
        {R"({"kennung":"-a","name":"A","fassung":"1","vertrag":1,"schema":"e","einstieg":"i.html"})",
         std::string(kU) + "„kennung“ fängt oder endet mit einem Strich."},
        {R"({"kennung":"aB","name":"A","fassung":"1","vertrag":1,"schema":"e","einstieg":"i.html"})",
         std::string(kU) + "„kennung“ enthält Zeichen, die dort nicht stehen dürfen (aB)."},
        {R"({"kennung":"a--b","name":"A","fassung":"1","vertrag":1,"schema":"e","einstieg":"i.html"})",
         ""},
        {R"({"kennung":"a","name":"A","fassung":"1","vertrag":1,"art":"modell","schema":"e"})",
         "Ablage: Ein Modell-Plugin darf weder „schema“ noch „einstieg“ nennen — es hat keine "
         "Seite und "
         "bekommt keinen eigenen Ursprung."},
        {R"({"kennung":"a","name":"A","fassung":"1","vertrag":1,"art":"modell"})",
         std::string(kU) + "art ist „modell“, aber „modell“ fehlt."},
        {R"({"kennung":"a","name":"A","fassung":"1","vertrag":1,"art":"Modell"})",
         "lesen: unknown variant `Modell`, expected `editor` or `modell` at line 1 column 66"},
        {R"({"kennung":"a","name":"A","fassung":"1","vertrag":1,"schema":"e","einstieg":"i.html","rechte":["Mail-lesen"]})",
         "Ablage: Das Plugin-Manifest verlangt das Recht „Mail-lesen“, das es nicht gibt.          "
         "            "
         "Bekannt sind: " +
             rechte + "."},
        {R"({"kennung":"a","name":"A","fassung":"1","vertrag":1,"schema":"e","einstieg":"i.html","vorlagen":{"toolongext":"a","DOCX":"b"}})",
         std::string(kU) + "„vorlagen“ enthält Zeichen, die dort nicht stehen dürfen (DOCX)."},
        {R"({"kennung":"a","name":"  ","fassung":"1","vertrag":1,"schema":"e","einstieg":"i.html"})",
         std::string(kU) + "„name“ fehlt oder ist zu lang."},
        {R"({"kennung":"a","name":"A","fassung":"1","vertrag":3,"schema":"e","einstieg":"i.html"})",
         "Ablage: „A“ ist für eine andere Fassung von Fenra Kelvo gebaut (Plugin-Vertrag 3, Fenra "
         "Kelvo "
         "spricht 2). Bitte das passende Paket installieren."},
        {R"({"kennung":"a","name":"A","fassung":"1","vertrag":1.0,"schema":"e","einstieg":"i.html"})",
         "lesen: invalid type: floating point `1.0`, expected u32 at line 1 column 53"},
        {"\xEF\xBB\xBF" + mit(""), "lesen: expected value at line 1 column 1"},
        {R"(["a","A","1"])", "lesen: invalid type: sequence, expected an object"},
    };
    for (const auto& f : faelle) EXPECT_EQ(pruefung(f.manifest), f.text) << f.manifest;
}

TEST(Manifest, Paketpfade) {
    // The lengths 200 and 201 mark both sides of the limit. Three dots are an ordinary name,
    // unlike "." and "..", and spaces and non-ASCII letters are allowed; a trailing slash fails
    // because it leaves an empty last part.
    const struct {
        std::string pfad;
        bool gut;
    } faelle[] = {
        {std::string(200, 'a'), true},
        {std::string(201, 'a'), false},
        {"a/", false},
        {"a//b", false},
        {"./a", false},
        {"a/../b", false},
        {"a\\b", false},
        {"c:b", false},
        {"/a", false},
        {".../a b/ü", true},
        {"", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(paketpfad_pruefen(f.pfad, "x").has_value(), f.gut) << f.pfad;
    // A path that is too long gives the same "fehlt" text as a missing one, with the second
    // argument as the field's name.
    EXPECT_EQ(paketpfad_pruefen(std::string(201, 'a'), "x").error().text(),
              std::string(kU) + "„x“ fehlt.");
}

TEST(Manifest, RechteMitBeschreibungInManifestOrdnung) {
    Manifest m;
    // Four rights give three pairs: the unknown one is dropped, the repeated one stays, and the
    // order is the manifest's rather than that of the known rights.
    m.rechte = {"dateien-lesen", "unbekannt", "quarantaene-lesen", "dateien-lesen"};
    const auto paare = rechte_mit_beschreibung(plugin_rechte(m));
    // Stops the test here on a wrong size, since the lines below index into the vector.
    ASSERT_EQ(paare.size(), 3U);
    EXPECT_EQ(paare[0].erstes, "dateien-lesen");
    EXPECT_EQ(paare[0].zweites,
              "Ordner und Dokumente auf diesem Rechner lesen — nur lesen, nichts ändern.");
    EXPECT_EQ(paare[1].zweites, "Die Quarantäne des freigegebenen Postfachs lesen.");
}

// Versions in order: numbers by value, a pre-release before its release, build notes ignored.
TEST(PluginFassung, Reihenfolge) {
    // Cases that are easy to break: "1.0" ranks below "1.0.0" because it has fewer parts, a
    // leading zero does not count, "-2" comes before "-10" by value, and a part with letters ranks
    // above a number. The nineteen nines exceed the signed 64-bit range, so a parser limited to
    // that would get the row wrong.
    const struct {
        const char* a;
        const char* b;
        int erwartet;
    } faelle[] = {
        {"0.5.0", "1.0.0", -1},
        {"1.10.0", "1.9.0", 1},
        {"1.0", "1.0.0", -1},
        {"1.0.0", "1.0.0", 0},
        {"01.0.0", "1.0.0", 0},
        {"1.0.0-beta", "1.0.0", -1},
        {"1.0.0-alpha", "1.0.0-beta", -1},
        {"1.0.0-2", "1.0.0-10", -1},
        {"1.0.0+abc", "1.0.0+xyz", 0},
        {"2.0.0-rc.1", "1.9.9", 1},
        {"1.a", "1.1", 1},
        {"9999999999999999999.0", "2.0", 1},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(fassungen_vergleichen(f.a, f.b), f.erwartet) << f.a << " " << f.b;
        // The swapped call must give the negated result; an equal pair expects 0 both ways. A
        // comparison without this symmetry could not be used for sorting.
        EXPECT_EQ(fassungen_vergleichen(f.b, f.a), -f.erwartet) << f.b << " " << f.a;
    }
}

}  // namespace
}  // namespace kelvo::app
