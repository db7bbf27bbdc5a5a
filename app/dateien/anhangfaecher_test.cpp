/*
 * Exercises the attachment tray with real folders, links and file times, and checks its path and
 * report functions on plain values. Each fixture test starts with an empty tray and one fixed
 * point in time; it creates entries, sets their age relative to that time and passes the same time
 * to the clean-up, so nothing has to wait for days to pass. A folder's age must be set after its
 * contents, because adding an entry refreshes the folder's own time. Where entries are at stake,
 * both the report's counts and what is left on disk are compared.
 */
#include "app/dateien/anhangfaecher.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Seven days of 86'400 s; the ages of 6 and 8 days used below lie on either side of it.
constexpr auto kWoche = 604'800s;

// GoogleTest builds a new object for each test, so no entry or time carries over. The members
// depend on their order: `wurzel` is read from `testordner` and `fach` is built from `wurzel`, and
// C++ initialises them as declared.
class Ablage : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(fach); }

    // Sets the modification time of the entry itself (links are not followed).
    static void alter_setzen(const fs::path& p, std::chrono::system_clock::time_point t) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
        struct timespec zeiten[2];
        // Splits the nanoseconds into whole seconds and the rest: 1'500'000'000 becomes 1 s and
        // 500'000'000 ns. Access and modification time get the same value.
        zeiten[0].tv_sec = zeiten[1].tv_sec = ns.count() / 1'000'000'000;
        zeiten[0].tv_nsec = zeiten[1].tv_nsec = ns.count() % 1'000'000'000;
        // Without AT_SYMLINK_NOFOLLOW, ageing a link would change its target and leave the link
        // itself young. A failing ASSERT leaves only this helper; the calling test runs on with
        // the failure recorded.
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), zeiten, AT_SYMLINK_NOFOLLOW), 0) << p;
    }
    // The temporary stream closes at the end of the statement, so the write is finished before a
    // following alter_setzen sets the time.
    static void datei(const fs::path& p) { std::ofstream(p) << "x"; }

    platform::test::Testordner testordner;
    const fs::path wurzel = testordner.pfad();
    const fs::path fach = wurzel / "tarvex-anhaenge";
    const std::chrono::system_clock::time_point jetzt = std::chrono::system_clock::now();
};

TEST_F(Ablage, FehlenderOrdnerGibtLeerenBericht) {
    // A tray that was never created is a normal state: no message and no count, rather than an
    // error.
    const auto b = anhangfaecher_raeumen(wurzel / "gibt-es-nicht", kWoche, jetzt);
    EXPECT_TRUE(b.meldungen.empty());
    EXPECT_EQ(b.geraeumt + b.behalten + b.fremd, 0u);
}

TEST_F(Ablage, AlterKommtVomNeuestenEintrag) {
    struct Fall {
        const char* name;
        const char* fachname;
        std::optional<std::chrono::hours> datei_alter;  // none: empty compartment
        std::chrono::hours fach_alter;
        bool geraeumt;
    };
    // The first row is kept because its file is 6 days old, although the compartment is 30; the
    // empty ones are judged by their own time. An age of -48h puts the file two days after
    // `jetzt`, which must count as young.
    const std::vector<Fall> faelle{
        {"junge Datei im alten Fach", "00000000000000a1", 6 * 24h, 30 * 24h, false},
        {"alte Datei", "00000000000000a2", 8 * 24h, 30 * 24h, true},
        {"leeres altes Fach", "00000000000000a3", std::nullopt, 8 * 24h, true},
        {"leeres junges Fach", "00000000000000a4", std::nullopt, 1h, false},
        {"Zeit in der Zukunft", "00000000000000a5", -48h, 30 * 24h, false},
    };
    for (const auto& f : faelle) {
        const auto p = fach / f.fachname;
        fs::create_directories(p);
        if (f.datei_alter) {
            datei(p / "anhang.pdf");
            alter_setzen(p / "anhang.pdf", jetzt - *f.datei_alter);
        }
        // Comes after the file is written, which would otherwise reset the compartment's time to
        // now.
        alter_setzen(p, jetzt - f.fach_alter);
    }
    const auto b = anhangfaecher_raeumen(fach, kWoche, jetzt);
    EXPECT_TRUE(b.meldungen.empty());
    // a2 and a3 go; a1, a4 and a5 stay.
    EXPECT_EQ(b.geraeumt, 2u);
    EXPECT_EQ(b.behalten, 3u);
    EXPECT_EQ(b.fremd, 0u);
    for (const auto& f : faelle) EXPECT_EQ(fs::exists(fach / f.fachname), !f.geraeumt) << f.name;
}

