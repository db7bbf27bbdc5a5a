// The leftovers of saves killed mid-write, removed at the next start, and nothing else.
#include "platform/schreibreste.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/testdata/abwarten.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/kindumgebung.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

TEST(Schreibreste, AufzeichnungLesen) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Schreibrest> offen;
    } faelle[] = {
        {"leer", "", {}},
        {"offen", "+1 2 7 2f612f62\n", {{1, 2, 7, "/a/b"}}},
        {"ohne entstehungszeit", "+1 2 0 2f61\n", {{1, 2, 0, "/a"}}},
        {"geschlossen", "+1 2 7 2f61\n-1 2\n", {}},
        {"anderes schliessen", "+1 2 7 2f61\n-1 3\n", {{1, 2, 7, "/a"}}},
        {"wieder geoeffnet", "+1 2 7 2f61\n-1 2\n+1 2 8 2f62\n", {{1, 2, 8, "/b"}}},
        {"abgeschnitten", "+1 2 7 2f61\n+1 3 7 2f", {{1, 2, 7, "/a"}}},
        {"ungerade hex", "+1 2 7 2f6\n", {}},
        {"grosse hex", "+1 2 7 2F61\n", {}},
        {"NUL im pfad", "+1 2 7 2f0061\n", {}},
        {"ohne pfad", "+1 2 7\n+1 2 7 \n+1 2 2f61\n", {}},
        {"fremde zeile", "x1 2 7 2f61\n\n+a 2 7 2f61\n+1 b 7 2f61\n", {}},
        {"schliessen mit rest", "+1 2 7 2f61\n-1 2 2f61\n", {{1, 2, 7, "/a"}}},
        {"zu grosse zahl", "+99999999999999999999 2 7 2f61\n", {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(schreibreste_lesen(f.text), f.offen);
    }
    EXPECT_TRUE(schreibrest_name(".kelvo-0123456789abcdef.tmp"));
    for (const char* fremd : {".kelvo-0123456789ABCDEF.tmp", ".kelvo-0123456789abcde.tmp",
                              ".kelvo-0123456789abcdef.tmp~", "kelvo-0123456789abcdef.tmp",
                              ".kelvo-0123456789abcdeg.tmp"})
        EXPECT_FALSE(schreibrest_name(fremd)) << fremd;
}

// --- Real processes killed in a save, and the next start. ---

constexpr const char* kAuftrag = "KELVO_SCHREIBREST_KIND";
const std::string kInhalt(2u << 20, 'x');

// The child's wait for its parent: until the file is there, or false once the parent died (the
// child has another parent then), so that a child left behind ends by itself.
bool warten_auf(const fs::path& datei) {
    const pid_t eltern = ::getppid();
    while (!fs::exists(datei)) {
        if (::getppid() != eltern) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The child's half: "abbruch" dies right after the temporary file is on the device, "wartet"
// stops with it written but not yet synced until the parent lets it go on, "start" is the
// next start.
TEST(SchreibresteKind, Ausfuehren) {
    const char* auftrag = std::getenv(kAuftrag);
    if (auftrag == nullptr) GTEST_SKIP() << "nur als Kindprozess";
    std::istringstream ein(auftrag);
    std::string rolle, daten, ziel, signale;
    std::getline(ein, rolle);
    std::getline(ein, daten);
    std::getline(ein, ziel);
    std::getline(ein, signale);
    if (rolle == "start") {
        auto entfernt = schreibreste_aufraeumen(daten);
        ASSERT_TRUE(entfernt) << entfernt.error().text();
        ASSERT_TRUE(schreibreste_aufzeichnen(daten));
        std::ofstream(fs::path(signale) / "entfernt") << *entfernt;
        std::_Exit(0);
    }
    auto eingerichtet = schreibreste_aufzeichnen(daten);
    ASSERT_TRUE(eingerichtet) << eingerichtet.error().text();
    const fs::path pfad(ziel);
    test::Dateiprotokoll protokoll(pfad.parent_path());
    if (rolle == "abbruch") protokoll.abbrechen_nach("fsync .kelvo-*.tmp", 1);
    if (rolle == "wartet")
        protokoll.vor_schritt("fsync .kelvo-*.tmp", [&] {
            std::ofstream(fs::path(signale) / "bereit") << "1";
            if (!warten_auf(fs::path(signale) / "weiter")) std::_Exit(4);
        });
    auto r = datei_ersetzen(pfad, kInhalt);
    std::_Exit(r ? 0 : 5);
}

pid_t kind_starten(const test::Kindumgebung& umgebung) {
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::execle("/proc/self/exe", "kind", "--gtest_filter=SchreibresteKind.*",
                 static_cast<char*>(nullptr), umgebung.envp());
        std::_Exit(127);
    }
    return kind;
}

int kind_ausfuehren(const std::string& rolle, const fs::path& daten, const fs::path& ziel,
                    const fs::path& signale) {
    const test::Kindumgebung umgebung({{kAuftrag, rolle + "\n" + daten.string() + "\n" +
                                                      ziel.string() + "\n" + signale.string()}});
    const pid_t kind = kind_starten(umgebung);
    int status = 0;
    ::waitpid(kind, &status, 0);
    return status;
}

std::set<std::string> reste(const fs::path& ordner) {
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner))
        if (schreibrest_name(e.path().filename().string())) namen.insert(e.path().filename());
    return namen;
}

