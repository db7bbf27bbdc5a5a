/*
 * Checks the naming rules from the single steps up to dateiname_pruefen, mostly with tables of
 * input and expected result whose label or text is printed on failure. The extension table is
 * tested directly at the platform function, and the last test covers the combined path with its
 * exact refusal texts.
 */
#include "app/dateien/dateiname.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/utf8.hpp"
#include "platform/dateitypen.hpp"

namespace kelvo::app {
namespace {

TEST(Dateiname, ZeichenErsetzenBehaeltDieLaenge) {
    // In steuerzeichen, "a" is followed by three one-byte and two two-byte control characters: 8
    // bytes go in and 6 come out, but both sides have 6 characters. The explicit length 4 covers
    // the bytes of the first literal.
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
        // Counts characters because byte sizes may differ: U+202E takes three bytes and its "_"
        // one.
        EXPECT_EQ(core::utf8::zeichen_zahl(ersetzt), core::utf8::zeichen_zahl(f.text)) << f.name;
    }
}

TEST(Dateiname, SichererDateiname) {
    // com0 and com10 mark the limits of the device rule, which wants exactly one digit from 1 to
    // 9, and console shows that a stem merely starting with a device name passes. " . . " shows
    // that spaces and dots are trimmed in any mixture.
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

// Here `n` counts repetitions, not bytes: mal("ü", 150) is 300 bytes long.
std::string mal(std::string_view text, int n) {
    std::string aus;
    for (int i = 0; i < n; ++i) aus += text;
    return aus;
}

// Names beyond 255 bytes fail to save or open: the stem is shortened at a
// character boundary and the extension stays.
TEST(Dateiname, LangeNamenWerdenGekuerzt) {
    // The expected counts follow from the 255 bytes. In zeichengrenze, 251 bytes are left for the
    // stem, 1 + 125 * 2. In vierbyte_zeichen, ".docx" leaves 250; 62 characters use 248 and a 63rd
    // would need 252. In endung_ist_text, the part from the dot has 301 bytes, more than 32, so
    // the whole name is cut. In schnitt_vor_leerraum, the cut at 255 leaves a final space, which
    // is then trimmed to 254.
    const struct {
        const char* name;
        std::string text;
        std::string erwartet;
    } faelle[] = {
        {"passt_genau", mal("a", 251) + ".pdf", mal("a", 251) + ".pdf"},
        {"ein_byte_zu_viel", mal("a", 252) + ".pdf", mal("a", 251) + ".pdf"},
        {"zeichengrenze", "a" + mal("ü", 150) + ".pdf", "a" + mal("ü", 125) + ".pdf"},
        {"vierbyte_zeichen", mal("\U0001F600", 70) + ".docx", mal("\U0001F600", 62) + ".docx"},
        {"ohne_endung", mal("ü", 200), mal("ü", 127)},
        {"endung_ist_text", "a." + mal("b", 300), "a." + mal("b", 253)},
        {"schnitt_vor_leerraum", mal("a", 254) + " b" + mal("c", 40), mal("a", 254)},
        {"gesperrte_endung_bleibt", mal("x", 300) + ".exe", mal("x", 251) + ".exe"},
    };
    for (const auto& f : faelle) {
        const std::string sicher = sicherer_dateiname(f.text);
        EXPECT_EQ(sicher, f.erwartet) << f.name;
        EXPECT_LE(sicher.size(), kDateinameHoechstBytes) << f.name;
    }
    // The refusal quotes the shortened name, and the extension is still found after the cut.
    EXPECT_EQ(
        dateiname_pruefen(mal("x", 300) + ".exe", "x").error(),
        "\u201e" + mal("x", 251) +
            ".exe\u201c traegt die Endung exe \u2014 solche Dateien legt Fenra Kelvo nicht an.");
}

TEST(Dateiname, GesperrteEndung) {
    // These names do not pass through sicherer_dateiname first, so the platform function itself
    // has to cope with separators, a colon, a query and trailing dots or spaces. The row "exe"
    // shows that a name without a dot has no extension.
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
    // A blank wish brings in the fallback, which gets the same trimming and replacing as a wish.
    EXPECT_EQ(dateiname_pruefen("  ", " Anhang: Mai.pdf "), "Anhang_ Mai.pdf");
    EXPECT_EQ(dateiname_pruefen("", ""), "Anhang");
    EXPECT_EQ(dateiname_pruefen(" Bericht.docx", "x"), "Bericht.docx");
    EXPECT_EQ(dateiname_pruefen("setup.EXE", "x"),
              std::unexpected(std::string("\u201esetup.EXE\u201c traegt die Endung exe \u2014 "
                                          "solche Dateien legt Fenra Kelvo nicht an.")));
    // The check runs on the safe name: the dot that the trimming removes
    // cannot hide the extension.
    EXPECT_FALSE(dateiname_pruefen("setup.lnk..", "x").has_value());
    // What a Linux desktop would run is refused too, with the same text.
    for (const auto& [name, endung] : {std::pair{"start.desktop", "desktop"},
                                       {"x.sh", "sh"},
                                       {"Werkzeug.AppImage", "appimage"}}) {
        // Comparing with std::unexpected checks both that the name is refused and the exact
        // wording.
        EXPECT_EQ(dateiname_pruefen(name, "x"),
                  std::unexpected(std::string("\u201e") + name + "\u201c traegt die Endung " +
                                  endung + " \u2014 solche Dateien legt Fenra Kelvo nicht an."))
            << name;
    }
    // The fallback is checked for blocked extensions as well; the text keeps the name's capitals
    // but gives the extension in lower case.
    EXPECT_EQ(dateiname_pruefen("", "Anleitung.Flatpakref").error(),
              "\u201eAnleitung.Flatpakref\u201c traegt die Endung flatpakref \u2014 solche "
              "Dateien legt Fenra Kelvo nicht an.");
}

}  // namespace
}  // namespace kelvo::app
