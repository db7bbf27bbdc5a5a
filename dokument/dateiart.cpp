/*
 * Sorts files by two independent kinds of evidence, the ending of a name and the signature in the
 * content. Endings go through `endet_auf` and lead to a `Dateiart` or a yes or no; signatures are
 * compared byte by byte and lead to a MIME type or a yes or no. The functions share no state, and
 * unknown or too short input gives none or false.
 */
#include "dokument/dateiart.hpp"

#include <algorithm>
#include <initializer_list>

#include "platform/text.hpp"

namespace kelvo::dokument {

namespace {

// The name ends in one of the endings, ASCII letters folded.
bool endet_auf(std::string_view name, std::initializer_list<std::string_view> endungen) {
    // Endings must be passed in lower case, as only the name is folded; their dot keeps "xpdf"
    // from counting as a PDF.
    for (const auto e : endungen) {
        if (name.size() < e.size()) continue;
        if (platform::klein_ascii(name.substr(name.size() - e.size())) == e) return true;
    }
    return false;
}

bool gleich(std::span<const std::uint8_t> b, std::size_t ab, std::string_view text) {
    // Input that ends too early is a mismatch, not a read past the end.
    if (b.size() < ab + text.size()) return false;
    return std::equal(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(ab),
                      [](char a, std::uint8_t c) { return static_cast<std::uint8_t>(a) == c; });
}

}  // namespace

bool ist_bilddatei(std::string_view name) {
    return endet_auf(name, {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"});
}
bool ist_pdf_datei(std::string_view name) { return endet_auf(name, {".pdf"}); }
bool ist_videodatei(std::string_view name) {
    return endet_auf(name, {".mp4", ".m4v", ".webm", ".ogv", ".mov"});
}

std::optional<Dateiart> dateiart_aus_endung(std::string_view name) {
    if (endet_auf(name, {".docx", ".docm", ".dotx", ".dotm"})) return Dateiart::text;
    if (endet_auf(name, {".xlsx", ".xlsm"})) return Dateiart::mappe;
    if (endet_auf(name, {".pptx", ".pptm"})) return Dateiart::praesentation;
    if (endet_auf(name, {".eml"})) return Dateiart::email;
    if (endet_auf(name, {".txt"})) return Dateiart::klartext;
    if (ist_bilddatei(name)) return Dateiart::bild;
    if (ist_pdf_datei(name)) return Dateiart::pdf;
    if (ist_videodatei(name)) return Dateiart::video;
    return std::nullopt;
}

bool datei_ist_anzeigbar(std::string_view name) {
    return endet_auf(name, {".docx", ".docm", ".xlsx", ".xlsm", ".txt", ".eml"}) ||
           ist_bilddatei(name) || ist_pdf_datei(name) || ist_videodatei(name);
}

std::optional<std::string> bildart_aus_inhalt(std::span<const std::uint8_t> b) {
    if (gleich(b, 0, "\x89PNG\r\n\x1A\n")) return "image/png";
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "image/jpeg";
    if (gleich(b, 0, "GIF87a") || gleich(b, 0, "GIF89a")) return "image/gif";
    if (gleich(b, 0, "BM")) return "image/bmp";
    // RIFF also holds other formats, such as WAVE, so the form type after the four size bytes
    // decides.
    if (gleich(b, 0, "RIFF") && gleich(b, 8, "WEBP")) return "image/webp";
    return std::nullopt;
}

std::optional<std::string> videoart_aus_inhalt(std::span<const std::uint8_t> b) {
    if (b.size() < 4) return std::nullopt;
    // The brand fills bytes 8 to 11, hence twelve bytes; the QuickTime brand gets none although
    // ".mov" passes by name.
    if (b.size() >= 12 && gleich(b, 4, "ftyp")) {
        if (gleich(b, 8, "qt  ")) return std::nullopt;
        return "video/mp4";
    }
    if (b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) return "video/webm";
    if (gleich(b, 0, "OggS")) return "video/ogg";
    return std::nullopt;
}

bool ist_pdf_inhalt(std::span<const std::uint8_t> b) {
    if (b.size() < 5) return false;
    // The marker must lie wholly within the first 1024 bytes: of 2000 bytes, 1019 is the last
    // start tried. The size check above keeps this subtraction from wrapping.
    const auto letzte = std::min<std::size_t>(b.size(), 1024) - 5;
    for (std::size_t i = 0; i <= letzte; ++i)
        if (gleich(b, i, "%PDF-")) return true;
    return false;
}

bool ist_makroteil(std::string_view teilname) {
    const auto klein = platform::klein_ascii(teilname);
    return klein.ends_with("vbaproject.bin") || klein.find("macros") != std::string::npos;
}

}  // namespace kelvo::dokument
