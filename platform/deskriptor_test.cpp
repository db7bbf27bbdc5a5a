#include "platform/deskriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/nutzerdatei.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

Deskriptor ordner(const fs::path& p) {
    return Deskriptor(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string inhalt(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// No step ever puts a name over one that stands: a file, a link (even one to nowhere) or a
// folder of that name makes it fail with EEXIST and leaves both as they were.
TEST(Deskriptor, KeinNameUeberEinemStehenden) {
    test::Testordner t;
    std::ofstream(t / "alt.txt") << "alt";
    std::ofstream(t / "neu.txt") << "neu";
    fs::create_symlink(t / "nirgends", t / "verweis");
    fs::create_directory(t / "unter");
    const auto o = ordner(t.pfad());
    ASSERT_GE(o.get(), 0);

    for (const std::string besetzt : {"neu.txt", "verweis", "unter"}) {
        SCOPED_TRACE(besetzt);
        const auto angelegt = datei_neu_anlegen(o.get(), besetzt);
        ASSERT_FALSE(angelegt);
        EXPECT_EQ(angelegt.error(), EEXIST);
        const auto umbenannt = umbenennen_ohne_ersetzen(o.get(), "alt.txt", o.get(), besetzt);
        ASSERT_FALSE(umbenannt);
        EXPECT_EQ(umbenannt.error(), EEXIST);
        const auto verknuepft = verknuepfen(o.get(), "alt.txt", o.get(), besetzt);
        ASSERT_FALSE(verknuepft);
        EXPECT_EQ(verknuepft.error(), EEXIST);
    }
    EXPECT_EQ(inhalt(t / "alt.txt"), "alt");
    EXPECT_EQ(inhalt(t / "neu.txt"), "neu");
    EXPECT_TRUE(fs::is_symlink(t / "verweis"));
    EXPECT_FALSE(fs::exists(t / "nirgends"));
}

// Where no name stands, each step makes it: a new file open for writing, a rename that takes
// the old name with it, a second name of the same file, a folder (twice: the second finds it),
// and the removal of a name.
TEST(Deskriptor, NamenAnlegenUmbenennenVerknuepfenEntfernen) {
    test::Testordner t;
    std::ofstream(t / "a.txt") << "inhalt";
    const auto o = ordner(t.pfad());
    ASSERT_GE(o.get(), 0);

    auto neu = datei_neu_anlegen(o.get(), "neu.txt");
    ASSERT_TRUE(neu);
    ASSERT_TRUE(alles_schreiben(neu->get(), "geschrieben"));
    EXPECT_TRUE(sichern(neu->get()));
    EXPECT_EQ(inhalt(t / "neu.txt"), "geschrieben");

    const auto vorher = stand_lesen(Deskriptor(::open((t / "a.txt").c_str(), O_RDONLY)).get());
    ASSERT_TRUE(vorher);
    ASSERT_TRUE(ordner_anlegen(o.get(), "unter"));
    ASSERT_TRUE(ordner_anlegen(o.get(), "unter"));
    const auto u = ordner(t / "unter");
    ASSERT_TRUE(umbenennen_ohne_ersetzen(o.get(), "a.txt", u.get(), "b.txt"));
    EXPECT_FALSE(fs::exists(t / "a.txt"));
    const auto b = eintrag_lesen(u.get(), "b.txt");
    ASSERT_TRUE(b);
    EXPECT_TRUE(gleiche_datei(*b, *vorher));

    ASSERT_TRUE(verknuepfen(u.get(), "b.txt", o.get(), "c.txt"));
    const auto c = eintrag_lesen(o.get(), "c.txt");
    ASSERT_TRUE(c);
    EXPECT_TRUE(gleiche_datei(*c, *vorher));
    EXPECT_EQ(c->st_nlink, 2u);
    EXPECT_TRUE(sichern(o.get()));

    ASSERT_TRUE(name_entfernen(u.get(), "b.txt"));
    EXPECT_FALSE(fs::exists(t / "unter" / "b.txt"));
    EXPECT_EQ(inhalt(t / "c.txt"), "inhalt");
    const auto fehlt = name_entfernen(u.get(), "b.txt");
    ASSERT_FALSE(fehlt);
    EXPECT_EQ(fehlt.error(), ENOENT);
    // A folder is no name this step removes.
    EXPECT_FALSE(name_entfernen(o.get(), "unter"));
    EXPECT_TRUE(fs::is_directory(t / "unter"));
}

// Reading piece by piece from an offset, the metadata, and what only a missing entry is.
TEST(Deskriptor, LesenStandUndFehlendeEintraege) {
    test::Testordner t;
    std::ofstream(t / "text.txt") << "0123456789";
    fs::create_symlink(t / "nirgends", t / "verweis");
    const auto o = ordner(t.pfad());
    const Deskriptor d(::open((t / "text.txt").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(d.get(), 0);

    std::string puffer(4, '\0');
    auto n = lesen_ab(d.get(), puffer, 3);
    ASSERT_TRUE(n);
    EXPECT_EQ(puffer.substr(0, *n), "3456");
    n = lesen_ab(d.get(), puffer, 8);
    ASSERT_TRUE(n);
    EXPECT_EQ(puffer.substr(0, *n), "89");
    n = lesen_ab(d.get(), puffer, 10);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0u);

    const auto s = stand_lesen(d.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->st_size, 10);
    EXPECT_TRUE(S_ISREG(s->st_mode));

    EXPECT_TRUE(eintrag_fehlt(o.get(), "gibt-es-nicht"));
    EXPECT_FALSE(eintrag_fehlt(o.get(), "text.txt"));
    EXPECT_FALSE(eintrag_fehlt(o.get(), "verweis"));
    // Behind a file nothing can be looked up: that is unclear, not missing.
    EXPECT_FALSE(eintrag_fehlt(o.get(), "text.txt/x"));

    // A closed descriptor answers its errno at every step.
    EXPECT_EQ(stand_lesen(-1).error(), EBADF);
    EXPECT_EQ(lesen_ab(-1, puffer, 0).error(), EBADF);
    EXPECT_EQ(sichern(-1).error(), EBADF);
}

// Fine times are the file systems' that keep nanoseconds; a pipe has none.
TEST(Deskriptor, FeineZeitenNichtAufEinemRohr) {
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const Deskriptor lesen(rohr[0]);
    const Deskriptor schreiben(rohr[1]);
    EXPECT_FALSE(feine_zeiten(lesen.get()));
    EXPECT_FALSE(feine_zeiten(-1));
}

// The uses of an open below the folder: a folder, a place, a folder's place, a file read
// without waiting on a pipe; a link on the way is never followed.
TEST(Deskriptor, DarunterNachZugriff) {
    test::Testordner t;
    std::ofstream(t / "datei.txt") << "x";
    fs::create_directory(t / "unter");
    fs::create_symlink(t / "unter", t / "verweis");
    ASSERT_EQ(::mkfifo((t / "rohr").c_str(), 0600), 0);
    const auto o = ordner(t.pfad());

    struct Fall {
        const char* pfad;
        Zugriff zugriff;
        int fehler;  // 0: opens
    };
    const Fall faelle[] = {
        {"unter", Zugriff::ordner, 0},
        {"datei.txt", Zugriff::ordner, ENOTDIR},
        {"datei.txt", Zugriff::ort, 0},
        {"unter", Zugriff::ordnerort, 0},
        {"datei.txt", Zugriff::ordnerort, ENOTDIR},
        {"datei.txt", Zugriff::lesen, 0},
        {"rohr", Zugriff::lesen, 0},
        {"verweis", Zugriff::ort, ELOOP},
        {"verweis", Zugriff::ordner, ELOOP},
        {"fehlt", Zugriff::ort, ENOENT},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad);
        const auto d = darunter_oeffnen(o.get(), f.pfad, f.zugriff);
        if (f.fehler == 0) {
            ASSERT_TRUE(d) << d.error();
            EXPECT_GE(d->get(), 0);
        } else {
            ASSERT_FALSE(d);
            EXPECT_EQ(d.error(), f.fehler);
        }
    }
    // A place is only named: nothing can be read through it.
    const auto ort = darunter_oeffnen(o.get(), "datei.txt", Zugriff::ort);
    ASSERT_TRUE(ort);
    char c = 0;
    EXPECT_LT(::read(ort->get(), &c, 1), 0);
    const auto gelesen = darunter_oeffnen(o.get(), "datei.txt", Zugriff::lesen);
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(::read(gelesen->get(), &c, 1), 1);
}

// A folder's names one by one without "." and "..", and its folders opened below it: a link (even
// to a folder) or a file of that name is refused, and a folder that cannot be read says so instead
// of ending as an empty one.
TEST(Deskriptor, OrdnerLesenUndUnterordner) {
    test::Testordner t;
    std::ofstream(t / "datei.txt") << "x";
    fs::create_directory(t / "unter");
    std::ofstream(t / "unter" / "tief.txt") << "y";
    fs::create_symlink(t / "unter", t / "verweis");

    Ordnerlesung lesung(ordner(t.pfad()));
    EXPECT_EQ(lesung.fehler(), 0);
    ASSERT_GE(lesung.fd(), 0);
    std::set<std::string> namen;
    while (auto n = lesung.naechster()) namen.insert(*n);
    EXPECT_EQ(lesung.fehler(), 0);
    EXPECT_EQ(namen, (std::set<std::string>{"datei.txt", "unter", "verweis"}));
    EXPECT_FALSE(lesung.naechster());

    auto unter = unterordner_oeffnen(lesung.fd(), "unter");
    ASSERT_TRUE(unter) << unter.error();
    const auto oben = stand_lesen(unter->get());
    const auto eintrag = eintrag_lesen(lesung.fd(), "unter");
    ASSERT_TRUE(oben && eintrag);
    EXPECT_TRUE(gleiche_datei(*oben, *eintrag));
    Ordnerlesung tiefer(std::move(*unter));
    EXPECT_EQ(unter->get(), -1);  // taken over
    EXPECT_EQ(tiefer.naechster(), "tief.txt");
    EXPECT_FALSE(tiefer.naechster());

    for (const auto& [name, fehler] :
         {std::pair{"verweis", ENOTDIR}, {"datei.txt", ENOTDIR}, {"fehlt", ENOENT}}) {
        const auto r = unterordner_oeffnen(lesung.fd(), name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), fehler) << name;
    }

    // A descriptor that is no folder: a failure to read, taken over and closed all the same.
    Deskriptor datei(::open((t / "datei.txt").c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = datei.get();
    Ordnerlesung keine(std::move(datei));
    EXPECT_EQ(keine.fehler(), ENOTDIR);
    EXPECT_EQ(keine.fd(), -1);
    EXPECT_FALSE(keine.naechster());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

// A path's entry is read as it stands (a link as a link), its file through links; the mount a
// name stands on is the folder's on one file system.
TEST(Deskriptor, PfadeUndEinhaengung) {
    test::Testordner t;
    std::ofstream(t / "datei.txt") << "x";
    fs::create_symlink(t / "datei.txt", t / "verweis");
    fs::create_symlink(t / "nirgends", t / "ins_leere");

    const auto eintrag = pfadeintrag_lesen(t / "verweis");
    ASSERT_TRUE(eintrag);
    EXPECT_TRUE(S_ISLNK(eintrag->st_mode));
    const auto stand = pfadstand_lesen(t / "verweis");
    const auto datei = pfadstand_lesen(t / "datei.txt");
    ASSERT_TRUE(stand && datei);
    EXPECT_TRUE(S_ISREG(stand->st_mode));
    EXPECT_TRUE(gleiche_datei(*stand, *datei));
    EXPECT_TRUE(pfadeintrag_lesen(t / "ins_leere"));
    EXPECT_EQ(pfadstand_lesen(t / "ins_leere").error(), ENOENT);
    EXPECT_EQ(pfadeintrag_lesen(t / "fehlt").error(), ENOENT);
    EXPECT_EQ(pfadeintrag_lesen(t / "datei.txt" / "x").error(), ENOTDIR);

    const auto o = ordner(t.pfad());
    const auto selbst = einhaengung_lesen(o.get(), "");
    const auto darin = einhaengung_lesen(o.get(), "datei.txt");
    EXPECT_EQ(selbst.has_value(), darin.has_value());
    if (selbst && darin) {
        EXPECT_EQ(*selbst, *darin);
    }
    EXPECT_FALSE(einhaengung_lesen(o.get(), "fehlt"));
}

}  // namespace
}  // namespace kelvo::platform
