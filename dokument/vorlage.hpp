#pragma once

// A company template (DOCX) read for its paragraph and character styles, each with its
// inheritance resolved down to the document defaults and theme fonts, and the page of its first
// section. Everything else the template holds is named in `limitations`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "dokument/paket.hpp"

namespace kelvo::dokument {

struct Formatvorlage {
    std::string name;
    std::string kind;
    std::optional<std::string> fontFamily;
    std::optional<double> fontSize;  // points
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<std::string> alignment;  // left, right, center, justify
    std::optional<double> spaceBeforePt;
    std::optional<double> spaceAfterPt;
    std::optional<double> lineSpacing;  // multiple of single spacing
    std::optional<std::string> basedOn;
    friend bool operator==(const Formatvorlage&, const Formatvorlage&) = default;
};

struct Seitenmass {  // millimetres
    std::optional<double> widthMm, heightMm, topMm, rightMm, bottomMm, leftMm;
    friend bool operator==(const Seitenmass&, const Seitenmass&) = default;
};

struct DocxVorlage {
    std::optional<Seitenmass> page;
    std::vector<Formatvorlage> styles;  // ascending style id, at most 500
    std::uint64_t sections = 0;
    std::vector<std::string> limitations;
};

inline constexpr std::string_view kVorlageUebernimmt =
    "Übernommen werden Textformatvorlagen und Seitengröße/-ränder. Kopf-/Fußzeilen, Logos, "
    "Tabellenstile und Nummerierungsdefinitionen bleiben separat.";

// A decimal number as office files and tables write it: optional sign, digits with an optional
// point, optional exponent, nothing around it; none when it does not parse or is not finite.
[[nodiscard]] std::optional<double> gleitzahl_lesen(std::string_view text);

[[nodiscard]] Officeergebnis<DocxVorlage> docx_template_import(std::vector<std::uint8_t> bytes,
                                                               const Paketgrenzen& grenzen);

// The JSON forms: unset members left out, numbers as floating point.
[[nodiscard]] nlohmann::json formatvorlage_json(const Formatvorlage& f);
[[nodiscard]] nlohmann::json seitenmass_json(const Seitenmass& s);

}  // namespace kelvo::dokument
