#pragma once

// The document model that the readers fill and the viewer shows: documents
// as blocks of paragraphs and tables, workbooks as sheets of cells, plain
// text with its encoding, and the reading warnings that travel with each.
// Written in declared order, every key as the viewer reads it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace kelvo::dokument {

namespace json = core::json;

// A note of the document readers on what a file holds that is not shown (macros, external
// links, formulas, a cut, …): `art` one of "makros", "externe-verweise",
// "eingebettetes-objekt", "feldfunktion", "formeln", "abgeschnitten", "unlesbar", "ohne-bilder".
struct Warnung {
    std::string art;
    std::uint64_t anzahl = 0;
    std::string text;

    friend bool operator==(const Warnung&, const Warnung&) = default;
    static constexpr auto json_fields() {
        using T = Warnung;
        return json::record("Warnung", json::field("art", &T::art),
                            json::field("anzahl", &T::anzahl), json::field("text", &T::text));
    }
};

// A run of text; each mark is set only when true (and then written), never to false.
struct Lauf {
    std::string text;
    std::optional<bool> fett;
    std::optional<bool> kursiv;
    std::optional<bool> unterstrichen;
    std::optional<bool> durchgestrichen;

    friend bool operator==(const Lauf&, const Lauf&) = default;
    static constexpr auto json_fields() {
        using T = Lauf;
        return json::record("Lauf", json::field("text", &T::text),
                            json::field("fett", &T::fett, json::omit_none),
                            json::field("kursiv", &T::kursiv, json::omit_none),
                            json::field("unterstrichen", &T::unterstrichen, json::omit_none),
                            json::field("durchgestrichen", &T::durchgestrichen, json::omit_none));
    }
};

// Paragraph styles, tagged by `art`.
struct StilStandard {
    friend bool operator==(const StilStandard&, const StilStandard&) = default;
    static constexpr auto json_fields() { return json::record("standard"); }
};
struct StilUeberschrift {
    std::int64_t grad = 1;
    friend bool operator==(const StilUeberschrift&, const StilUeberschrift&) = default;
    static constexpr auto json_fields() {
        return json::record("ueberschrift", json::field("grad", &StilUeberschrift::grad));
    }
};
struct StilListe {
    std::int64_t tiefe = 0;
    bool nummeriert = false;
    friend bool operator==(const StilListe&, const StilListe&) = default;
    static constexpr auto json_fields() {
        return json::record("liste", json::field("tiefe", &StilListe::tiefe),
                            json::field("nummeriert", &StilListe::nummeriert));
    }
};
struct StilZitat {
    friend bool operator==(const StilZitat&, const StilZitat&) = default;
    static constexpr auto json_fields() { return json::record("zitat"); }
};
using Absatzstil = std::variant<StilStandard, StilUeberschrift, StilListe, StilZitat>;

}  // namespace kelvo::dokument

template <>
struct kelvo::core::json::Union<kelvo::dokument::Absatzstil> {
    static constexpr std::string_view name = "Absatzstil";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 4> tags{"standard", "ueberschrift", "liste",
                                                          "zitat"};
    static constexpr std::string_view tag_key = "art";
};

namespace kelvo::dokument {

// A paragraph inside a table cell (no `art`).
struct Absatz {
    Absatzstil stil;
    std::vector<Lauf> laeufe;
    friend bool operator==(const Absatz&, const Absatz&) = default;
    static constexpr auto json_fields() {
        return json::record("Absatz", json::field("stil", &Absatz::stil),
                            json::field("laeufe", &Absatz::laeufe));
    }
};
struct Tabellenzelle {
    std::vector<Absatz> absaetze;
    friend bool operator==(const Tabellenzelle&, const Tabellenzelle&) = default;
    static constexpr auto json_fields() {
        return json::record("Tabellenzelle", json::field("absaetze", &Tabellenzelle::absaetze));
    }
};

// Blocks of a document, tagged by `art`.
struct BlockAbsatz {
    Absatzstil stil;
    std::vector<Lauf> laeufe;
    friend bool operator==(const BlockAbsatz&, const BlockAbsatz&) = default;
    static constexpr auto json_fields() {
        return json::record("absatz", json::field("stil", &BlockAbsatz::stil),
                            json::field("laeufe", &BlockAbsatz::laeufe));
    }
};
struct BlockTabelle {
    std::vector<std::vector<Tabellenzelle>> zeilen;
    friend bool operator==(const BlockTabelle&, const BlockTabelle&) = default;
    static constexpr auto json_fields() {
        return json::record("tabelle", json::field("zeilen", &BlockTabelle::zeilen));
    }
};
using Dokumentblock = std::variant<BlockAbsatz, BlockTabelle>;

}  // namespace kelvo::dokument

template <>
struct kelvo::core::json::Union<kelvo::dokument::Dokumentblock> {
    static constexpr std::string_view name = "Dokumentblock";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 2> tags{"absatz", "tabelle"};
    static constexpr std::string_view tag_key = "art";
};

namespace kelvo::dokument {

// A Word or text document as the document readers give it.
struct Dokument {
    std::vector<Dokumentblock> bloecke;
    std::vector<Warnung> warnungen;
    friend bool operator==(const Dokument&, const Dokument&) = default;
    static constexpr auto json_fields() {
        return json::record("Dokument", json::field("bloecke", &Dokument::bloecke),
                            json::field("warnungen", &Dokument::warnungen));
    }
};

// A workbook cell: the shown value; `zahl` and `formel` set only when true.
struct Mappenzelle {
    std::string text;
    std::optional<bool> zahl;
    std::optional<bool> formel;
    friend bool operator==(const Mappenzelle&, const Mappenzelle&) = default;
    static constexpr auto json_fields() {
        return json::record("Mappenzelle", json::field("text", &Mappenzelle::text),
                            json::field("zahl", &Mappenzelle::zahl, json::omit_none),
                            json::field("formel", &Mappenzelle::formel, json::omit_none));
    }
};
struct Blatt {
    std::string name;
    std::vector<std::vector<Mappenzelle>> zeilen;
    friend bool operator==(const Blatt&, const Blatt&) = default;
    static constexpr auto json_fields() {
        return json::record("Blatt", json::field("name", &Blatt::name),
                            json::field("zeilen", &Blatt::zeilen));
    }
};
struct Mappe {
    std::vector<Blatt> blaetter;
    std::vector<Warnung> warnungen;
    friend bool operator==(const Mappe&, const Mappe&) = default;
    static constexpr auto json_fields() {
        return json::record("Mappe", json::field("blaetter", &Mappe::blaetter),
                            json::field("warnungen", &Mappe::warnungen));
    }
};

// Plain text read from a file, in the character encoding named.
struct Klartext {
    std::string text;
    std::string kodierung;
    std::vector<Warnung> warnungen;

    friend bool operator==(const Klartext&, const Klartext&) = default;
    static constexpr auto json_fields() {
        using T = Klartext;
        return json::record("Klartext", json::field("text", &T::text),
                            json::field("kodierung", &T::kodierung),
                            json::field("warnungen", &T::warnungen));
    }
};

}  // namespace kelvo::dokument
