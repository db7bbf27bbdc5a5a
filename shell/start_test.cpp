/*
 * Checks how a start settles on a core and how a command line is told apart from a normal start.
 * The fixture gives each test a fresh temporary folder, an in-memory key store and an empty
 * notice; the tests pass these to `startkern` with a stubbed or empty `hauptkonto` and then look
 * at the returned core, the notice, standard error and the files on disk. The remaining tests need
 * no fixture: they feed `aufrufart` and `programm` hand-built argument lists and compare the
 * parsed result, the exit status and the report file.
 */
#include "shell/start.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/schluesselbund.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/ablageschaden.hpp"
#include "store/konten.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The order of the members matters: `wurzel` is initialised from `testordner` and `ordner` from
// `wurzel`, so each must stay below the one it reads. `ordner` is only a path here; a test that
// wants the folder to exist beforehand creates it itself.
class Startkern : public ::testing::Test {
  protected:
    void SetUp() override {
        ms = app::ms_anmeldung_bauen(std::make_shared<platform::SchluesselbundImSpeicher>());
    }

    platform::test::Testordner testordner;
    const fs::path wurzel = testordner.pfad();
    const fs::path ordner = wurzel / "TARVEX";
    std::shared_ptr<const auth::MsAnmeldung> ms;
    app::Hinweisfach hinweis;
};

// With `{}` the `hauptkonto` function is empty, and calling an empty std::function throws, so
// `startkern` has to test it first. The outer layer of `hinweis_lesen` is the read itself, the
// inner optional the notice: nullopt inside means that nothing was reported.
TEST_F(Startkern, OhneGemerktesPostfach) {
    auto kern = startkern({}, *ms, ordner, hinweis);
    ASSERT_TRUE(kern) << kern.error();
    EXPECT_EQ(kern->datenordner, ordner);
    EXPECT_EQ(*app::hinweis_lesen(hinweis), std::nullopt);
}

TEST_F(Startkern, ScheiterndesKontoWirdHinweisNichtFluechtigerKern) {
    Startanschluesse a;
    a.hauptkonto =
        [](const auth::MsAnmeldung&, const fs::path&,
           app::Hinweisfach&) -> std::optional<std::expected<app::Kernzustand, std::string>> {
        return std::unexpected(
            std::string("Fuer ich@x liegt kein Kennwort mehr vor. Bitte neu verbinden."));
    };
    ::testing::internal::CaptureStderr();
    auto kern = startkern(a, *ms, ordner, hinweis);
    // Taken before the first ASSERT, which leaves the test on failure: a capture still open would
    // swallow later output, and googletest permits one stderr capture at a time.
    const auto fehlerausgabe = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(kern) << kern.error();
    // The stored data stays in use: the core works on tarvex.db.
    EXPECT_EQ(kern->datenordner, ordner);
    // A core in memory would also count as a success above, so the storage itself is asked where
    // it lives.
    EXPECT_TRUE(kern->api.haupt.speicher.on_disk());
    EXPECT_EQ(*app::hinweis_lesen(hinweis),
              "Fuer ich@x liegt kein Kennwort mehr vor. Bitte neu verbinden.");
    EXPECT_EQ(fehlerausgabe, "");
}

TEST_F(Startkern, GeoeffnetesKontoWirdGenommen) {
    Startanschluesse a;
    a.hauptkonto =
        [](const auth::MsAnmeldung&, const fs::path& d,
           app::Hinweisfach&) -> std::optional<std::expected<app::Kernzustand, std::string>> {
        auto k = app::kern_oeffnen(d);
        if (!k) return std::unexpected(k.error().text());
        // Serves as a marker: it can be found in the result only if `startkern` hands on this very
        // core instead of opening another one from the folder.
        k->api.hauptkonto = "ich@x";
        return std::move(*k);
    };
    auto kern = startkern(a, *ms, ordner, hinweis);
    ASSERT_TRUE(kern);
    EXPECT_EQ(kern->api.hauptkonto, "ich@x");
}

