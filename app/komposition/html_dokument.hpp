#pragma once

// A whole HTML document that can be changed and written back: parsed once by
// gumbo (`core::HtmlBaum`), held as nodes of our own. Elements are chosen with
// core's one selector matcher against the parse they came from, so a
// selector sees the document as it was read (nodes put in later are never
// chosen). Writing follows the HTML serialisation of browsers.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/html/html_auswahl.hpp"
#include "core/html/html_baum.hpp"

namespace kelvo::app {

class HtmlDokument {
  public:
    [[nodiscard]] static HtmlDokument lesen(std::string_view html);

    HtmlDokument(HtmlDokument&&) noexcept;
    HtmlDokument& operator=(HtmlDokument&&) noexcept;
    ~HtmlDokument();

    // Removes every matching element with its content; the number removed
    // (a match inside a removed one is not counted).
    std::size_t entfernen(const core::HtmlAuswahl& auswahl);
    // Parses `fragment` and puts its nodes immediately before the first
    // matching element in document order; false when nothing matches.
    bool vor_erstem_einfuegen(const core::HtmlAuswahl& auswahl, std::string_view fragment);
    // Parses `fragment` and appends its nodes as last children of every
    // matching element.
    void anhaengen(const core::HtmlAuswahl& auswahl, std::string_view fragment);

    [[nodiscard]] std::string schreiben() const;

    struct Knoten;

  private:
    HtmlDokument(core::HtmlBaum baum, std::unique_ptr<Knoten> wurzel);

    core::HtmlBaum baum_;
    std::unique_ptr<Knoten> wurzel_;
};

}  // namespace kelvo::app
