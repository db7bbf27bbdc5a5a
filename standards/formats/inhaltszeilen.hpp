// Content lines of iCalendar and vCard (RFC 5545 section 3.1, RFC 6350 section 3.3): a reader
// that unfolds lines and splits them into components and properties, and the writer that
// folds them at 75 octets. Values are kept raw; escaping is the value operations' business.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "standards/formats/eigenschaft.hpp"

namespace kelvo::formats {

// One BEGIN/END block: its name as written in BEGIN, its properties and its sub-components, in
// text order.
struct Komponente {
    std::string name;
    std::vector<Property> properties;
    std::vector<Komponente> kinder;
};

// Reads one top-level component after another. The messages are fixed texts that reach the user
// after "iCalendar: " or "vCard: ".
class InhaltszeilenLeser {
  public:
    // Which sub-components a component (by upper-case name) may hold; others are refused as an
    // invalid component.
    using Regel = std::function<bool(std::string_view eltern, std::string_view kind)>;

    // `typ_ohne_namen`: a parameter without "=" (`TEL;HOME:`, vCard 2.1's form, which many
    // address books still write) reads as a `TYPE` value, as RFC 2425 readers take it.
    InhaltszeilenLeser(std::string_view text, std::string kopf, Regel regel,
                       bool typ_ohne_namen = false);

    // None at the end of the text; else the next component or the reader's message.
    [[nodiscard]] std::optional<std::expected<Komponente, std::string>> naechste();

  private:
    struct Zeile {
        std::string text;
        std::size_t nummer = 0;
    };
    std::optional<Zeile> zeile_holen();
    std::expected<void, std::string> lesen_bis_ende(Komponente& k);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t zeilennummer_ = 0;
    std::string kopf_;
    Regel regel_;
    bool typ_ohne_namen_ = false;
};

// ASCII letters in upper case (component and parameter names).
[[nodiscard]] std::string gross_ascii(std::string_view text);

// One unfolded line split into name, parameters and value; the message on failure. With
// `typ_ohne_namen`, a parameter without "=" is a value of `TYPE`.
[[nodiscard]] std::expected<Property, std::string> inhaltszeile_lesen(std::string_view zeile,
                                                                      std::size_t nummer,
                                                                      bool typ_ohne_namen = false);

// Appends one property as a folded content line ending in CRLF.
[[nodiscard]] core::BackendResult<void> inhaltszeile_schreiben(std::string& aus, const Property& p);

// Appends "BEGIN:name", the properties, the sub-components and "END:name".
[[nodiscard]] core::BackendResult<void> komponente_schreiben(std::string& aus, const Komponente& k);

}  // namespace kelvo::formats
