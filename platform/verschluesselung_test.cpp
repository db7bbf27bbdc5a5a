/*
 * Checks the encryption answers against invented sysfs trees and a fixed mountinfo text, so no
 * encrypted disk is needed. The table tests write a device list into a temporary folder and ask
 * about one number, or look up mount sources in the string. The EfsStatus tests ask about real
 * files, and the invented tree decides what their real device number stands for. The last test
 * also compares the file's POSIX locks before and after the question.
 */
#include "platform/verschluesselung.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "platform/testdata/posix_sperren.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

// Parent folders come first because an ofstream does not create them and would fail without a
// word. Empty content still leaves an empty file behind, which the slaves entries rely on.
void schreiben(const fs::path& datei, const std::string& inhalt) {
    fs::create_directories(datei.parent_path());
    std::ofstream(datei) << inhalt;
}

// A block device as sysfs shows it: its directory under devices/ (inside its
// disk's directory for a partition), the dev/block/M:m and class/block/<name>
// links, a dm/uuid for mappings and a slaves/ folder naming what it is built on.
struct Geraet {
    std::string name;
    // "major:minor" as text, for example "253:0". It is both the content of the dev file and the
    // name of the link under dev/block.
    std::string nummer;
    // Empty for a device without a dm/uuid file, such as a plain disk or md0.
    std::string uuid = {};
    // Names, not numbers. A name listed here gets its own directory and links only if that device
    // is in the list too.
    std::vector<std::string> unterbau = {};
    std::string disk = {};  // set for a partition
};

// Needs a folder without these links: create_symlink throws when one exists, so a name or number
// may occur only once per list.
void sysfs_anlegen(const fs::path& sys, const std::vector<Geraet>& geraete) {
    fs::create_directories(sys / "dev" / "block");
    fs::create_directories(sys / "class" / "block");
    for (const auto& g : geraete) {
        // The parent directory of a partition is its disk: sda2 on sda lands in devices/sda/sda2.
        const fs::path relativ =
            g.disk.empty() ? fs::path("devices") / g.name : fs::path("devices") / g.disk / g.name;
        const fs::path ordner = sys / relativ;
        schreiben(ordner / "dev", g.nummer + "\n");
        if (!g.uuid.empty()) schreiben(ordner / "dm" / "uuid", g.uuid + "\n");
        if (!g.disk.empty()) schreiben(ordner / "partition", "2\n");
        fs::create_directories(ordner / "slaves");
        // Empty plain files are enough here, as the name of the entry carries all the information.
        for (const auto& unten : g.unterbau) schreiben(ordner / "slaves" / unten, "");
        // A relative link is resolved from its own folder. dev/block and class/block both lie two
        // levels below sys, so "../.." leads back to sys, and 8:2 and sda2 end in the same
        // directory.
        fs::create_symlink(fs::path("../..") / relativ, sys / "dev" / "block" / g.nummer);
        fs::create_symlink(fs::path("../..") / relativ, sys / "class" / "block" / g.name);
    }
}

