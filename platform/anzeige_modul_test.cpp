#include "platform/anzeige_modul.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

std::uint32_t be32(std::string_view png, std::size_t pos) {
    std::uint32_t z = 0;
    for (std::size_t i = 0; i < 4; ++i) z = z << 8 | static_cast<unsigned char>(png[pos + i]);
    return z;
}

// A missing module and a shared object of someone else's each give the German reason with the
// path (the loader's other cases are shared with the desktop module and tested there).
TEST(AnzeigeModul, FehlerNennenDenGrundMitDemPfad) {
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::terminate), &info), 0);
    const struct {
        fs::path pfad;
        std::string grund;
    } faelle[] = {
        {fs::path("/nirgends") / kAnzeigeModulDatei,
         "fehlt; ohne es zeichnet Kelvo keine Bilder und zeigt keine Desktop-Benachrichtigungen."},
        {info.dli_fname, "gehört zu einer anderen Ausgabe von Kelvo."},
    };
    for (const auto& f : faelle) {
        auto m = anzeige_modul_oeffnen(f.pfad);
        ASSERT_FALSE(m) << f.pfad;
        EXPECT_EQ(m.error(), "Das Anzeige-Modul „" + f.pfad.string() + "“ " + f.grund);
    }
}

// Through the module beside the program: a PNG of the asked size, and each failure by its kind.
TEST(AnzeigeModul, SvgWirdPng) {
    auto m = anzeige_modul();
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(*anzeige_modul(), *m);

    const auto png = svg_als_png(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="5" fill="#f00"/></svg>)",
        30, 20);
    ASSERT_TRUE(png) << png.error().detail;
    ASSERT_GT(png->size(), 24u);
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(be32(*png, 16), 30u);  // IHDR width
    EXPECT_EQ(be32(*png, 20), 20u);  // IHDR height

    const struct {
        const char* name;
        std::string_view svg;
        int breite, hoehe;
        SvgFehler::Art art;
    } faelle[] = {
        {"kein_svg", "<svg", 10, 10, SvgFehler::Art::Zeichnen},
        {"leer", "", 10, 10, SvgFehler::Art::Zeichnen},
        {"zu_gross", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 1 << 20, 1 << 20,
         SvgFehler::Art::Flaeche},
    };
    for (const auto& f : faelle) {
        const auto r = svg_als_png(f.svg, f.breite, f.hoehe);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().art, f.art) << f.name;
        EXPECT_FALSE(r.error().detail.empty()) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::platform