TEST_F(Ablage, FremdeEintraegeBleiben) {
    // Thirty days is well past the limit, so only name or type can be the reason that these
    // entries stay.
    const auto alt = jetzt - 30 * 24h;
    // Sixteen hexadecimal digits, but in upper case, which is no compartment name; the next one
    // fails by its length.
    fs::create_directories(fach / "ABCDEF0123456789");
    fs::create_directories(fach / "abc");
    datei(fach / "0123456789abcdef");  // a file with a compartment name
    for (const auto* n : {"ABCDEF0123456789", "abc", "0123456789abcdef"})
        alter_setzen(fach / n, alt);
    const auto b = anhangfaecher_raeumen(fach, kWoche, jetzt);
    EXPECT_EQ(b.fremd, 3u);
    EXPECT_EQ(b.geraeumt, 0u);
    EXPECT_TRUE(fs::exists(fach / "ABCDEF0123456789"));
    EXPECT_TRUE(fs::exists(fach / "abc"));
    EXPECT_TRUE(fs::exists(fach / "0123456789abcdef"));
}

TEST_F(Ablage, VerknuepfungenWerdenNieVerfolgt) {
    const auto alt = jetzt - 30 * 24h;
    // Someone else's data, reachable only through links.
    const auto aussen = wurzel / "aussen";
    fs::create_directories(aussen / "tief");
    datei(aussen / "wichtig.txt");
    datei(aussen / "tief" / "auch.txt");
    // Aged as well, so that a clean-up reaching it through a link could not spare it for being
    // young.
    alter_setzen(aussen / "wichtig.txt", alt);

    // A link named like a compartment is no compartment.
    fs::create_directory_symlink(aussen, fach / "1111111111111111");
    // An old compartment holding links to the outside: only the links go.
    const auto f = fach / "2222222222222222";
    fs::create_directories(f);
    fs::create_directory_symlink(aussen / "tief", f / "ordner-link");
    fs::create_symlink(aussen / "wichtig.txt", f / "datei-link");
    // The links' own times are old while the folder `tief` behind one of them is new. A clean-up
    // that read times through links would take the compartment for young and keep it.
    alter_setzen(f / "ordner-link", alt);
    alter_setzen(f / "datei-link", alt);
    alter_setzen(f, alt);

    const auto b = anhangfaecher_raeumen(fach, kWoche, jetzt);
    // The link in the tray counts as foreign; the real compartment is the one removed.
    EXPECT_EQ(b.fremd, 1u);
    EXPECT_EQ(b.geraeumt, 1u);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_TRUE(fs::exists(aussen / "wichtig.txt"));
    EXPECT_TRUE(fs::exists(aussen / "tief" / "auch.txt"));
    // Asks about the link itself, since fs::exists would answer for its target.
    EXPECT_TRUE(fs::is_symlink(fach / "1111111111111111"));

    // The tray itself as a link: nothing behind it is touched.
    const auto link = wurzel / "link-ablage";
    fs::create_directory_symlink(fach, link);
    fs::create_directories(fach / "3333333333333333");
    alter_setzen(fach / "3333333333333333", alt);
    // Followed, this pass would find one foreign link and one old compartment; three zeros show
    // that it stopped at the link.
    const auto ueber_link = anhangfaecher_raeumen(link, kWoche, jetzt);
    EXPECT_EQ(ueber_link.geraeumt + ueber_link.behalten + ueber_link.fremd, 0u);
    EXPECT_TRUE(fs::exists(fach / "3333333333333333"));
}

