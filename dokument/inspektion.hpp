/*
 * Declares the result tree of an inspection and the functions that fill and print it.
 * office_dokument_lesen builds one Officeinhalt, in which either slides or sheets is filled,
 * depending on kind. From there it can be serialised through the json_fields of each type or, for
 * presentations, passed to praesentation_vorschau_text. The types own all their strings, so a
 * result stays valid after the package is gone.
 */
#pragma once

// What a saved workbook or presentation holds, as stored: every cell with
// its address, saved value, type and formula; every slide with its
// paragraphs and speaker notes. Nothing is recalculated or run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "dokument/paket.hpp"

namespace kelvo::dokument {

struct Folie {
    // Starts at 1 and follows the presentation's slide order.
    std::uint64_t number = 0;
    // Name of the slide's part in the package, such as "ppt/slides/slide1.xml".
    std::string part;
    std::vector<std::string> paragraphs;
    // Empty when the slide has no notes part.
    std::vector<std::string> notes;
    friend bool operator==(const Folie&, const Folie&) = default;
    // The strings are the JSON keys. They are written in this order, and consumers that compare
    // the text depend on it.
    static constexpr auto json_fields() {
        using T = Folie;
        return json::record(
            "Folie", json::field("number", &T::number), json::field("part", &T::part),
            json::field("paragraphs", &T::paragraphs), json::field("notes", &T::notes));
    }
};

// The three optional members are written as null in JSON when absent.
struct Inhaltszelle {
    // Taken from the cell's r attribute; empty if the file leaves it out.
    std::string address;
    // For type "s" this is already the looked-up shared string, not its index.
    std::string value;
    // The t attribute as stored, for example "s" or "inlineStr", and "n" when there is none.
    std::string valueType;
    // Empty but present for a cell that takes part in a shared formula without repeating its text.
    std::optional<std::string> formula;
    // Cells with the same index within a sheet belong to the same shared formula.
    std::optional<std::string> sharedFormulaIndex;
    // The formula's ref attribute, such as "B1:B3"; a following cell of a shared formula usually
    // has none.
    std::optional<std::string> formulaRange;
    friend bool operator==(const Inhaltszelle&, const Inhaltszelle&) = default;
    static constexpr auto json_fields() {
        using T = Inhaltszelle;
        // The record is called "Tabellenzelle" here, unlike the C++ type.
        return json::record(
            "Tabellenzelle", json::field("address", &T::address), json::field("value", &T::value),
            json::field("valueType", &T::valueType), json::field("formula", &T::formula),
            json::field("sharedFormulaIndex", &T::sharedFormulaIndex),
            json::field("formulaRange", &T::formulaRange));
    }
};

struct Tabellenblatt {
    std::string name;
    std::string part;
    std::vector<Inhaltszelle> cells;
    friend bool operator==(const Tabellenblatt&, const Tabellenblatt&) = default;
    static constexpr auto json_fields() {
        using T = Tabellenblatt;
        return json::record("Tabellenblatt", json::field("name", &T::name),
                            json::field("part", &T::part), json::field("cells", &T::cells));
    }
};

struct Officeinhalt {
    // "presentation" or "spreadsheet", set by the reader that ran.
    std::string kind;
    std::vector<Folie> slides;
    std::vector<Tabellenblatt> sheets;
    std::vector<std::string> macroParts;
    // Notices for the user on what the result leaves out, in display order.
    std::vector<std::string> limitations;
    friend bool operator==(const Officeinhalt&, const Officeinhalt&) = default;
    static constexpr auto json_fields() {
        using T = Officeinhalt;
        return json::record("Officeinhalt", json::field("kind", &T::kind),
                            json::field("slides", &T::slides), json::field("sheets", &T::sheets),
                            json::field("macroParts", &T::macroParts),
                            json::field("limitations", &T::limitations));
    }
};

// Fails for packages with neither a presentation nor a workbook part, Word documents included, and
// when a limit is exceeded.
[[nodiscard]] Officeergebnis<Officeinhalt> office_dokument_lesen(std::vector<std::uint8_t> bytes,
                                                                 const Paketgrenzen& grenzen);

// The paragraphs of a DrawingML part, empty ones included.
[[nodiscard]] Officeergebnis<std::vector<std::string>> absaetze_lesen(std::string_view bytes,
                                                                      std::uint64_t max_tiefe);

// The header, slides, notes and limitations as the viewer's text preview.
[[nodiscard]] std::string praesentation_vorschau_text(const Officeinhalt& inhalt);

}  // namespace kelvo::dokument
