/*
 * Exercises the catalogue's life from build through storage, reload and discard, against a
 * temporary environment of folders and variables. The first tests need no build: they cover
 * masking, the list of earlier catalogues, the build mark and the settings. The fixture tests then
 * run real builds on DejaVu fonts, look at both the files written and the state in memory, and use
 * a second, empty state to stand for a restart. Failure cases check what remains in force or on
 * disk afterwards.
 */
#include "app/schriftkatalog/schriften.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "app/laufzeit/sperren.hpp"
#include "app/plugins/installiert.hpp"
#include "app/schriftkatalog/ablage.hpp"
#include "app/schriftkatalog/testdata/schriftumgebung.hpp"
#include "core/sha256.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so tests that care about existence ask the file system
// separately.
std::string lesen(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// A stand-alone catalogue recognisable by its name: "k2" has the text "k2" and one unmasked entry
// "k2/0" at "/p/k2". The name is moved last because the entry still needs it.
std::shared_ptr<const Schriftkatalog> katalog(std::string name) {
    auto k = std::make_shared<Schriftkatalog>();
    k->tafel.emplace(name + "/0", Eintrag{name + "/0", "/p/" + name, false});
    k->text = std::move(name);
    return k;
}

TEST(Schriftzustand, MaskeUeberHoechstensZweiunddreissigBytes) {
    std::string zehn(10, 'a');
    schrift_verkleiden(zehn);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(zehn[i]), 'a' ^ kSchriftmaske[i]);
    // With 40 bytes the 16-byte mask is applied twice, to bytes 0 to 31, and the last 8 stay as
    // they are.
    std::string vierzig(40, 'b');
    schrift_verkleiden(vierzig);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(vierzig[i]), 'b' ^ kSchriftmaske[i % 16]);
    EXPECT_EQ(vierzig.substr(32), std::string(8, 'b'));
    // XOR undoes itself, so the same call masks and unmasks.
    schrift_verkleiden(vierzig);
    EXPECT_EQ(vierzig, std::string(40, 'b'));
}

