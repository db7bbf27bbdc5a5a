#include "platform/dateitypen.hpp"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(GesperrteEndung, NamenPfadeUndLinks) {
    const struct {
        const char* name;
        std::string eingabe;
        std::optional<std::string> endung;
    } faelle[] = {
        {"doppelte_endung_gross", "Rechnung.PDF.EXE", "exe"},
        {"pfad_mit_schraegstrich", "ordner/unterordner/setup.msi", "msi"},
        {"pfad_mit_rueckstrich", "ordner\\setup.msi", "msi"},
        {"datenstrom_hinter_doppelpunkt", "bericht.pdf:zone.exe", "exe"},
        {"punkt_am_ende", "trick.exe.", "exe"},
        {"leerzeichen_am_ende", "setup.exe ", "exe"},
        {"nullbreite_zeichen_am_ende", "setup.exe\u200b", "exe"},
        {"weiches_trennzeichen_vor_endung", "setup.\u00adexe", "exe"},
        {"geschuetztes_leerzeichen", "setup.exe\u00a0", "exe"},
        {"link_letztes_segment", "https://example.org/download/Tool.js", "js"},
        {"lange_endung", "x.SettingContent-ms", "settingcontent-ms"},
        {"letzte_endung_zaehlt", "skript.py.txt", std::nullopt},
        {"archiv", "archiv.tar.gz", std::nullopt},
        {"ohne_endung", "README", std::nullopt},
        {"nur_endung_mit_punkt_vorn", ".exe", std::nullopt},
        {"ordnername_mit_endung", "setup.exe/liesmich.txt", std::nullopt},
        {"ungueltiges_utf8_bleibt_stehen", "a.ex\xff", std::nullopt},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(gesperrte_endung(fall.eingabe), fall.endung);
    }
}

TEST(LinuxGesperrteEndung, ProgrammeDesDesktops) {
    const struct {
        const char* name;
        std::string eingabe;
        std::optional<std::string> endung;
    } faelle[] = {
        {"starter", "Rechnung.pdf.desktop", "desktop"},
        {"skript", "/tmp/installieren.SH", "sh"},
        {"appimage", "Werkzeug-x86_64.AppImage", "appimage"},
        {"kelvin_zeichen", "Rechnung.des\u212atop", "desktop"},
        {"paket", "update.deb", "deb"},
        {"selbstentpacker", "treiber.run", "run"},
        {"dokument", "brief.odt", std::nullopt},
        {"windows_programm_ist_nicht_hier", "setup.exe", std::nullopt},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(linux_gesperrte_endung(fall.eingabe), fall.endung);
    }
}

}  // namespace
}  // namespace kelvo::platform
