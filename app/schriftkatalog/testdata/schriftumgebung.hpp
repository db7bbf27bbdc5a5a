#pragma once

// Test helper: a catalogue folder and a fontconfig configuration of the test
// (`FONTCONFIG_FILE`) that lists only the given font folders, and a stand-in
// editor package with an AllFonts.js of three families and a selection list.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/plugins/installiert.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app::test {

inline const std::filesystem::path kDejavu = "/usr/share/fonts/truetype/dejavu";

// Three families, two package files, a selection list with one record of 4 bytes.
inline const std::string kPaketskript =
    "window[\"__all_fonts_js_version__\"] = 2;\n\n"
    "window[\"__fonts_files\"] = [\n\"000\",\n\"001\"\n];\n\n"
    "window[\"__fonts_infos\"] = [\n"
    "[\"Arial\",0,0,-1,-1,-1,-1,-1,-1],\n"
    "// ein Kommentar\n"
    "[\"Carlito\",1,0,-1,-1,-1,-1,-1,-1],\n"
    "[\"DEJAVU SANS MONO\",1,0,-1,-1,-1,-1,-1,-1]\n];\n\n"
    "window[\"__fonts_ranges\"] = [\n0,1,2\n];\n\n"
    "window[\"g_fonts_selection_bin\"] = \"AQAAAAQAAAA=\";\n";

struct Schriftumgebung {
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    std::filesystem::path katalog = ordner / "katalog";
    std::filesystem::path schriften = ordner / "schriften";
    std::filesystem::path paketordner = ordner / "paket";

    explicit Schriftumgebung(std::vector<std::filesystem::path> quellen = {}) {
        if (quellen.empty()) quellen.push_back(schriften);
        std::filesystem::create_directories(schriften);
        umgebung.setzen("TARVEX_SCHRIFTEN", katalog.string());
        ordner_setzen(quellen);
        platform::test::datei_schreiben(paketordner / "sdkjs" / "common" / "AllFonts.js",
                                        kPaketskript);
        platform::test::datei_schreiben(paketordner / "fonts" / "000", "paketschrift null");
        platform::test::datei_schreiben(paketordner / "fonts" / "001", "paketschrift eins");
    }

    // fontconfig lists exactly these folders (and their subfolders).
    void ordner_setzen(const std::vector<std::filesystem::path>& quellen) {
        std::string xml =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
        for (const auto& q : quellen) xml += "<dir>" + q.string() + "</dir>\n";
        xml += "<cachedir>" + (ordner / "fc-cache").string() + "</cachedir>\n</fontconfig>\n";
        platform::test::datei_schreiben(ordner / "fonts.conf", xml);
        umgebung.setzen("FONTCONFIG_FILE", (ordner / "fonts.conf").string());
    }

    void schrift(const std::string& name, const std::filesystem::path& quelle) {
        std::filesystem::copy_file(quelle, schriften / name);
    }

    [[nodiscard]] InstalliertesPlugin paket(std::string fassung = "1.0.0") const {
        InstalliertesPlugin p;
        p.ordner = paketordner;
        p.manifest.kennung = "euro-office";
        p.manifest.fassung = std::move(fassung);
        return p;
    }
};

}  // namespace kelvo::app::test
