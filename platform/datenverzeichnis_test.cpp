/*
 * Runs the data directory functions against real folders under temporary test directories and
 * judges them by what is left on disk as well as by the returned value. Environment variables
 * decide where the directory lies, so the tests set them through test::Umgebung before asking.
 * Encryption is simulated: the fixture EfsMarker builds two fake sysfs trees and passes them in as
 * Laufwerksquellen, and the marker files efs.anfordern, efs.aktiv and efs.fehler carry the state
 * from one simulated start to the next. Error texts are compared word for word, so a changed
 * message has to be changed here too.
 */
#include "platform/datenverzeichnis.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/posix_sperren.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

using test::dateiinhalt;

// Replaces what the file held, since ofstream truncates. The stream is a temporary that closes at
// the end of the statement, so the text is in the file before the next call looks at it. The
// folder must exist already.
void anlegen(const fs::path& datei, const std::string& text) { std::ofstream(datei) << text; }

// Follows symbolic links, as stat does, so for a link it reports the mode of the target. The mask
// drops the file type and keeps the rights with setuid, setgid and sticky: 0100600 becomes 0600.
unsigned rechte(const fs::path& pfad) {
    struct stat info {};
    EXPECT_EQ(::stat(pfad.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(DataDir, OrtNachUmgebung) {
    // One row per rule of precedence. nullopt stands for a variable that is not set, which is a
    // different case from the empty string in the second row.
    const struct {
        const char* name;
        std::optional<std::string> appdata, xdg, home;
        fs::path erwartet;
    } faelle[] = {
        {"appdata_zuerst", "/w/appdata", "/x/daten", "/h/anna", "/w/appdata/TARVEX"},
        {"leeres_appdata_zaehlt_nicht", "", "/x/daten", "/h/anna", "/x/daten/TARVEX"},
        {"xdg_data_home", std::nullopt, "/x/daten", "/h/anna", "/x/daten/TARVEX"},
        {"relatives_xdg_wird_uebergangen", std::nullopt, "daten", "/h/anna",
         "/h/anna/.local/share/TARVEX"},
        {"nur_home", std::nullopt, std::nullopt, "/h/anna", "/h/anna/.local/share/TARVEX"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        test::Umgebung umgebung;
        // All three variables are set in each row, so that no value of the row before or of the
        // calling shell decides the result.
        umgebung.setzen("APPDATA", fall.appdata);
        umgebung.setzen("XDG_DATA_HOME", fall.xdg);
        umgebung.setzen("HOME", fall.home);
        EXPECT_EQ(data_dir(), fall.erwartet);
    }
}

TEST(Datenverzeichnis, NeueOrdnerNurFuerDenBesitzer) {
    test::Testordner ordner;
    fs::create_directory(ordner / "vorhanden");
    fs::permissions(ordner / "vorhanden", fs::perms(0755));
    const mode_t alte_maske = ::umask(0);  // the mode must not depend on the caller's umask

    // Two levels are missing here, neu and TARVEX, below a parent that already exists with 0755.
    // Both new ones must come out as 0700, while the parent keeps its rights.
    auto angelegt = datenverzeichnis_anlegen(ordner / "vorhanden" / "neu" / "TARVEX");
    ::umask(alte_maske);
    ASSERT_TRUE(angelegt.has_value()) << angelegt.error().text();
    EXPECT_EQ(rechte(ordner / "vorhanden" / "neu"), 0700u);
    EXPECT_EQ(rechte(ordner / "vorhanden" / "neu" / "TARVEX"), 0700u);
    EXPECT_EQ(rechte(ordner / "vorhanden"), 0755u);
    // The second call finds everything in place and must succeed as well, so the function can run
    // at every start.
    EXPECT_TRUE(datenverzeichnis_anlegen(ordner / "vorhanden" / "neu" / "TARVEX").has_value());

    // A regular file stands where a parent folder is needed. The expected kind is nicht_gefunden,
    // although the blocking name itself exists.
    anlegen(ordner / "datei", "x");
    auto im_weg = datenverzeichnis_anlegen(ordner / "datei" / "TARVEX");
    ASSERT_FALSE(im_weg.has_value());
    EXPECT_EQ(im_weg.error().art, IoFehler::Art::nicht_gefunden);
}

// A folder that another user owns: as root one handed to nobody, otherwise
// a link to a folder of root's.
fs::path fremder_ordner(const test::Testordner& ordner) {
    // Only a privileged process may give a folder away, hence the two ways. In the unprivileged
    // one the link belongs to the test user and its target to root, so it also shows that the
    // owner of the target counts and not that of the link.
    if (::geteuid() == 0) {
        fs::create_directory(ordner / "fremd");
        fs::permissions(ordner / "fremd", fs::perms(0755));
        EXPECT_EQ(::chown((ordner / "fremd").c_str(), 65534, 65534), 0);
        return ordner / "fremd";
    }
    fs::create_directory_symlink("/usr", ordner / "fremd");
    return ordner / "fremd";
}

// An existing folder, also one reached through a link, ends up 0700; a
// folder of another user is refused and left as it was.
TEST(Datenverzeichnis, VorhandenerOrdnerWirdPrivatFremderAbgewiesen) {
    test::Testordner ordner;
    fs::create_directory(ordner / "offen");
    fs::permissions(ordner / "offen", fs::perms(0755));
    EXPECT_TRUE(datenverzeichnis_anlegen(ordner / "offen").has_value());
    EXPECT_EQ(rechte(ordner / "offen"), 0700u);

    fs::create_directory(ordner / "ziel");
    fs::permissions(ordner / "ziel", fs::perms(0755));
    // The data directory itself is the link here. The owner check has to accept it, and the new
    // mode has to land on ziel.
    fs::create_directory_symlink(ordner / "ziel", ordner / "TARVEX");
    EXPECT_TRUE(datenordner_eigentum_pruefen(ordner / "TARVEX").has_value());
    EXPECT_TRUE(datenverzeichnis_anlegen(ordner / "TARVEX").has_value());
    EXPECT_EQ(rechte(ordner / "ziel"), 0700u);

    EXPECT_TRUE(datenordner_eigentum_pruefen(ordner / "fehlt").has_value());

    const auto fremd = fremder_ordner(ordner);
    // Taken before the calls and compared at the end. Run as root, a chmod on the foreign folder
    // would succeed, so only the unchanged mode shows that the refusal comes before any change.
    struct stat vorher {};
    ASSERT_EQ(::stat(fremd.c_str(), &vorher), 0);
    const std::string text = "Der Datenordner " + fremd.string() +
                             " gehört nicht diesem Benutzer — dort legt Fenra Kelvo nichts ab.";
    // Both calls have run before the loop body starts; the reading check and the creating function
    // must refuse with the same kind and the same text.
    for (auto ergebnis : {datenordner_eigentum_pruefen(fremd), datenverzeichnis_anlegen(fremd)}) {
        ASSERT_FALSE(ergebnis.has_value());
        EXPECT_EQ(ergebnis.error().art, IoFehler::Art::keine_berechtigung);
        EXPECT_EQ(ergebnis.error().meldung, text);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(datenordner_start_pruefen(fremd));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), text + "\n");
    struct stat nachher {};
    ASSERT_EQ(::stat(fremd.c_str(), &nachher), 0);
    EXPECT_EQ(nachher.st_mode, vorher.st_mode);
}

// SQLite would create the database 0644; its -wal and -shm take its mode.
TEST(Datenverzeichnis, DatenbankdateiPrivatOhneInhaltZuAendern) {
    test::Testordner ordner;
    // Under this mask a file created with 0666 ends up as 0644, so 0600 below can only come from
    // the function asking for it.
    const mode_t alte_maske = ::umask(022);
    ASSERT_TRUE(datenbankdatei_vorbereiten(ordner / "neu.db").has_value());
    ::umask(alte_maske);
    EXPECT_EQ(rechte(ordner / "neu.db"), 0600u);
    // An empty file is what SQLite accepts as a new database, so creating it in advance does not
    // get in its way.
    EXPECT_EQ(fs::file_size(ordner / "neu.db"), 0u);

    for (const char* name : {"alt.db", "alt.db-wal", "alt.db-shm"}) {
        // Six bytes of content, so that the size check below notices a truncation: a file opened
        // with O_TRUNC would show 0.
        anlegen(ordner / name, "inhalt");
        fs::permissions(ordner / name, fs::perms(0644));
    }
    ASSERT_TRUE(datenbankdatei_vorbereiten(ordner / "alt.db").has_value());
    for (const char* name : {"alt.db", "alt.db-wal", "alt.db-shm"}) {
        EXPECT_EQ(rechte(ordner / name), 0600u) << name;
        EXPECT_EQ(fs::file_size(ordner / name), 6u) << name;
    }

    // A FIFO in its place must not hang the start.
    ASSERT_EQ(::mkfifo((ordner / "fifo.db").c_str(), 0644), 0);
    // A blocking open of a FIFO waits until the other end is opened, which never happens here. A
    // regression would therefore show as a test that hangs, not as a failed expectation.
    EXPECT_TRUE(datenbankdatei_vorbereiten(ordner / "fifo.db").has_value());
}

// SQLite's locks are POSIX locks of the process; preparing another
// connection's file while one is open must leave them standing, which a
// second process sees, and still make the files private.
TEST(Datenverzeichnis, VorbereitenLaesstSperrenStehen) {
    test::Testordner ordner;
    const fs::path db = ordner / "offen.db";
    std::vector<std::string> pfade;
    std::vector<int> offen;
    for (const char* endung : {"", "-wal", "-shm"}) {
        fs::path datei = db;
        // The operator += appends without a separator, giving offen.db-wal; the operator / would
        // name a file inside offen.db.
        datei += endung;
        anlegen(datei, "inhalt");
        fs::permissions(datei, fs::perms(0644));
        pfade.push_back(datei.string());
        // These descriptors stay open until the end of the test. Closing any descriptor of a file
        // drops all POSIX locks the process holds on it, even those set through another
        // descriptor, so an open and close inside the tested function would already show up below.
        const int fd = ::open(datei.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(test::lesesperre_setzen(fd, 2));
        offen.push_back(fd);
    }

    ASSERT_TRUE(datenbankdatei_vorbereiten(db).has_value());

    // Fetched before the fork, so that the child can compare the lock's holder with it.
    const pid_t eltern = ::getpid();
    // The question needs a second process: F_GETLK does not report locks of the process that asks,
    // and a forked child does not inherit POSIX locks.
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        // Bit i: file i shows no lock of the parent any more.
        int fehlt = 0;
        for (std::size_t i = 0; i < pfade.size(); ++i) {
            const int fd = ::open(pfade[i].c_str(), O_RDWR | O_CLOEXEC);
            // Asks whether a write lock on the whole file could be set, as a start and length of 0
            // cover everything. The parent's read lock conflicts with that and is reported with
            // its pid; F_UNLCK would mean that nothing stands in the way.
            struct flock frage {};
            frage.l_type = F_WRLCK;
            frage.l_whence = SEEK_SET;
            // A file that cannot be opened or asked about counts as a lost lock too. If only the
            // third file, -shm, had lost its lock, bit 2 would be set and the exit status would be
            // 4.
            if (fd < 0 || ::fcntl(fd, F_GETLK, &frage) != 0 || frage.l_type == F_UNLCK ||
                frage.l_pid != eltern)
                fehlt |= 1 << i;
        }
        ::_exit(fehlt);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    // A child ended by a signal has no exit status, so this must hold before the bits can be read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits of files whose lock was dropped";
    for (const auto& pfad : pfade) {
        EXPECT_EQ(rechte(pfad), 0600u) << pfad;
        EXPECT_EQ(fs::file_size(pfad), 6u) << pfad;
    }
    for (int fd : offen) ::close(fd);
}

// The data directory on a plain device, or on one that a fake sysfs shows
// as a LUKS mapping.
class EfsMarker : public testing::Test {
  protected:
    // Prepares the two sysfs trees. The one for klar_ has a dev/block folder without entries, so
    // it shows no encryption for any device; the one for luks_ leads from the device number to a
    // dm-0 whose uuid begins with CRYPT-LUKS.
    void SetUp() override {
        fs::create_directories(sys_klar_ / "dev" / "block");
        struct stat info {};
        // Asks for basis_ because dir_ does not exist yet. The link below must carry the number of
        // the device the test folder really lies on: for device 253:1 it is called
        // dev/block/253:1.
        ASSERT_EQ(::stat(basis_.pfad().c_str(), &info), 0);
        const auto nummer =
            std::to_string(::major(info.st_dev)) + ":" + std::to_string(::minor(info.st_dev));
        fs::create_directories(sys_luks_ / "devices" / "dm-0" / "dm");
        anlegen(sys_luks_ / "devices" / "dm-0" / "dm" / "uuid", "CRYPT-LUKS2-abc-home\n");
        fs::create_directories(sys_luks_ / "dev" / "block");
        // The target is relative to the folder of the link, so two steps up from dev/block lead
        // back to the root of the fake tree.
        fs::create_symlink("../../devices/dm-0", sys_luks_ / "dev" / "block" / nummer);
    }

    test::Testordner basis_;
    test::Testordner sys_klar_;
    test::Testordner sys_luks_;
    // dir_, klar_ and luks_ are initialised from the three folders above, and members are
    // initialised in the order of their declaration, so they have to stay below them.
    const fs::path dir_ = basis_ / "TARVEX";
    const Laufwerksquellen klar_{sys_klar_.pfad(), "/nonexistent"};
    const Laufwerksquellen luks_{sys_luks_.pfad(), "/nonexistent"};
};

TEST_F(EfsMarker, OhneMarkerGeschiehtNichts) {
    // Uses the plain device, where a check would find no encryption. Success together with a
    // directory that was not even created shows that no check took place.
    EXPECT_TRUE(efs_beim_start_sichern(dir_, klar_).has_value());
    EXPECT_FALSE(fs::exists(dir_));
    EXPECT_EQ(efs_stand_lesen(dir_), EfsStand{});
}

TEST_F(EfsMarker, AnforderungOhneVerschluesselungStartetUngeschuetzt) {
    fs::create_directory(dir_);
    anlegen(dir_ / "efs.anfordern", "1");

    ASSERT_TRUE(efs_beim_start_sichern(dir_, klar_).has_value());
    const auto stand = efs_stand_lesen(dir_);
    EXPECT_FALSE(stand.aktiv);
    // The failed attempt uses up the request. With neither marker left, the next start has nothing
    // to check and leaves the recorded error standing.
    EXPECT_FALSE(stand.angefordert);
    ASSERT_TRUE(stand.fehler.has_value());
    // The path in the text is the directory itself and not efs.anfordern inside it, because the
    // check looks at a directory before its entries.
    EXPECT_EQ(*stand.fehler, dir_.string() + ": " + unverschluesselt_text);
    // The text explains the Linux situation and never claims Windows.
    EXPECT_EQ(stand.fehler->find("Windows"), std::string::npos);
    // A second start with nothing requested stays quiet.
    EXPECT_TRUE(efs_start_pruefen(dir_, klar_));
}

TEST_F(EfsMarker, AktiverSchutzDerNichtHaeltVerhindertDenStart) {
    fs::create_directory(dir_);
    anlegen(dir_ / "efs.aktiv", "1");
    anlegen(dir_ / "tarvex.db", "daten");

    auto geprueft = efs_beim_start_sichern(dir_, klar_);
    ASSERT_FALSE(geprueft.has_value());
    EXPECT_EQ(geprueft.error().art, IoFehler::Art::nicht_unterstuetzt);
    // The refusal leaves efs.aktiv in place and writes no efs.fehler, so the following start
    // refuses again instead of going on unprotected.
    EXPECT_EQ(efs_stand_lesen(dir_), (EfsStand{true, false, std::nullopt}));

    // With no display named, no message box can open and wait for a click; the explanation is then
    // read from standard error alone.
    test::Umgebung umgebung;
    umgebung.setzen("DISPLAY", std::nullopt);
    umgebung.setzen("WAYLAND_DISPLAY", std::nullopt);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(efs_start_pruefen(dir_, klar_));
    const std::string ausgabe = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ausgabe, efs_startmeldung(geprueft.error().text()) + "\n");
    EXPECT_NE(ausgabe.find("startet nicht unverschlüsselt weiter"), std::string::npos);
    EXPECT_EQ(dateiinhalt(dir_ / "tarvex.db"), "daten");
}

TEST_F(EfsMarker, AnforderungAufVerschluesseltemLaufwerkWirdAktiv) {
    fs::create_directory(dir_);
    anlegen(dir_ / "efs.anfordern", "1");
    // An error left from an earlier attempt, which a successful one has to clear away.
    anlegen(dir_ / "efs.fehler", "alter Fehler");
    // An entry one level down, so that the check has to descend into a subfolder on its way to
    // success.
    fs::create_directory(dir_ / "index");
    anlegen(dir_ / "index" / "teil.glass", "x");

    ASSERT_TRUE(efs_beim_start_sichern(dir_, luks_).has_value());
    EXPECT_EQ(efs_stand_lesen(dir_), (EfsStand{true, false, std::nullopt}));
    EXPECT_EQ(dateiinhalt(dir_ / "efs.aktiv"), "1");
    // Markers are written under a temporary name with this prefix first; none of those may remain
    // once the call has returned.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_FALSE(e.path().filename().string().starts_with(".kelvo-")) << e.path();

    // Later starts keep it and rewrite the marker.
    ASSERT_TRUE(efs_beim_start_sichern(dir_, luks_).has_value());
    EXPECT_TRUE(efs_start_pruefen(dir_, luks_));
}

// Every marker change is on the device before the next step: the request
// marker goes only once the result marker's rename is durable, so that
// after a power loss the program never starts unprotected without a word.
TEST_F(EfsMarker, MarkerWechselnUeberstehenStromausfall) {
    using Schritte = std::vector<std::string>;
    // Takes the removal of the probe file out of the log and keeps the order of the other steps.
    // The start check uses no probe file, so its logs are compared in full.
    const auto ohne_probe = [](Schritte s) {
        std::erase_if(s, [](const std::string& x) { return x.starts_with("unlink .efs-probe-"); });
        return s;
    };
    fs::create_directory(dir_);
    {
        // The log lives only for this block, so the files the test prepares between the blocks do
        // not appear in it.
        test::Dateiprotokoll p(dir_);
        ASSERT_TRUE(efs_anfordern(dir_, luks_).has_value());
        EXPECT_EQ(ohne_probe(p.schritte()),
                  (Schritte{"fsync .kelvo-*.tmp", "rename .kelvo-*.tmp efs.anfordern", "fsync ."}));
    }
    anlegen(dir_ / "efs.fehler", "alter Fehler");
    {
        test::Dateiprotokoll p(dir_);
        ASSERT_TRUE(efs_beim_start_sichern(dir_, luks_).has_value());
        // If power fails after efs.aktiv is durable but before efs.anfordern is gone, both markers
        // remain and the next start simply checks again. In the reverse order there would be a
        // moment with neither, and that start would check nothing.
        EXPECT_EQ(p.schritte(),
                  (Schritte{"fsync .kelvo-*.tmp", "rename .kelvo-*.tmp efs.aktiv", "fsync .",
                            "unlink efs.anfordern", "fsync .", "unlink efs.fehler", "fsync ."}));
    }
    // Turns the state back into a first request. With efs.aktiv still present, the failure on
    // klar_ would be returned as an error instead of being recorded in efs.fehler.
    fs::remove(dir_ / "efs.aktiv");
    anlegen(dir_ / "efs.anfordern", "1");
    {
        test::Dateiprotokoll p(dir_);
        ASSERT_TRUE(efs_beim_start_sichern(dir_, klar_).has_value());
        EXPECT_EQ(p.schritte(), (Schritte{"fsync .kelvo-*.tmp", "rename .kelvo-*.tmp efs.fehler",
                                          "fsync .", "unlink efs.anfordern", "fsync ."}));
    }
}

TEST_F(EfsMarker, VerknuepfungImDatenverzeichnisHaeltDenStartAuf) {
    fs::create_directories(dir_ / "index");
    anlegen(dir_ / "efs.aktiv", "1");
    fs::create_symlink("/tmp", dir_ / "index" / "umweg");

    // Runs on the encrypted tree, so the link is the only thing that can make the check fail.
    auto geprueft = efs_beim_start_sichern(dir_, luks_);
    ASSERT_FALSE(geprueft.has_value());
    EXPECT_EQ(geprueft.error().text(),
              "Verknüpfung im Datenverzeichnis: " + (dir_ / "index" / "umweg").string());
    EXPECT_EQ(efs_stand_lesen(dir_), (EfsStand{true, false, std::nullopt}));
}

TEST_F(EfsMarker, AnfordernPrueftMitProbedatei) {
    const struct {
        const char* name;
        bool verschluesselt;
    } faelle[] = {{"klares_laufwerk", false}, {"luks", true}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        test::Testordner frisch;
        // The parent neu is missing as well, so the request has to create the directory before it
        // can place a probe in it.
        const fs::path dir = frisch / "neu" / "TARVEX";
        auto angefordert = efs_anfordern(dir, fall.verschluesselt ? luks_ : klar_);
        EXPECT_EQ(angefordert.has_value(), fall.verschluesselt);
        if (!fall.verschluesselt) {
            // The bare reason without a path in front, unlike the start check, which names the
            // entry it stopped at.
            EXPECT_EQ(angefordert.error().text(), unverschluesselt_text);
        }
        EXPECT_EQ(efs_stand_lesen(dir).angefordert, fall.verschluesselt);
        // The probe is gone either way; only a marker may remain.
        std::vector<std::string> namen;
        // The iterator throws on a missing folder, so this also shows that the directory exists
        // after a refused request. A refusal leaves no efs.fehler either; that file comes from the
        // start check.
        for (const auto& eintrag : fs::directory_iterator(dir))
            namen.push_back(eintrag.path().filename().string());
        EXPECT_EQ(namen, fall.verschluesselt ? std::vector<std::string>{"efs.anfordern"}
                                             : std::vector<std::string>{});
        // Asking again after a successful request answers the same.
        EXPECT_EQ(efs_anfordern(dir, fall.verschluesselt ? luks_ : klar_).has_value(),
                  fall.verschluesselt);
    }
}

TEST(EfsStandLesen, UnlesbarerFehlertextZaehltAlsKeiner) {
    test::Testordner ordner;
    // The bytes ff and fe occur in no UTF-8 text. The message is then dropped as a whole, and its
    // readable beginning is not returned either.
    std::ofstream(ordner / "efs.fehler") << "kaputt \xff\xfe";
    EXPECT_EQ(efs_stand_lesen(ordner.pfad()).fehler, std::nullopt);
    std::ofstream(ordner / "efs.fehler") << "Zugriff verweigert";
    EXPECT_EQ(efs_stand_lesen(ordner.pfad()).fehler, "Zugriff verweigert");
}

// The folders no grant may cover: the root, the home folder itself, the data folder, every folder
// around it and inside it, also when named through a link; a sibling and a folder of the home
// are fine.
TEST(Freigabeschutz, WurzelHeimUndDatenordnerMitUmgebung) {
    test::Testordner ordner;
    // The expected texts contain resolved paths, so the base must be free of links itself;
    // otherwise the rows would fail wherever the temporary folder is reached through one.
    const auto basis = fs::canonical(ordner.pfad());
    const auto home = basis / "home";
    const auto daten = home / ".local" / "share" / "TARVEX";
    fs::create_directories(daten / "plugins");
    fs::create_directories(home / "Dokumente");
    fs::create_directory_symlink(daten, basis / "verweis");
    test::Umgebung umgebung;
    umgebung.setzen("APPDATA", std::nullopt);
    umgebung.setzen("XDG_DATA_HOME", std::nullopt);
    umgebung.setzen("HOME", home.string());
    // The rows below leave out the second argument and so rely on data_dir() giving exactly this
    // folder.
    ASSERT_EQ(data_dir(), daten);
    const auto daten_text = [](const fs::path& p) {
        return "Der Ordner " + p.string() +
               " enthält die Daten von Fenra Kelvo oder liegt in ihnen — er lässt sich nicht "
               "freigeben.";
    };
    // The home folder holds the data too but gets its own message, so that test must come first.
    // The row verweis expects the resolved path in the text, not the name of the link. TARVEX-alt
    // begins with the same letters as the data folder and is still allowed, so paths must be
    // compared by component and not as strings.
    const std::pair<fs::path, std::optional<std::string>> faelle[] = {
        {"/", "Bitte einen konkreten Arbeitsordner statt einer Laufwerkswurzel auswählen."},
        {home, "Bitte einen konkreten Ordner statt des ganzen Benutzerordners auswählen."},
        {home / ".", "Bitte einen konkreten Ordner statt des ganzen Benutzerordners auswählen."},
        {daten, daten_text(daten)},
        {daten / "plugins", daten_text(daten / "plugins")},
        {daten / "noch-nicht-da", daten_text(daten / "noch-nicht-da")},
        {home / ".local", daten_text(home / ".local")},
        {basis, daten_text(basis)},
        {basis / "verweis", daten_text(daten)},
        {home / "Dokumente", std::nullopt},
        {home / ".local" / "share" / "TARVEX-alt", std::nullopt},
    };
    for (const auto& [pfad, text] : faelle) EXPECT_EQ(freigabe_verwehrt(pfad), text) << pfad;
    // The co-worker names its own data folder.
    EXPECT_EQ(freigabe_verwehrt(home / "Dokumente", home / "Dokumente" / "k"),
              daten_text(home / "Dokumente"));
}

}  // namespace
}  // namespace kelvo::platform
