#include "platform/dateitypen.hpp"

#include <algorithm>
#include <array>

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

// White space (Unicode White_Space), the full stop, the soft hyphen and the
// invisible joiners and spaces that can hide a real extension.
bool randzeichen(char32_t z) {
    switch (z) {
        case U'\t':
        case U'\n':
        case 0x0B:
        case 0x0C:
        case U'\r':
        case U' ':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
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
            return z >= 0x2000 && z <= 0x200A;
    }
}

// Invalid bytes count as ordinary characters: they are never trimmed.
std::string_view rand_entfernen(std::string_view text) {
    while (!text.empty()) {
        const auto z = utf8_zeichen(text);
        if (!z || !randzeichen(z->wert)) break;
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
        if (!z || start + z->laenge != text.size() || !randzeichen(z->wert)) break;
        text.remove_suffix(z->laenge);
    }
    return text;
}

// Lower-casing as far as it can make a text equal to a table entry: ASCII
// letters, and the Kelvin sign, the one other character whose lower case is
// plain ASCII ("k").
std::string klein(std::string_view text) {
    std::string ergebnis;
    ergebnis.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            ergebnis.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
            ergebnis.push_back('k');
            i += 2;
        } else {
            ergebnis.push_back(c);
        }
    }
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

std::optional<std::string> gesperrte_endung(std::string_view name) {
    return endung_in(name, windows_endungen);
}

std::optional<std::string> linux_gesperrte_endung(std::string_view name) {
    return endung_in(name, linux_endungen);
}

}  // namespace kelvo::platform
