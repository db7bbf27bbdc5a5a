#pragma once

// Reading one font file (TrueType, OpenType, a collection) into the face
// descriptions the editor's font matching compares. No file-system work: the
// caller hands in the bytes. Faces and tables are read in place through
// FreeType; the OS/2 fields come from the table's raw bytes.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::app {

inline constexpr std::string_view kKeineLesbareSchrift = "keine lesbare Schrift darin";

// One face, in the field order of its selection record.
struct Schriftschnitt {
    std::string familie;
    std::vector<std::string> andere_namen;  // at most one
    std::uint64_t dateinummer = 0;
    std::uint32_t schnittnummer = 0;
    bool kursiv = false;
    bool fett = false;
    bool festbreite = false;
    std::array<std::uint8_t, 10> panose{};
    std::array<std::uint32_t, 4> unicode_bereiche{};
    std::array<std::uint32_t, 2> codepage_bereiche{};
    std::uint16_t gewicht = 0;
    std::uint16_t breite = 0;
    std::int16_t familienklasse = 0;
    std::uint16_t format = 1;  // 2 with a CFF table
    std::int16_t mittlere_breite = 0;
    std::int16_t oberlaenge = 0;
    std::int16_t unterlaenge = 0;
    std::int16_t zeilenabstand = 0;
    std::int16_t x_hoehe = 0;
    std::int16_t versalhoehe = 0;
    std::uint16_t einbettung = 0;

    friend bool operator==(const Schriftschnitt&, const Schriftschnitt&) = default;
};

// The OS/2 fields as read from the table's bytes; a field the table is too
// short for stays 0.
struct Os2Werte {
    std::uint16_t version = 0;
    std::int16_t mittlere_breite = 0;
    std::uint16_t gewicht = 0;
    std::uint16_t breite = 0;
    std::uint16_t einbettung = 0;
    std::int16_t familienklasse = 0;
    std::array<std::uint8_t, 10> panose{};
    std::array<std::uint32_t, 4> unicode_bereiche{};
    std::uint16_t auswahl = 0;  // fsSelection
    std::int16_t oberlaenge = 0;
    std::int16_t unterlaenge = 0;
    std::int16_t zeilenabstand = 0;
    std::array<std::uint32_t, 2> codepage_bereiche{};
    std::int16_t x_hoehe = 0;
    std::int16_t versalhoehe = 0;
};
[[nodiscard]] Os2Werte os2_werte(std::string_view tabelle);

// A value in thousandths of an em: value × (1000 / unitsPerEm), clamped to
// 16 bits and truncated toward zero.
[[nodiscard]] std::int16_t schrift_skalieren(std::int16_t wert, std::uint16_t einheiten);

// One record of the name table.
struct Namenssatz {
    std::uint16_t plattform = 0;
    std::uint16_t kodierung = 0;
    std::uint16_t sprache = 0;
    std::uint16_t kennung = 0;
    std::string roh;  // the stored bytes
};
// The record's text as UTF-8 when it is UTF-16 of the Unicode or Windows
// platform, else nothing.
[[nodiscard]] std::optional<std::string> namenssatz_text(const Namenssatz& n);
// The text of name ID `kennung`: the last English Windows record, else the
// first Windows one, else the last Unicode one.
[[nodiscard]] std::optional<std::string> schriftname_waehlen(std::span<const Namenssatz> namen,
                                                             std::uint16_t kennung);
// The one other family name: the first name ID 1 record of the Unicode or
// Windows platform that neither holds the family nor is held by it.
[[nodiscard]] std::optional<std::string> anderer_name_waehlen(std::span<const Namenssatz> namen,
                                                              std::string_view familie);
// Code-page bits of the Windows cmap subtables (platform, encoding) in order.
[[nodiscard]] std::uint32_t cmap_codepages(
    std::span<const std::pair<std::uint16_t, std::uint16_t>> kodierungen);

// The faces of a collection: the header's count, bounded by what the header
// can hold and by 256; 1 for a single font.
[[nodiscard]] std::uint32_t schriftdatei_schnittzahl(std::string_view bytes);

// Every face with a family, in face order, or "keine lesbare Schrift darin".
[[nodiscard]] std::expected<std::vector<Schriftschnitt>, std::string> schriftdatei_lesen(
    std::string_view bytes, std::uint64_t dateinummer);

}  // namespace kelvo::app
