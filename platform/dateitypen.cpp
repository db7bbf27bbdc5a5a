#include "platform/dateitypen.hpp"

#include <algorithm>
#include <array>

#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace kelvo::platform {

namespace {

constexpr std::array<std::string_view, 55> windows_endungen{
    "exe",          "com",         "scr",
    "pif",          "bat",         "cmd",
    "vbs",          "vbe",         "js",
    "jse",          "wsf",         "wsh",
    "ps1",          "ps1xml",      "psc1",
    "msi",          "msp",         "mst",
    "hta",          "cpl",         "msc",
    "jar",          "reg",         "lnk",
    "url",          "inf",         "scf",
    "chm",          "application", "gadget",
    "vb",           "ws",          "sct",
    "shb",          "dll",         "iso",
    "img",          "vhd",         "vhdx",
    "rdp",          "wsc",         "xll",
    "appinstaller", "msix",        "msixbundle",
    "appx",         "appxbundle",  "settingcontent-ms",
    "library-ms",   "search-ms",   "searchconnector-ms",
    "psm1",         "psd1",        "py",
    "pyw"};

constexpr std::array<std::string_view, 14> linux_endungen{
    "desktop", "sh",       "bash", "zsh", "ksh",  "csh",        "fish",
    "run",     "appimage", "deb",  "rpm", "snap", "flatpakref", "pl"};

// Invalid bytes count as ordinary characters: they are never trimmed.
std::string_view rand_entfernen(std::string_view text) {
    while (!text.empty()) {
        const auto z = utf8_zeichen(text);
        if (!z || !ist_randzeichen(z->wert)) break;
        text.remove_prefix(z->laenge);
    }
    while (!text.empty()) {
        // Step back to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               text.size() - start < 4) {
            --start;
        }
        const auto z = utf8_zeichen(text.substr(start));
        if (!z || start + z->laenge != text.size() || !ist_randzeichen(z->wert)) break;
        text.remove_suffix(z->laenge);
    }
    return text;
}

// Lower-casing as far as it can make a text equal to a table entry: ASCII
// letters, and the Kelvin sign, the one other character whose lower case is
// plain ASCII ("k").
std::string klein(std::string_view text) {
    std::string ergebnis = klein_ascii(text);
    constexpr std::string_view kelvin = "\xE2\x84\xAA";
    for (auto stelle = ergebnis.find(kelvin); stelle != std::string::npos;
         stelle = ergebnis.find(kelvin, stelle + 1))
        ergebnis.replace(stelle, kelvin.size(), "k");
    return ergebnis;
}

template <std::size_t N>
std::optional<std::string> endung_in(std::string_view name,
                                     const std::array<std::string_view, N>& tabelle) {
    const auto trenner = name.find_last_of("/\\");
    std::string_view segment = trenner == std::string_view::npos ? name : name.substr(trenner + 1);
    while (true) {
        const auto doppelpunkt = segment.find(':');
        const std::string_view stueck = rand_entfernen(segment.substr(0, doppelpunkt));
        if (const auto punkt = stueck.rfind('.'); punkt != std::string_view::npos) {
            const std::string endung = klein(rand_entfernen(stueck.substr(punkt + 1)));
            const auto treffer = std::find(tabelle.begin(), tabelle.end(), endung);
            if (treffer != tabelle.end()) return std::string(*treffer);
        }
        if (doppelpunkt == std::string_view::npos) return std::nullopt;
        segment.remove_prefix(doppelpunkt + 1);
    }
}

}  // namespace

bool ist_randzeichen(char32_t z) {
    switch (z) {
        case U'.':
        case 0xAD:
        case 0x180E:
        case 0x200B:
        case 0x200C:
        case 0x200D:
        case 0x2060:
        case 0xFEFF:
            return true;
        default:
            return ist_leerraum(z);
    }
}

std::optional<std::string> gesperrte_endung(std::string_view name) {
    return endung_in(name, windows_endungen);
}

std::optional<std::string> linux_gesperrte_endung(std::string_view name) {
    return endung_in(name, linux_endungen);
}

}  // namespace kelvo::platform
