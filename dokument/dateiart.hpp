#pragma once

// What kind of file the viewer is looking at: by the name's ending for the
// reader to pick, by the first bytes for media (the name alone is never
// trusted), and which files read from disk may reach the viewer at all.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::dokument {

enum class Dateiart : std::uint8_t {
    email,
    text,
    mappe,
    praesentation,
    klartext,
    bild,
    pdf,
    video
};

[[nodiscard]] std::optional<Dateiart> dateiart_aus_endung(std::string_view name);
// The question of the command `dokument_zeigbar`.
[[nodiscard]] inline bool dokument_zeigbar(std::string_view name) {
    return dateiart_aus_endung(name).has_value();
}
// Narrower: templates and presentations read from disk stay with their program.
[[nodiscard]] bool datei_ist_anzeigbar(std::string_view name);

[[nodiscard]] bool ist_bilddatei(std::string_view name);
[[nodiscard]] bool ist_pdf_datei(std::string_view name);
[[nodiscard]] bool ist_videodatei(std::string_view name);

[[nodiscard]] std::optional<std::string> bildart_aus_inhalt(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<std::string> videoart_aus_inhalt(std::span<const std::uint8_t> bytes);
[[nodiscard]] bool ist_pdf_inhalt(std::span<const std::uint8_t> bytes);

[[nodiscard]] bool ist_makroteil(std::string_view teilname);

inline constexpr std::string_view kBildAbgelehnt =
    "sie fängt nicht an wie ein PNG, JPEG, GIF, BMP oder WebP — der Name sagt Bild, der Inhalt "
    "nicht";
inline constexpr std::string_view kPdfAbgelehnt =
    "sie fängt nicht an wie ein PDF — der Name sagt PDF, der Inhalt nicht";
inline constexpr std::string_view kVideoAbgelehnt =
    "sie ist kein MP4, WebM oder Ogg — andere Formate spielt die Anzeige nicht ab, dafür gibt es "
    "den Knopf ins Standardprogramm";

}  // namespace kelvo::dokument