TEST_F(Startkern, NurEineUnlesbareAblageFuehrtInDenArbeitsspeicher) {
    std::ofstream(wurzel / "datei") << "x";
    // The parent of this path is a regular file, so the folder cannot be created whatever rights
    // the user has. A folder with its write permission removed would not stop root.
    const auto kaputt = wurzel / "datei" / "TARVEX";
    Startanschluesse a;
    a.hauptkonto =
        [](const auth::MsAnmeldung&, const fs::path&,
           app::Hinweisfach&) -> std::optional<std::expected<app::Kernzustand, std::string>> {
        return std::unexpected(std::string("Speicher: kaputt"));
    };
    ::testing::internal::CaptureStderr();
    auto kern = startkern(a, *ms, kaputt, hinweis);
    const auto fehlerausgabe = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(kern);
    // An absent `datenordner` marks the core that lives in memory. The stub's own error is not
    // enough to get there; opening the folder has to fail as well.
    EXPECT_FALSE(kern->datenordner);
    EXPECT_THAT(fehlerausgabe, StartsWith("Die Ablage unter " + kaputt.string() +
                                          " liess sich nicht oeffnen: Ablage: "));
    // No guess at another process: the notice says what is true of the cause.
    EXPECT_EQ(fehlerausgabe.find("Laeuft Fenra Kelvo bereits"), std::string::npos);
}

// `stat` follows links, so a link yields the mode of its target. The mask drops the file type and
// keeps the permission and special bits: 040700 becomes 0700. If `stat` fails, the check reports
// it and the zeroed struct yields 0.
unsigned rechte(const fs::path& pfad) {
    struct stat info {};
    EXPECT_EQ(::stat(pfad.c_str(), &info), 0) << pfad;
    return info.st_mode & 07777;
}

// Whatever mode the folder had, and also through a link, the mail is kept
// from other users: the folder and the index 0700, the database files 0600.
TEST_F(Startkern, DatenordnerUndDateienNurFuerDenBenutzer) {
    const fs::path offen = wurzel / "offen";
    fs::create_directory(offen);
    // Set explicitly, because the mode from `create_directory` depends on the umask and might
    // already be tight enough to prove nothing.
    fs::permissions(offen, fs::perms(0755));
    const fs::path ziel = wurzel / "ziel";
    fs::create_directory(ziel);
    fs::permissions(ziel, fs::perms(0755));
    fs::create_directory_symlink(ziel, wurzel / "verweis");
    struct Fall {
        const char* name;
        fs::path ordner;
        fs::path wirklich;
    };
    const Fall faelle[] = {
        {"frisch", ordner, ordner},
        {"vorhanden_0755", offen, offen},
        {"verweis", wurzel / "verweis", ziel},
    };
    for (const auto& f : faelle) {
        // `kern` must stay open until the end of the loop body: SQLite removes the -wal and -shm
        // files when the last connection closes, and `rechte` would then find nothing to measure.
        auto kern = startkern({}, *ms, f.ordner, hinweis);
        ASSERT_TRUE(kern) << f.name << ": " << kern.error();
        EXPECT_EQ(rechte(f.wirklich), 0700u) << f.name;
        EXPECT_EQ(rechte(f.wirklich / "index"), 0700u) << f.name;
        for (const char* datei : {"tarvex.db", "tarvex.db-wal", "tarvex.db-shm"})
            EXPECT_EQ(rechte(f.wirklich / datei), 0600u) << f.name << " " << datei;
    }
}

// A damaged database is never repaired in place: it is set aside and kept as it was, the start
// goes on with a fresh one that keeps what could be read, and the notice says where the old
// one lies, without the engine's English.
TEST_F(Startkern, BeschaedigteAblageWirdBeiseitegelegtUndBehalten) {
    fs::create_directory(ordner);
    // 4096 bytes of 'x' lack the header SQLite expects at the start of a database, so the file
    // exists but cannot be read as one.
    const std::string kaputt(4096, 'x');
    std::ofstream(ordner / "tarvex.db", std::ios::binary) << kaputt;
    ::testing::internal::CaptureStderr();
    auto kern = startkern({}, *ms, ordner, hinweis);
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(kern) << kern.error();
    ASSERT_TRUE(kern->datenordner);
    auto text = app::hinweis_lesen(hinweis);
    ASSERT_TRUE(text && *text);
    EXPECT_THAT(**text, StartsWith("Die beschädigte Ablage liegt unverändert unter " +
                                   (ordner / "beschaedigt").string() + "/tarvex-"));
    EXPECT_THAT(**text, HasSubstr("die Konten ließen sich nicht mehr lesen"));
    for (const char* englisch : {"not a database", "Datenbankfehler", "flüchtig"})
        EXPECT_EQ((*text)->find(englisch), std::string::npos) << **text;
    std::size_t behalten = 0;
    for (const auto& e : fs::directory_iterator(ordner / "beschaedigt")) {
        std::ifstream ein(e.path(), std::ios::binary);
        // The comparison adds 1 for a byte-for-byte copy and 0 otherwise. Other files may lie in
        // the folder, but exactly one must match the damaged original.
        behalten += std::string((std::istreambuf_iterator<char>(ein)), {}) == kaputt;
    }
    EXPECT_EQ(behalten, 1u);
    // Opening alone does not show that the new database is usable, so a write has to succeed too.
    EXPECT_TRUE(store::store_set_meta(kern->api.haupt.speicher, "probe", "1"));
    store::ablageschaden_vergessen();
}

