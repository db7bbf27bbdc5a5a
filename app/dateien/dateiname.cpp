/*
 * Turns outside text into a file name in a fixed sequence: characters are replaced, the edges
 * trimmed, and then either a device name gets its prefix or an overlong name is cut.
 * dateiname_pruefen picks the wish or the fallback, runs that sequence and looks up the extension
 * last, on the finished name. The helpers step through the text with utf8::naechstes, which moves
 * a byte position past one character, so copies and cuts fall between characters. No state is kept
 * between calls.
 */
#include "app/dateien/dateiname.hpp"

#include "core/utf8.hpp"
#include "platform/dateitypen.hpp"
#include "platform/text.hpp"

namespace kelvo::app {
namespace {

namespace utf8 = core::utf8;

bool wird_ersetzt(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case U'"':
        case U'*':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'\\':
        case U'|':
        case 0x200E:
        case 0x200F:
            return true;
        default:
            return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }
}

// Returns a view into the caller's bytes, so the string behind it must outlive the result. Text
// made only of edge characters gives an empty view.
std::string_view rand_entfernen(std::string_view text) {
    std::size_t anfang = 0;
    while (anfang < text.size()) {
        std::size_t weiter = anfang;
        if (!platform::ist_randzeichen(utf8::naechstes(text, weiter))) break;
        anfang = weiter;
    }
    text.remove_prefix(anfang);
    // From the front again to find the last character that is not an edge
    // character; a backwards decoder is not needed for names this short.
    std::size_t ende = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8::naechstes(text, pos);
        // Holds the end of the last character worth keeping, so edge characters inside stay: "a b.
        // " becomes "a b".
        if (!platform::ist_randzeichen(c)) ende = pos;
    }
    return text.substr(0, ende);
}

// An extension longer than this is text, not a kind of file: the whole name
// is shortened then.
constexpr std::size_t kEndungHoechstBytes = 32;

// The longest front of `text` that ends at a character boundary and has at
// most `bytes` bytes.
std::string_view vorne_bis(std::string_view text, std::size_t bytes) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t weiter = pos;
        (void)utf8::naechstes(text, weiter);
        // With a limit of 4, "aüü" has character ends at 1, 3 and 5; 5 is too far, so 3 bytes
        // remain.
        if (weiter > bytes) break;
        pos = weiter;
    }
    return text.substr(0, pos);
}

std::string kuerzen(std::string_view name) {
    if (name.size() <= kDateinameHoechstBytes) return std::string(name);
    const auto punkt = name.rfind('.');
    if (punkt != std::string_view::npos && punkt > 0 &&
        name.size() - punkt <= kEndungHoechstBytes) {
        // The extension includes its dot, so ".pdf" leaves 255 - 4 = 251 bytes for the stem.
        const std::string_view endung = name.substr(punkt);
        return std::string(
                   vorne_bis(name.substr(0, punkt), kDateinameHoechstBytes - endung.size())) +
               std::string(endung);
    }
    // The cut may leave a dot or white space at the end.
    return std::string(rand_entfernen(vorne_bis(name, kDateinameHoechstBytes)));
}

bool ist_geraetename(std::string_view name) {
    // Only the part before the first dot counts: "nul.tar.gz" is a device name. Without a dot,
    // find gives npos and substr takes the whole name.
    std::string stamm = platform::klein_ascii(utf8::trimmen(name.substr(0, name.find('.'))));
    if (stamm == "con" || stamm == "prn" || stamm == "aux" || stamm == "nul") return true;
    return stamm.size() == 4 && (stamm.starts_with("com") || stamm.starts_with("lpt")) &&
           stamm[3] >= '1' && stamm[3] <= '9';
}

}  // namespace

std::string dateiname_zeichen_ersetzen(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t anfang = pos;
        // One "_" stands for a whole character, however many bytes it had, so the result never
        // outgrows the reserved size.
        if (wird_ersetzt(utf8::naechstes(text, pos))) {
            aus.push_back('_');
        } else {
            aus.append(text.substr(anfang, pos - anfang));
        }
    }
    return aus;
}

std::string sicherer_dateiname(std::string_view text) {
    const std::string ersetzt = dateiname_zeichen_ersetzen(text);
    const std::string_view name = rand_entfernen(ersetzt);
    if (name.empty()) return "Anhang";
    if (ist_geraetename(name)) return "_" + std::string(name);
    return kuerzen(name);
}

std::optional<std::string> ablage_gesperrte_endung(std::string_view name) {
    // The second table is asked only when the first has no match.
    if (auto endung = platform::gesperrte_endung(name)) return endung;
    return platform::linux_gesperrte_endung(name);
}

std::string gesperrte_endung_text(std::string_view name, std::string_view endung) {
    return "\u201e" + std::string(name) + "\u201c traegt die Endung " + std::string(endung) +
           " \u2014 solche Dateien legt Fenra Kelvo nicht an.";
}

std::expected<std::string, std::string> dateiname_pruefen(std::string_view wunsch,
                                                          std::string_view ersatz) {
    std::string_view gewaehlt = utf8::trimmen(wunsch);
    // When both are blank, sicherer_dateiname still supplies a name.
    if (gewaehlt.empty()) gewaehlt = utf8::trimmen(ersatz);
    std::string sicher = sicherer_dateiname(gewaehlt);
    // Looks at `sicher`, not at the wish, because trimming and cutting can change what the name
    // ends in.
    if (const auto endung = ablage_gesperrte_endung(sicher))
        return std::unexpected(gesperrte_endung_text(sicher, *endung));
    return sicher;
}

}  // namespace kelvo::app
