#pragma once

// A pull reader over one part's XML: start, end and text events, nothing
// else. Our own small tokenizer rather than pugixml: pugixml has no pull
// reader and would build a tree (about a gigabyte of nodes for a 64 MiB part
// of empty elements). A document type declaration is refused when met, no
// entity is ever expanded, and the nesting is counted without recursion.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "dokument/paket.hpp"

namespace kelvo::dokument {

struct XmlEreignis {
    enum class Art : std::uint8_t { Anfang, Ende, Text, Dateiende };
    Art art = Art::Dateiende;
    std::string name;                                            // local name (Anfang, Ende)
    std::vector<std::pair<std::string, std::string>> attribute;  // key as written, value
    std::string text;                                            // Text, never empty
};

// The event of the last call stays valid until the next one; its buffers are
// reused, so a reader of a large part allocates only while names grow.
class XmlLeser {
  public:
    XmlLeser(std::string_view bytes, std::uint64_t max_tiefe);

    [[nodiscard]] Officeergebnis<const XmlEreignis*> naechstes();

  private:
    Officeergebnis<const XmlEreignis*> tag_lesen();
    Officeergebnis<const XmlEreignis*> verweis_lesen();
    bool name_lesen(std::string& name);
    bool wert_lesen(char quote, std::string& wert);
    void leerraum_ueberspringen();
    const XmlEreignis* melden(XmlEreignis::Art art);
    Officefehler syntaxfehler(std::string_view was) const;

    std::string_view daten_;
    std::size_t pos_ = 0;
    std::uint64_t max_tiefe_;
    std::vector<std::string> offen_;  // qualified names of the open elements
    bool ende_ausstehend_ = false;
    XmlEreignis ereignis_;
};

[[nodiscard]] inline XmlLeser xml_leser(std::string_view bytes, std::uint64_t max_tiefe) {
    return XmlLeser(bytes, max_tiefe);
}
[[nodiscard]] inline Officeergebnis<const XmlEreignis*> xml_naechstes(XmlLeser& leser) {
    return leser.naechstes();
}

// Pulls every event of a part through `f` up to Dateiende. `f` answers
// false to end the walk early (a reader's own limit), or an Officefehler,
// which is returned; an XML fault is returned the same way.
template <typename F>
[[nodiscard]] Officeergebnis<void> xml_durchlaufen(std::string_view teil, std::uint64_t max_tiefe,
                                                   F&& f) {
    auto leser = xml_leser(teil, max_tiefe);
    while (true) {
        auto e = leser.naechstes();
        if (!e) return std::unexpected(std::move(e.error()));
        if ((*e)->art == XmlEreignis::Art::Dateiende) return {};
        if constexpr (std::is_same_v<decltype(f(**e)), bool>) {
            if (!f(**e)) return {};
        } else {
            auto r = f(**e);
            if (!r) return r;
        }
    }
}

// The value of the first attribute whose key has this local name.
[[nodiscard]] std::optional<std::string_view> xml_attribut(const XmlEreignis& anfang,
                                                           std::string_view name);

// What follows the first ':' of a qualified name, or the whole name.
[[nodiscard]] std::string_view lokaler_name(std::string_view name);

}  // namespace kelvo::dokument
