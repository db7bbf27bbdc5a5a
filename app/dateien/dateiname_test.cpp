#include "app/dateien/dateiname.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/utf8.hpp"

namespace kelvo::app {
namespace {

TEST(Dateiname, ZeichenErsetzenBehaeltDieLaenge) {
    const struct {
        const char* name;
        std::string text;
        std::string erwartet;
    } faelle[] = {
        {"doppelpunkt_schraegstrich_frage", "a:b/c?d", "a_b_c_d"},
        {"alle_neun", "\"*/:<>?\\|", "_________"},
        {"steuerzeichen", std::string("a\x01\x1f\x7f", 4) + "\u0085\u009f", "a_____"},
        {"rechts_nach_links", "rechnung\u202etxt.exe", "rechnung_txt.exe"},
        {"richtungsmarken_und_isolate", "\u200e\u200f\u202a\u2066\u2069", "_____"},
        {"bleibt", "Gr\u00fc\u00dfe \U0001F600 v1.2", "Gr\u00fc\u00dfe \U0001F600 v1.2"},
        {"leer", "", ""},
    };
    for (const auto& f : faelle) {
        const std::string ersetzt = dateiname_zeichen_ersetzen(f.text);
        EXPECT_EQ(ersetzt, f.erwartet) << f.name;
        EXPECT_EQ(core::utf8::zeichen_zahl(ersetzt), core::utf8::zeichen_zahl(f.text)) << f.name;
    }
}

TEST(Dateiname, SichererDateiname) {
    const struct {
        const char* text;
        const char* erwartet;
    } faelle[] = {
        {" . . ", "Anhang"},
        {"", "Anhang"},
        {"Bericht: Entwurf?.txt", "Bericht_ Entwurf_.txt"},
        {"Bericht.pdf.", "Bericht.pdf"},
        {"CON.txt", "_CON.txt"},
        {"com1", "_com1"},
        {"Lpt9.log", "_Lpt9.log"},
        {"nul", "_nul"},
        {"com10.txt", "com10.txt"},
        {"com0", "com0"},
        {"console", "console"},
        {"a\u202eb", "a_b"},
        {"\u200b\u00adname.pdf\ufeff\u2060", "name.pdf"},
        {"\u00a0 bericht.docx \u3000", "bericht.docx"},
        {"...", "Anhang"},
        {"a/b\\c", "a_b_c"},
    };
    for (const auto& f : faelle) EXPECT_EQ(sicherer_dateiname(f.text), f.erwartet) << f.text;
}

TEST(Dateiname, GesperrteEndung) {
    const struct {
        const char* name;
        std::optional<std::string> endung;
    } faelle[] = {
        {"Rechnung.PDF.EXE", "exe"},
        {"ordner/unterordner/setup.msi", "msi"},
        {"ordner\\setup.msi", "msi"},
        {"bericht.pdf:zone.exe", "exe"},
        {"trick.exe.", "exe"},
        {"setup.exe ", "exe"},
        {"https://example.org/pfad/datei.js?x=1", std::nullopt},
        {"https://example.org/download/setup.exe", "exe"},
        {"x.settingcontent-ms", "settingcontent-ms"},
        {"Skript.PyW", "pyw"},
        {"archiv.tar.gz", std::nullopt},
        {"README", std::nullopt},
        {"exe", std::nullopt},
        {"", std::nullopt},
        // A dot in a directory name does not count; only the last segment does.
        {"a.exe/brief.txt", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(platform::gesperrte_endung(f.name), f.endung) << f.name;
}

TEST(Dateiname, DateinamePruefen) {
    EXPECT_EQ(dateiname_pruefen("  ", " Anhang: Mai.pdf "), "Anhang_ Mai.pdf");
    EXPECT_EQ(dateiname_pruefen("", ""), "Anhang");
    EXPECT_EQ(dateiname_pruefen(" Bericht.docx", "x"), "Bericht.docx");
    EXPECT_EQ(dateiname_pruefen("setup.EXE", "x"),
              std::unexpected(std::string("\u201esetup.EXE\u201c traegt die Endung exe \u2014 "
                                          "solche Dateien legt Fenra Kelvo nicht an.")));
    // The check runs on the safe name: the dot that the trimming removes
    // cannot hide the extension.
    EXPECT_FALSE(dateiname_pruefen("setup.lnk..", "x").has_value());
}

}  // namespace
}  // namespace kelvo::app