// One clear device underneath decides: dm-1 over dm-0 and sdb counts as clear, md0 over dm-0 and
// dm-2 as encrypted. The VERITY and INTEGRITY uuids also begin with "CRYPT-" yet expect false, so
// that prefix alone proves nothing. loop0p1 has no slaves and takes its answer from loop0. dm-5
// and dm-6 name each other, so the search has to end despite the circle.
TEST(Blockgeraet, VerschluesselungDurchAlleSchichten) {
    const Geraet platte{"sda", "8:0"};
    const Geraet partition{"sda2", "8:2", "", {}, "sda"};
    const Geraet luks{"dm-0", "253:0", "CRYPT-LUKS2-1f2e3d4c-luks-1f2e", {"sda2"}};
    const Geraet luks_b{"dm-2", "253:2", "CRYPT-LUKS1-99-daten", {"sdb"}};
    const Geraet platte_b{"sdb", "8:16"};
    const struct {
        const char* name;
        std::vector<Geraet> geraete;
        std::string abgefragt;
        bool verschluesselt;
    } faelle[] = {
        {"einfache_platte", {platte}, "8:0", false},
        {"einfache_partition", {platte, partition}, "8:2", false},
        {"luks_direkt", {platte, partition, luks}, "253:0", true},
        {"lvm_auf_luks",
         {platte, partition, luks, {"dm-1", "253:1", "LVM-abc", {"dm-0"}}},
         "253:1",
         true},
        {"lvm_auf_klarer_partition",
         {platte, partition, {"dm-1", "253:1", "LVM-abc", {"sda2"}}},
         "253:1",
         false},
        {"lvm_ueber_luks_und_klare_platte",
         {platte, partition, luks, platte_b, {"dm-1", "253:1", "LVM-abc", {"dm-0", "sdb"}}},
         "253:1",
         false},
        {"raid_ueber_zwei_luks",
         {platte, partition, luks, platte_b, luks_b, {"md0", "9:0", "", {"dm-0", "dm-2"}}},
         "9:0",
         true},
        {"verity_ist_keine_verschluesselung",
         {platte, partition, {"dm-3", "253:3", "CRYPT-VERITY-77-root", {"sda2"}}},
         "253:3",
         false},
        {"integritaet_allein",
         {platte, partition, {"dm-3", "253:3", "CRYPT-INTEGRITY-77-x", {"sda2"}}},
         "253:3",
         false},
        {"partition_einer_verschluesselten_platte",
         {{"loop0", "7:0", "CRYPT-PLAIN-5-loop"}, {"loop0p1", "259:0", "", {}, "loop0"}},
         "259:0",
         true},
        {"kreis_im_unterbau",
         {{"dm-5", "253:5", "LVM-a", {"dm-6"}}, {"dm-6", "253:6", "LVM-b", {"dm-5"}}},
         "253:5",
         false},
        {"unbekanntes_geraet", {platte}, "0:35", false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // A new folder for each case, since the cases reuse names and numbers such as sda and 8:0.
        test::Testordner ordner;
        sysfs_anlegen(ordner.pfad(), fall.geraete);
        // "253:1" has its colon at index 3 and gives 253 and 1.
        const auto doppelpunkt = fall.abgefragt.find(':');
        const Geraetenummer nummer{
            static_cast<unsigned>(std::stoul(fall.abgefragt.substr(0, doppelpunkt))),
            static_cast<unsigned>(std::stoul(fall.abgefragt.substr(doppelpunkt + 1)))};
        EXPECT_EQ(
            blockgeraet_verschluesselt(nummer, Laufwerksquellen{ordner.pfad(), "/nonexistent"}),
            fall.verschluesselt);
    }
}

// The number of optional fields varies ("shared:30 master:2", one or none), so the source can only
// be found from the " - " separator: it is the second word after it. A line without the separator
// yields no source even when its device number matches.
TEST(Einhaengequelle, ZeilenDerMountinfo) {
    // The doubled backslash puts the four characters \040 into the text, the way the kernel writes
    // a space inside a field. The expected source has the real space again.
    const std::string mountinfo =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "41 28 0:35 /@home /home rw,relatime shared:30 master:2 - btrfs /dev/mapper/luks-4a1b "
        "rw,subvol=/@home\n"
        "42 28 0:36 / /mnt/mit\\040leer rw - ext4 /dev/mapper/daten\\040alt rw\n"
        "43 28 0:37 / /kaputt rw\n";
    const struct {
        const char* name;
        Geraetenummer geraet;
        std::optional<std::string> quelle;
    } faelle[] = {
        {"block_dateisystem", {254, 0}, "/dev/vda"},
        {"btrfs_mit_optionalen_feldern", {0, 35}, "/dev/mapper/luks-4a1b"},
        {"oktal_maskierte_leerzeichen", {0, 36}, "/dev/mapper/daten alt"},
        {"zeile_ohne_trenner", {0, 37}, std::nullopt},
        {"nicht_eingehaengt", {8, 1}, std::nullopt},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(einhaengequelle(mountinfo, fall.geraet), fall.quelle);
    }
}

Geraetenummer nummer_von(const fs::path& pfad) {
    struct stat info {};
    // EXPECT instead of ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. After a failed stat the zeroed struct gives 0:0.
    EXPECT_EQ(::stat(pfad.c_str(), &info), 0);
    return {::major(info.st_dev), ::minor(info.st_dev)};
}

TEST(EfsStatus, EchteDateienNachLaufwerk) {
    test::Testordner ordner;
    std::ofstream(ordner / "datei.txt") << "x";
    test::Testordner sys_klar;
    // An empty dev/block: the real device number of the temporary folder has no entry there, and
    // an unknown device counts as not encrypted.
    fs::create_directories(sys_klar / "dev" / "block");
    const Laufwerksquellen klar{sys_klar.pfad(), "/nonexistent"};

    // Nothing under an ordinary temporary folder is encrypted.
    EXPECT_EQ(efs_status_lesen(ordner.pfad(), klar), false);
    EXPECT_EQ(efs_status_lesen(ordner / "datei.txt", klar), false);

    // The same folder on a device that sysfs shows as a LUKS mapping.
    test::Testordner sys_luks;
    // The number has to be the real one, because the query starts from the path; only the sysfs
    // entry for it is invented.
    const auto g = nummer_von(ordner.pfad());
    sysfs_anlegen(sys_luks.pfad(),
                  {{"dm-0", std::to_string(g.major) + ":" + std::to_string(g.minor),
                    "CRYPT-LUKS2-abc-home"}});
    const Laufwerksquellen luks{sys_luks.pfad(), "/nonexistent"};
    EXPECT_EQ(efs_status_lesen(ordner.pfad(), luks), true);
    EXPECT_EQ(efs_status_lesen(ordner / "datei.txt", luks), true);

    // A missing file is an error, not "not encrypted".
    auto fehlt = efs_status_lesen(ordner / "fehlt", klar);
    ASSERT_FALSE(fehlt.has_value());
    EXPECT_EQ(fehlt.error().art, IoFehler::Art::nicht_gefunden);

    // The length 3 is needed: built from the bare literal, the string would end at the NUL and be
    // just "a".
    auto null = efs_status_lesen(ordner / std::string("a\0b", 3), klar);
    ASSERT_FALSE(null.has_value());
    EXPECT_EQ(null.error().art, IoFehler::Art::ungueltige_eingabe);
    EXPECT_EQ(null.error().text(), "Nullzeichen im Dateipfad");
}

// A database file held open with a lock, as SQLite holds tarvex.db: asking
// about it must not open and close a descriptor of it.
TEST(EfsStatus, LaesstDieSperrenDerDateiStehen) {
    test::Testordner ordner;
    const auto datei = ordner / "tarvex.db";
    std::ofstream(datei) << "x";
    // POSIX record locks belong to the process, not the descriptor: closing any descriptor of the
    // file drops all locks this process has on it. The lock is therefore set in the same process
    // that asks.
    const int fd = ::open(datei.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::lesesperre_setzen(fd, 1073741826));
    const auto vorher = test::posix_sperren(datei);
    // Makes sure the lock is visible at all; otherwise two empty lists would compare equal further
    // down.
    ASSERT_EQ(vorher, std::vector<std::string>{"READ 1073741826 1073741826"});

    test::Testordner sys;
    fs::create_directories(sys / "dev" / "block");
    EXPECT_EQ(efs_status_lesen(datei, {sys.pfad(), "/nonexistent"}), false);
    EXPECT_EQ(efs_status_lesen(ordner.pfad(), {sys.pfad(), "/nonexistent"}), false);
    EXPECT_EQ(test::posix_sperren(datei), vorher);
    ::close(fd);
    // With the descriptor closed the lock is gone, which shows that posix_sperren reports the
    // current state.
    EXPECT_TRUE(test::posix_sperren(datei).empty());
}

}  // namespace
}  // namespace kelvo::platform