TEST(Schriftzustand, SechsKatalogeLassenFuenfBisZweiInFrueheren) {
    Schriftkatalogzustand z;
    // After six insertions k6 is in force and k5, k4, k3 and k2 follow, newest first. Only four
    // earlier ones are kept, so k1 is dropped and its ids no longer resolve.
    for (int i = 1; i <= 6; ++i) schriftkatalog_einsetzen(z, katalog("k" + std::to_string(i)));
    EXPECT_EQ(z.aktuell->text, "k6");
    ASSERT_EQ(z.fruehere.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(z.fruehere[i]->text, "k" + std::to_string(5 - i));
    EXPECT_EQ(schrift_finden(z, "k1/0"), nullptr);
    ASSERT_NE(schrift_finden(z, "k2/0"), nullptr);
    EXPECT_EQ(schrift_finden(z, "k2/0")->pfad, "/p/k2");
    // Inserting null takes the catalogue out of force but still moves it to the front of the
    // earlier ones.
    schriftkatalog_einsetzen(z, nullptr);
    EXPECT_EQ(z.aktuell, nullptr);
    EXPECT_EQ(z.fruehere.front()->text, "k6");
    EXPECT_NE(schrift_finden(z, "k6/0"), nullptr) << "an open page keeps its fonts";
}

TEST(Schriftablage, KennzeichenInBasis36MitZaehler) {
    // Align the counter to a multiple of 36.
    std::string k = katalogkennzeichen_bilden(0);
    while (k != "k") k = katalogkennzeichen_bilden(0);
    // The mark is "k", the time in base 36 and one counter digit: 1000 is 27 × 36 + 28, hence
    // "rs", followed by 1. The loop above is needed because the counter is shared by the whole
    // process and earlier calls have moved it.
    EXPECT_EQ(katalogkennzeichen_bilden(1000), "krs1");
    EXPECT_EQ(katalogkennzeichen_bilden(35), "kz2");
    EXPECT_EQ(katalogkennzeichen_bilden(36), "k103");
    // The sign of the time is dropped, so -36 also gives "10", and only the counter digit differs
    // from the line before.
    EXPECT_EQ(katalogkennzeichen_bilden(-36), "k104");
    // Uses up counts 5 to 35. The 36th wraps to zero, and zero is written as no digit at all,
    // which leaves just "k1".
    for (int i = 5; i < 36; ++i) (void)katalogkennzeichen_bilden(1);
    EXPECT_EQ(katalogkennzeichen_bilden(1), "k1");
    EXPECT_EQ(allfonts_pruefsumme(""), core::sha256_hex("").substr(0, 16));
}

TEST(Schriftablage, OrdnerAusUmgebungOderDatenordner) {
    platform::test::Testordner t;
    platform::test::Umgebung u;
    // Without the variable the folder is derived from APPDATA. Once set, the variable's value is
    // used as it stands, and a relative path is not made absolute.
    u.setzen("TARVEX_SCHRIFTEN", std::nullopt);
    u.setzen("APPDATA", t.pfad().string());
    EXPECT_EQ(schriften_ordner(), t / "TARVEX" / "schriften");
    u.setzen("TARVEX_SCHRIFTEN", "");
    EXPECT_EQ(schriften_ordner(), fs::path());
    u.setzen("TARVEX_SCHRIFTEN", "rel/ativ");
    EXPECT_EQ(schriften_ordner(), fs::path("rel/ativ"));
}

TEST(Schriftablage, MaskeAusDerEinstellung) {
    platform::test::Umgebung u;
    u.setzen("TARVEX_SCHRIFTMASKE", std::nullopt);
    EXPECT_EQ(schriftmaske_einstellung(), kSchriftmaske);
    // Upper and lower case digits may be mixed.
    u.setzen("TARVEX_SCHRIFTMASKE", "000102030405060708090a0B0c0D0e0F");
    EXPECT_EQ(schriftmaske_einstellung(),
              (std::array<std::uint8_t, 16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    for (const char* falsch :
         {"", "000102030405060708090a0b0c0d0e0", "000102030405060708090a0b0c0d0e0f0",
          "g00102030405060708090a0b0c0d0e0f", " 00102030405060708090a0b0c0d0e0f"}) {
        u.setzen("TARVEX_SCHRIFTMASKE", falsch);
        EXPECT_EQ(
            schriftmaske_einstellung().error(),
            "TARVEX_SCHRIFTMASKE muss 32 Hexadezimalziffern haben; es gilt die eingebaute Maske.")
            << falsch;
    }
}

TEST(Schriftablage, FontconfigsVorhandeneOrdnerInSeinerFolge) {
    test::Schriftumgebung u;
    fs::create_directories(u.ordner / "zwei" / "unter");
    platform::test::datei_schreiben(u.ordner / "zwei" / "unter" / "x.ttf",
                                    lesen(test::kDejavu / "DejaVuSans.ttf"));
    // Folders come in the configured order without the missing one. The subfolder follows after
    // all the configured folders, not directly after its parent.
    u.ordner_setzen({u.ordner / "zwei", u.ordner / "fehlt", u.schriften});
    EXPECT_EQ(schriftordner_finden(),
              (std::vector<fs::path>{u.ordner / "zwei", u.schriften, u.ordner / "zwei" / "unter"}));
    u.ordner_setzen({u.ordner / "fehlt"});
    EXPECT_TRUE(schriftordner_finden().empty());
}

// googletest builds a new fixture for each test, so each starts with an empty state and its own
// environment.
class Schriften : public ::testing::Test {
  protected:
    test::Schriftumgebung u;
    core::Gesperrt<Schriftkatalogzustand> zustand;

    // Two fonts of different families, which is where the counts of 2 further down come from.
    void SetUp() override {
        u.schrift("DejaVuSans.ttf", test::kDejavu / "DejaVuSans.ttf");
        u.schrift("DejaVuSerif-Italic.ttf", test::kDejavu / "DejaVuSerif-Italic.ttf");
    }
    // The status expected without a catalogue: da is false, the counts are 0, and both folders are
    // still reported.
    Schriftenstand leer() const {
        Schriftenstand s;
        s.quellen = {u.schriften.string()};
        s.ordner = u.katalog.string();
        return s;
    }
    // Copies the state under the lock. The copied pointers keep its catalogues alive, so tests can
    // compare them later without holding the lock. It needs a state that is not poisoned, since
    // the result of locking is not tested.
    Schriftkatalogzustand jetzt() { return **zustand.sperren(); }
};

TEST_F(Schriften, FrischMeldenStandUndVerwerfenDasselbe) {
    EXPECT_EQ(schriften_stand(zustand), leer());
    // Discarding succeeds even though nothing has been stored yet.
    EXPECT_EQ(schriften_verwerfen(zustand), leer());
    EXPECT_EQ(core::json::to_json(leer()), R"({"da":false,"familien":0,"dateien":0,"quellen":[")" +
                                               u.schriften.string() + R"("],"ordner":")" +
                                               u.katalog.string() + R"(","klagen":[]})");
}