// A save killed mid-write in the user's folder and in the plugin folder leaves its temporary
// file; the next start removes exactly those. A file of that name the program never wrote, one
// the user put in a leftover's place, and a living process's save in progress all stay.
TEST(Schreibreste, NachAbbruchEntferntDerNaechsteStartNurDieEigenenReste) {
    const test::Testordner ordner;
    const fs::path daten = ordner.pfad() / "TARVEX" / "schreibreste";
    const fs::path dokumente = ordner.pfad() / "Dokumente";
    const fs::path plugins = ordner.pfad() / "TARVEX" / "plugins" / "editor";
    const fs::path signale = ordner.pfad() / "signale";
    for (const auto& o : {dokumente, plugins, signale}) fs::create_directories(o);

    const struct {
        fs::path ziel;
        bool vom_nutzer_ersetzt;  // the user put a file of their own in the leftover's place
    } abbrueche[] = {{dokumente / "bericht.pdf", false},
                     {plugins / "paket.zip", false},
                     {dokumente / "tabelle.ods", true}};
    std::set<std::string> bleiben_in_dokumenten;
    for (const auto& a : abbrueche) {
        SCOPED_TRACE(a.ziel);
        const auto vorher = reste(a.ziel.parent_path());
        const int status = kind_ausfuehren("abbruch", daten, a.ziel, signale);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_FALSE(fs::exists(a.ziel));
        auto neu = reste(a.ziel.parent_path());
        for (const auto& n : vorher) neu.erase(n);
        ASSERT_EQ(neu.size(), 1u);
        const fs::path rest = a.ziel.parent_path() / *neu.begin();
        EXPECT_EQ(fs::file_size(rest), kInhalt.size());
        if (a.vom_nutzer_ersetzt) {
            fs::remove(rest);
            std::ofstream(rest) << "eigene Datei";
            bleiben_in_dokumenten.insert(*neu.begin());
        }
    }
    const std::string fremd = ".kelvo-0123456789abcdef.tmp";
    std::ofstream(dokumente / fremd) << "nie von uns";
    bleiben_in_dokumenten.insert(fremd);

    // Another process in the middle of a save while the next start cleans.
    const fs::path offen = dokumente / "offen.txt";
    const test::Kindumgebung umgebung({{kAuftrag, "wartet\n" + daten.string() + "\n" +
                                                      offen.string() + "\n" + signale.string()}});
    const pid_t wartend = kind_starten(umgebung);
    // Until the child stands in its save, or it ended before.
    int frueh = 0;
    bool beendet = false;
    core::test::abwarten_bis(
        [&] {
            beendet = beendet || ::waitpid(wartend, &frueh, WNOHANG) == wartend;
            return beendet || fs::exists(signale / "bereit");
        },
        "die Meldung des Kindes mitten im Speichern");
    ASSERT_FALSE(beendet) << "das Kind endete vorher: " << frueh;
    auto laufend = reste(dokumente);
    for (const auto& n : bleiben_in_dokumenten) laufend.erase(n);
    for (const auto& a : abbrueche) laufend.erase(a.ziel.filename());
    ASSERT_EQ(laufend.size(), 2u);  // the dead save's leftover and the living save's file

    const int status = kind_ausfuehren("start", daten, "", signale);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string entfernt;
    std::ifstream(signale / "entfernt") >> entfernt;
    EXPECT_EQ(entfernt, "2");
    EXPECT_TRUE(reste(plugins).empty());
    auto danach = reste(dokumente);
    ASSERT_EQ(danach.size(), bleiben_in_dokumenten.size() + 1);
    for (const auto& n : bleiben_in_dokumenten) EXPECT_TRUE(danach.count(n)) << n;

    std::ofstream(signale / "weiter") << "1";
    int ende = 0;
    ASSERT_EQ(::waitpid(wartend, &ende, 0), wartend);
    EXPECT_TRUE(WIFEXITED(ende) && WEXITSTATUS(ende) == 0) << ende;
    EXPECT_EQ(fs::file_size(offen), kInhalt.size());
    EXPECT_EQ(reste(dokumente), bleiben_in_dokumenten);
    std::string inhalt;
    std::ifstream(dokumente / fremd) >> inhalt;
    EXPECT_EQ(inhalt, "nie");
}

}  // namespace
}  // namespace kelvo::platform