// Each row varies one thing: position, case, a missing path or the equals sign. In the second row
// "/t/b.json" becomes the path and the trailing "x" is ignored; with "x" in front of the switch,
// neither the switch nor the path is recognised.
TEST(Aufrufart, NurDerErsteSchalterZaehlt) {
    struct Fall {
        const char* name;
        std::vector<std::string> argumente;
        bool vertrag;
        std::optional<std::string> pfad;
    };
    const std::vector<Fall> faelle{
        {"ohne Argumente", {"kelvo"}, false, std::nullopt},
        {"Schalter mit Pfad",
         {"kelvo", "--check-planning-contract", "/t/b.json", "x"},
         true,
         "/t/b.json"},
        {"Schalter ohne Pfad", {"kelvo", "--check-planning-contract"}, true, std::nullopt},
        {"an zweiter Stelle",
         {"kelvo", "x", "--check-planning-contract", "/t"},
         false,
         std::nullopt},
        {"gross", {"kelvo", "--CHECK-PLANNING-CONTRACT", "/t"}, false, std::nullopt},
        {"mit Gleichheitszeichen", {"kelvo", "--check-planning-contract=/t"}, false, std::nullopt},
    };
    for (const auto& f : faelle) {
        std::vector<char*> zeiger;
        // `faelle` is const, while `aufrufart` takes `char*`, hence a writable copy. The pointers
        // lead into its strings, so it must neither change nor go away before the call. No null
        // pointer ends the list, so the length of the span is the only limit.
        auto kopie = f.argumente;
        for (auto& a : kopie) zeiger.push_back(a.data());
        const auto art = aufrufart(zeiger);
        EXPECT_EQ(art.vertrag, f.vertrag) << f.name;
        EXPECT_EQ(art.pfad, f.pfad) << f.name;
    }
}

// The switch without a path must still count as the contract call; taken for a normal start, it
// would run the whole start-up sequence inside the test.
TEST(Programm, VertragOhnePfadBrichtAb) {
    std::string a0 = "kelvo", a1 = "--check-planning-contract";
    std::vector<char*> argumente{a0.data(), a1.data()};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(programm(argumente), 101);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "contract report path\n");
}

TEST(Programm, VertragsberichtUndStatus) {
    platform::test::Testordner ordner;
    const auto pfad = ordner / "bericht.json";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // `programm` runs. Appending to it would break the check of the beginning below, and a
    // leftover tail would break the check of the end.
    std::ofstream(pfad) << "ein aelterer, laengerer Bericht, der ganz verschwinden muss";
    std::string a0 = "kelvo", a1 = "--check-planning-contract", a2 = pfad.string(), a3 = "weiter";
    std::vector<char*> argumente{a0.data(), a1.data(), a2.data(), a3.data()};
    // This build's catalogue has no planning tools yet: reported, status 1.
    EXPECT_EQ(programm(argumente), 1);
    std::ifstream ein(pfad, std::ios::binary);
    const std::string inhalt((std::istreambuf_iterator<char>(ein)), {});
    EXPECT_THAT(inhalt, StartsWith(R"({"contract":"RAVELO_PLANNING_CONTRACT_V2","tools":[)"));
    EXPECT_TRUE(inhalt.ends_with(R"(],"valid":false})")) << inhalt;

    // The parent folder does not exist, so the report cannot be written. That gives 101, distinct
    // from the 1 above, where the report was written but says `"valid":false`.
    std::string fehlt = (ordner / "fehlt" / "bericht.json").string();
    std::vector<char*> ohne_ordner{a0.data(), a1.data(), fehlt.data()};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(programm(ohne_ordner), 101);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), StartsWith("contract report"));
}

}  // namespace
}  // namespace kelvo::shell