TEST_F(Schriften, OhnePaketOderOrdnerWirdNichtsGeschrieben) {
    const auto ohne = schriften_einlesen_auftrag(
        Editorpaket(std::string("Ablage: Das Plugin fehlt.")), zustand, 1);
    ASSERT_FALSE(ohne);
    EXPECT_EQ(ohne.error(), "Ablage: Das Plugin fehlt.");
    // From here on the source folder is missing for the rest of the test.
    u.ordner_setzen({u.ordner / "fehlt"});
    const auto kein = schriften_einlesen_auftrag(u.paket(), zustand, 1);
    ASSERT_FALSE(kein);
    EXPECT_EQ(kein.error(), kKeinSchriftordner);
    EXPECT_TRUE(schriften_stand(zustand)->quellen.empty());
    // The script is read before the folders are searched, so its error is the one reported
    // although no folder exists either.
    fs::remove(u.paketordner / "sdkjs" / "common" / "AllFonts.js");
    const auto unlesbar = schriften_einlesen_auftrag(u.paket(), zustand, 1);
    ASSERT_FALSE(unlesbar);
    EXPECT_EQ(unlesbar.error(), (u.paketordner / "sdkjs" / "common" / "AllFonts.js").string() +
                                    " liess sich nicht lesen: " + dateifehler_text(ENOENT));
    // None of the three failures got as far as creating the catalogue folder.
    EXPECT_FALSE(fs::exists(u.katalog));
    EXPECT_EQ(jetzt().aktuell, nullptr);
}