TEST(AufraeumAusgabe, HinweisNurWennNichtsGezaehltWurde) {
    AnhangfachBericht nichts;
    nichts.meldungen = {"a liess sich nicht lesen: Zugriff verweigert", "b"};
    const auto aus = aufraeum_ausgabe("/t/tarvex-anhaenge", nichts);
    EXPECT_THAT(aus.zeilen,
                ElementsAre("Anhangfaecher: a liess sich nicht lesen: Zugriff verweigert",
                            "Anhangfaecher: b",
                            "Anhangfaecher unter /t/tarvex-anhaenge: 0 geraeumt, 0 "
                            "behalten, 0 fremd."));
    // With messages but all counts at zero, the notice joins the messages with a space.
    EXPECT_EQ(aus.hinweis,
              "Die abgelegten Anhänge unter /t/tarvex-anhaenge liessen sich nicht "
              "aufräumen: a liess sich nicht lesen: Zugriff verweigert b");

    AnhangfachBericht teils = nichts;
    teils.geraeumt = 2;
    // Two removed compartments prove that the tray could be read, so the same messages give no
    // notice. A report without messages gives none either.
    EXPECT_EQ(aufraeum_ausgabe("/t", teils).hinweis, std::nullopt);
    EXPECT_EQ(aufraeum_ausgabe("/t", AnhangfachBericht{}).hinweis, std::nullopt);
}

TEST(AnhangAblageordner, JeBenutzerUndNieGeteilt) {
    struct Fall {
        const char* name;
        AblageUmgebung u;
        std::string erwartet;
    };
    // The rows go down the order of preference: a relative runtime directory is passed over for
    // the cache directory, and without either the home directory supplies `.cache`.
    const std::vector<Fall> faelle{
        {"Laufzeitordner",
         {"/run/user/1000", "/h/.c", "/h", 1000},
         "/run/user/1000/tarvex-anhaenge"},
        {"relativer Laufzeitordner", {"run", "/h/.c", "/h", 1000}, "/h/.c/tarvex-anhaenge"},
        {"Cache aus Heim", {std::nullopt, std::nullopt, "/h", 1000}, "/h/.cache/tarvex-anhaenge"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(anhang_ablageordner(f.u), fs::path(f.erwartet)) << f.name;
    const auto ohne = anhang_ablageordner({std::nullopt, std::nullopt, std::nullopt, 1234});
    // Only the last part is compared, because the temporary directory in front of it depends on
    // the system.
    EXPECT_EQ(ohne.filename(), "tarvex-anhaenge-1234");
}

TEST_F(Ablage, AnlegenMitModus0700) {
    // The parent `neu` does not exist yet either, so this covers creating both levels.
    const auto neu = wurzel / "neu" / "tarvex-anhaenge";
    ASSERT_TRUE(anhang_ablageordner_anlegen(neu));
    EXPECT_EQ(fs::status(neu).permissions() & fs::perms::all, fs::perms::owner_all);

    // Sets the mode explicitly, as the umask may have narrowed it at creation; the call below then
    // has something to take away.
    fs::permissions(fach, fs::perms::all);
    ASSERT_TRUE(anhang_ablageordner_anlegen(fach));
    EXPECT_EQ(fs::status(fach).permissions() & fs::perms::all, fs::perms::owner_all);

    // A link planted under the tray's name is refused, its target untouched.
    const auto ziel = wurzel / "ziel";
    fs::create_directories(ziel);
    fs::permissions(ziel, fs::perms::all);
    const auto falle = wurzel / "falle";
    fs::create_directory_symlink(ziel, falle);
    const auto r = anhang_ablageordner_anlegen(falle);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("gehört nicht diesem Benutzer"));
    // fs::status follows links, but `ziel` is the real folder: still 0777, so the narrowing did
    // not pass through `falle`.
    EXPECT_EQ(fs::status(ziel).permissions() & fs::perms::all, fs::perms::all);

    // Only root may give a folder to another user, so this case is left out in ordinary runs.
    if (::geteuid() == 0) {
        const auto fremd = wurzel / "fremd";
        fs::create_directories(fremd);
        ASSERT_EQ(::chown(fremd.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(anhang_ablageordner_anlegen(fremd));
    }
}

}  // namespace
}  // namespace kelvo::app
