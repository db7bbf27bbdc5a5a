#include "platform/desktop_modul.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

fs::path programmordner() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A shared object that is no module of ours: the C++ runtime this test runs on.
fs::path fremde_bibliothek() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&std::terminate), &info), 0);
    return info.dli_fname ? fs::path(info.dli_fname) : fs::path();
}

// Every way the module can fail to be there gives its German reason with its path.
TEST(DesktopModul, FehlerNennenDenGrundMitDemPfad) {
    test::Testordner ordner;
    const fs::path keine_bibliothek = ordner.pfad() / kDesktopModulDatei;
    test::datei_schreiben(keine_bibliothek, "kein ELF");
    struct Fall {
        fs::path pfad;
        std::string grund;
    };
    const Fall faelle[] = {
        {ordner.pfad() / "fehlt" / kDesktopModulDatei,
         "fehlt; ohne es öffnet Kelvo keine Fenster. Mit TARVEX_OBERFLAECHE=browser startet "
         "Kelvo für den Browser."},
        {ordner.pfad(), "fehlt;"},
        {keine_bibliothek, "lässt sich nicht laden: "},
        {fremde_bibliothek(), "gehört zu einer anderen Ausgabe von Kelvo."},
    };
    for (const auto& f : faelle) {
        auto m = desktop_modul_oeffnen(f.pfad);
        ASSERT_FALSE(m) << f.pfad;
        EXPECT_TRUE(m.error().starts_with("Das Desktop-Modul „" + f.pfad.string() + "“ "))
            << m.error();
        EXPECT_NE(m.error().find(f.grund), std::string::npos) << m.error();
    }
}

// The module beside the program is found, fits this build and offers every entry; a second
// look gives the same table.
TEST(DesktopModul, DasModulBeimProgrammPasst) {
    auto m = desktop_modul();
    ASSERT_TRUE(m) << m.error();
    EXPECT_NE((*m)->gtk_bereit, nullptr);
    EXPECT_NE((*m)->host_starten, nullptr);
    EXPECT_NE((*m)->meldungsfenster, nullptr);
    EXPECT_NE((*m)->fenster_sammeln, nullptr);
    EXPECT_EQ(*desktop_modul(), *m);
    auto direkt = desktop_modul_oeffnen(programmordner() / kDesktopModulDatei);
    ASSERT_TRUE(direkt) << direkt.error();
    EXPECT_EQ(*direkt, *m);
}

// A GPU is a DRM device under dri/ or NVIDIA's control device; anything else leaves OpenGL to
// the software renderer.
TEST(DesktopModul, GrafikgeraetNachDenGeraetedateien) {
    const struct {
        std::vector<std::string> dateien;
        bool da;
    } faelle[] = {
        {{}, false},           {{"null", "tty0"}, false},  {{"dri/by-path/leer"}, false},
        {{"dri/card0"}, true}, {{"dri/renderD128"}, true}, {{"nvidiactl"}, true},
    };
    for (const auto& fall : faelle) {
        test::Testordner ordner;
        for (const auto& datei : fall.dateien) {
            fs::create_directories((ordner.pfad() / datei).parent_path());
            test::datei_schreiben(ordner.pfad() / datei, "");
        }
        EXPECT_EQ(grafikgeraet_da(ordner.pfad()), fall.da)
            << ::testing::PrintToString(fall.dateien);
    }
}

// Compositing goes only in desktop mode without a GPU, and never against the user's own value.
TEST(DesktopModul, CompositingNurOhneGrafikgeraet) {
    constexpr const char* kName = "WEBKIT_DISABLE_COMPOSITING_MODE";
    test::Testordner ohne;
    test::Testordner mit;
    fs::create_directories(mit.pfad() / "dri");
    test::datei_schreiben(mit.pfad() / "dri" / "renderD128", "");
    const struct {
        Modus modus;
        const fs::path& geraete;
        const char* vorher;
        const char* danach;
    } faelle[] = {
        {Modus::desktop, ohne.pfad(), nullptr, "1"},
        {Modus::desktop, mit.pfad(), nullptr, nullptr},
        {Modus::browser, ohne.pfad(), nullptr, nullptr},
        {Modus::desktop, ohne.pfad(), "0", "0"},
    };
    for (const auto& fall : faelle) {
        if (fall.vorher)
            ::setenv(kName, fall.vorher, 1);
        else
            ::unsetenv(kName);
        webansicht_umgebung_setzen(fall.modus, fall.geraete);
        const char* wert = std::getenv(kName);
        EXPECT_EQ(wert ? std::string(wert) : std::string("(keiner)"),
                  fall.danach ? std::string(fall.danach) : std::string("(keiner)"))
            << fall.geraete << " " << static_cast<int>(fall.modus);
    }
    ::unsetenv(kName);
}

}  // namespace
}  // namespace kelvo::platform