TEST_F(Schriften, EinlesenAblegenUndBeimStartWiederLaden) {
    // An unreadable font costs one complaint and does not stop the build.
    platform::test::datei_schreiben(u.schriften / "kaputt.ttf", std::string(100, 'x'));
    const auto r = schriften_einlesen_auftrag(u.paket(), zustand, 1000);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->da);
    EXPECT_EQ(r->familien, 2u);
    EXPECT_EQ(r->dateien, 2u);
    EXPECT_EQ(r->klagen, (std::vector<std::string>{(u.schriften / "kaputt.ttf").string() +
                                                   ": keine lesbare Schrift darin"}));
    auto stand = schriften_stand(zustand);
    EXPECT_EQ(stand->familien, 2u);
    // Complaints belong to the answer of the build alone; a later status query does not repeat
    // them.
    EXPECT_TRUE(stand->klagen.empty());

    const auto aktuell = jetzt().aktuell;
    ASSERT_NE(aktuell, nullptr);
    const std::string skript = lesen(u.katalog / "AllFonts.js");
    EXPECT_EQ(skript, aktuell->text);
    EXPECT_TRUE(skript.starts_with(
        "window[\"__all_fonts_js_version__\"] = 2;\n\nwindow[\"__fonts_files\"] = [\n"));
    // The files are written under these temporary names first, and none may be left behind.
    EXPECT_FALSE(fs::exists(u.katalog / "AllFonts.js.neu"));
    EXPECT_FALSE(fs::exists(u.katalog / "dateien.json.neu"));

    const std::string liste = lesen(u.katalog / "dateien.json");
    const auto abgelegt = core::json::from_json<Abgelegt>(liste);
    ASSERT_TRUE(abgelegt) << abgelegt.error().text();
    const std::string g = abgelegt->generation;
    // Only the time part is fixed, 1000 being "rs" in base 36. The counter digit after it depends
    // on the tests run before.
    EXPECT_TRUE(g.starts_with("krs")) << g;
    EXPECT_EQ(abgelegt->paket, "euro-office 1.0.0");
    EXPECT_EQ(abgelegt->summe, core::sha256_hex(test::kPaketskript).substr(0, 16));
    // Pins the layout of the stored list byte by byte through the first entry, a masked package
    // font. From entry 001 on, the text is taken from the list itself.
    EXPECT_EQ(liste, "{\n  \"generation\": \"" + g +
                         "\",\n  \"paket\": \"euro-office 1.0.0\",\n"
                         "  \"summe\": \"" +
                         abgelegt->summe +
                         "\",\n  \"dateien\": [\n    {\n"
                         "      \"id\": \"" +
                         g + "/000\",\n      \"pfad\": \"" +
                         (u.paketordner / "fonts" / "000").string() +
                         "\",\n      \"verkleidet\": true\n    },\n" +
                         liste.substr(liste.find("    {\n      \"id\": \"" + g + "/001")));
    EXPECT_TRUE(liste.ends_with("  ],\n  \"neue_familien\": 2,\n  \"neue_dateien\": 2\n}"));
    // Two of the four entries are newly found files. Package fonts take the first numbers, so the
    // machine's fonts start at 002 and are stored unmasked.
    ASSERT_EQ(abgelegt->dateien.size(), 4u);
    EXPECT_EQ(abgelegt->dateien[2],
              (Eintrag{g + "/002", (u.schriften / "DejaVuSans.ttf").string(), false}));

    // A restart with the same package puts it in force again.
    core::Gesperrt<Schriftkatalogzustand> neu;
    abgelegten_schriftkatalog_laden(u.paket(), neu);
    const auto geladen = (*neu.sperren())->aktuell;
    ASSERT_NE(geladen, nullptr);
    EXPECT_EQ(geladen->text, skript);
    EXPECT_EQ(geladen->tafel, aktuell->tafel);
    EXPECT_EQ(geladen->neue_familien, 2u);

    // After a package update the stored catalogue is stale, though it stays.
    core::Gesperrt<Schriftkatalogzustand> neuer;
    // Only the version differs, and that alone makes the stored package identity fail to match.
    abgelegten_schriftkatalog_laden(u.paket("1.0.1"), neuer);
    EXPECT_EQ((*neuer.sperren())->aktuell, nullptr);
    EXPECT_FALSE(schriften_stand(neuer)->da);
    EXPECT_TRUE(fs::exists(u.katalog / "dateien.json"));
    abgelegten_schriftkatalog_laden(Editorpaket(std::string("fehlt")), neuer);
    EXPECT_EQ((*neuer.sperren())->aktuell, nullptr);

    // Discarding: both files go, the page's ids stay.
    const auto weg = schriften_verwerfen(zustand);
    ASSERT_TRUE(weg) << weg.error();
    EXPECT_FALSE(weg->da);
    EXPECT_FALSE(fs::exists(u.katalog / "AllFonts.js"));
    EXPECT_FALSE(fs::exists(u.katalog / "dateien.json"));
    // The discarded catalogue is now an earlier one, so ids already given to an open page still
    // lead to their files.
    EXPECT_NE(schrift_finden(jetzt(), g + "/002"), nullptr);
}

