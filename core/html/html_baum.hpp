#pragma once

// One parsed HTML tree (gumbo), owned by its holder and freed with it. The
// tree's text pieces point into the parsed source, so the source is kept
// with the tree. Walking the nodes is gumbo's own API (`#include <gumbo.h>`
// in the .cpp that walks); gumbo's types stay out of every header.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct GumboInternalNode;

namespace kelvo::core {

// gumbo looks through the open elements at every start tag, so a text
// nested a million deep would take hours; browsers stop nesting at a few
// hundred levels too. Both constructors below leave out start tags that
// would open more than this many elements at once (counted as
// `html_tiefe_begrenzen` counts them); their content stays.
inline constexpr std::size_t kHtmlTiefe = 512;

// The text without the start tags beyond `grenze` open elements; none when
// nothing is left out. Void elements and those that close their own kind
// (p, li, td, ...) do not count; an end tag closes an open element of its
// name; comments and the text of script, style, textarea and the like are
// passed over.
[[nodiscard]] std::optional<std::string> html_tiefe_begrenzen(std::string_view html,
                                                              std::size_t grenze);

class HtmlBaum {
  public:
    // A whole document: html, head and body are always there.
    [[nodiscard]] static HtmlBaum dokument(std::string_view html);
    // A fragment as the content of a `body` element: no html/head/body
    // elements are added for it, and those in the text are dropped.
    [[nodiscard]] static HtmlBaum fragment(std::string_view html);

    HtmlBaum(HtmlBaum&&) noexcept;
    HtmlBaum& operator=(HtmlBaum&&) noexcept;
    ~HtmlBaum();

    // The document node (type GUMBO_NODE_DOCUMENT).
    [[nodiscard]] const GumboInternalNode* dokumentknoten() const;
    // The node whose children are the content: for a fragment its context
    // element, for a document the `html` element.
    [[nodiscard]] const GumboInternalNode* inhalt() const;

  private:
    struct Geparst;
    explicit HtmlBaum(std::unique_ptr<Geparst> geparst);

    std::unique_ptr<Geparst> geparst_;
};

}  // namespace kelvo::core
