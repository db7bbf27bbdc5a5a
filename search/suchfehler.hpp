#pragma once

#include <cstddef>
#include <string>

namespace kelvo::search {

// The error of every search-index operation.
struct SearchError {
    enum class Kind {
        Text,         // the full-text engine
        Vector,       // the vector library, or the key map of a save
        Dimension,    // a vector of the wrong length
        Io,           // the file system
        Dir,          // opening the index directory
        Beschaedigt,  // the full-text files are damaged or unreadable: derived data, rebuilt
        Gesperrt,     // another process has the full-text index open for writing
    };

    Kind kind = Kind::Text;
    std::string detail;
    // Dimension only.
    std::size_t erwartet = 0;
    std::size_t bekommen = 0;

    [[nodiscard]] static SearchError text_fehler(std::string detail);
    [[nodiscard]] static SearchError vektor(std::string detail);
    [[nodiscard]] static SearchError dimension(std::size_t erwartet, std::size_t bekommen);
    [[nodiscard]] static SearchError io(std::string detail);
    [[nodiscard]] static SearchError dir(std::string detail);

    // "Volltextindex: …", "Vektorindex: …", "Falsche Vektorlänge: erwartet …,
    // bekommen …", "Ein-/Ausgabe: …", "Indexverzeichnis: …".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const SearchError&, const SearchError&) = default;
};

[[nodiscard]] std::string suchfehler_text(const SearchError& fehler);

}  // namespace kelvo::search