TEST_F(Schriften, AbgelegteListeMussGenauPassen) {
    ASSERT_TRUE(schriften_einlesen_auftrag(u.paket(), zustand, 5));
    const std::string liste = lesen(u.katalog / "dateien.json");
    const std::string skript = lesen(u.katalog / "AllFonts.js");
    // Rewrites both files on every call, so no case inherits the damage of the one before.
    auto geladen = [&](const std::string& l, const std::string& s) {
        platform::test::datei_schreiben(u.katalog / "dateien.json", l);
        platform::test::datei_schreiben(u.katalog / "AllFonts.js", s);
        return abgelegten_schriftkatalog_lesen(u.paket()) != nullptr;
    };
    EXPECT_TRUE(geladen(liste, skript));
    const auto ende = liste.rfind('}');
    EXPECT_TRUE(geladen(liste.substr(0, ende) + ",\"mehr\": 1}", skript)) << "extra key";
    // Replaces the first occurrence only. If the old text is absent, replace throws, so a changed
    // list format cannot turn a case into a silent pass.
    auto ersetzt = [&](std::string_view alt, std::string_view neu) {
        std::string l = liste;
        l.replace(l.find(alt), alt.size(), neu);
        return l;
    };
    EXPECT_FALSE(geladen(ersetzt(",\n  \"neue_dateien\": 2", ""), skript)) << "missing key";
    EXPECT_FALSE(geladen(ersetzt("\"verkleidet\": true", "\"verkleidet\": \"true\""), skript));
    // Counts must not be negative, and the next case shows that a repeated key is refused even
    // when both values agree.
    EXPECT_FALSE(geladen(ersetzt("\"neue_dateien\": 2", "\"neue_dateien\": -2"), skript));
    EXPECT_FALSE(geladen(ersetzt("\"neue_dateien\": 2", "\"neue_dateien\": 2, \"neue_dateien\": 2"),
                         skript));
    // One extra digit at the front makes the checksum differ from that of the package's script.
    EXPECT_FALSE(geladen(ersetzt("\"summe\": \"", "\"summe\": \"0"), skript));
    // A list beside the script of another build.
    const std::string g = core::json::from_json<Abgelegt>(liste)->generation;
    std::string fremd = skript;
    // Gives the ids in the script another generation while the list keeps its own. Each file is
    // well formed, and only the comparison between them can refuse the pair.
    for (std::size_t p = fremd.find(g + "/"); p != std::string::npos; p = fremd.find(g + "/", p))
        fremd.replace(p, g.size(), "kanders");
    EXPECT_FALSE(geladen(liste, fremd));
    fs::remove(u.katalog / "AllFonts.js");
    EXPECT_EQ(abgelegten_schriftkatalog_lesen(u.paket()), nullptr);
}

TEST_F(Schriften, FehlgeschlagenesAblegenLaesstDenKatalogInKraft) {
    ASSERT_TRUE(schriften_einlesen_auftrag(u.paket(), zustand, 5));
    const auto vorher = jetzt().aktuell;
    // The catalogue folder cannot be made: a file lies where it should be.
    u.umgebung.setzen("TARVEX_SCHRIFTEN", (u.katalog / "AllFonts.js" / "x").string());
    const auto r = schriften_einlesen_auftrag(u.paket(), zustand, 6);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Ablage: " + (u.katalog / "AllFonts.js" / "x").string() +
                                      " liess sich nicht anlegen: "))
        << r.error();
    // The same pointer as before, and no earlier catalogue: storing failed before the state was
    // touched.
    EXPECT_EQ(jetzt().aktuell, vorher);
    EXPECT_TRUE(jetzt().fruehere.empty());
}

TEST_F(Schriften, ZweiLaeufeZugleichGebenZweiGanzeKataloge) {
    Schriftenantwort a, b;
    // Both runs get the same time, so only the counter keeps their marks apart. The results may be
    // read after the join.
    std::thread t([&] { a = schriften_einlesen_auftrag(u.paket(), zustand, 7); });
    b = schriften_einlesen_auftrag(u.paket(), zustand, 7);
    t.join();
    ASSERT_TRUE(a && b);
    const auto z = jetzt();
    // One catalogue is in force and the other has become the earlier one, so neither run was lost.
    ASSERT_EQ(z.fruehere.size(), 1u);
    core::Gesperrt<Schriftkatalogzustand> neu;
    abgelegten_schriftkatalog_laden(u.paket(), neu);
    ASSERT_NE((*neu.sperren())->aktuell, nullptr) << "the stored pair belongs together";
    // Shows that storing and putting in force are not interleaved between runs: the files on disk
    // belong to the run that finished last.
    EXPECT_EQ((*neu.sperren())->aktuell->text, z.aktuell->text);
}

TEST_F(Schriften, VergifteterZustand) {
    { (*zustand.sperren()).vergiften(); }
    EXPECT_EQ(schriften_stand(zustand).error(), kKernUnklar);
    EXPECT_EQ(schriften_verwerfen(zustand).error(), kKernUnklar);
    // The build does its full work and fails only when it locks the state at the end, after the
    // files were written.
    const auto r = schriften_einlesen_auftrag(u.paket(), zustand, 8);
    EXPECT_EQ(r.error(), kKernUnklar);
    EXPECT_TRUE(fs::exists(u.katalog / "dateien.json")) << "stored, in force at the next start";
}

}  // namespace
}  // namespace kelvo::app
