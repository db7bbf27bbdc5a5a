/*
 * Builds search errors by kind and turns them into the German text shown for them. The factories
 * fill the struct by position, so their values must keep the order of its fields.
 */
#include "search/suchfehler.hpp"

#include <fmt/format.h>

namespace kelvo::search {

SearchError SearchError::text_fehler(std::string detail) {
    return {Kind::Text, std::move(detail), 0, 0};
}
SearchError SearchError::vektor(std::string detail) {
    return {Kind::Vector, std::move(detail), 0, 0};
}
// Leaves detail empty; text() builds the message from the two lengths alone.
SearchError SearchError::dimension(std::size_t erwartet, std::size_t bekommen) {
    return {Kind::Dimension, {}, erwartet, bekommen};
}
SearchError SearchError::io(std::string detail) { return {Kind::Io, std::move(detail), 0, 0}; }
SearchError SearchError::dir(std::string detail) { return {Kind::Dir, std::move(detail), 0, 0}; }

std::string SearchError::text() const {
    switch (kind) {
        case Kind::Text:
        case Kind::Beschaedigt:
        case Kind::Gesperrt:
            // Three kinds share this prefix, so only kind tells a damaged or locked index from
            // another full-text error.
            return fmt::format("Volltextindex: {}", detail);
        case Kind::Vector:
            return fmt::format("Vektorindex: {}", detail);
        case Kind::Dimension:
            return fmt::format("Falsche Vektorlänge: erwartet {}, bekommen {}", erwartet, bekommen);
        case Kind::Io:
            return fmt::format("Ein-/Ausgabe: {}", detail);
        case Kind::Dir:
            break;
    }
    // Reached by Dir through its break, so every path returns a text.
    return fmt::format("Indexverzeichnis: {}", detail);
}

std::string suchfehler_text(const SearchError& fehler) { return fehler.text(); }

}  // namespace kelvo::search
