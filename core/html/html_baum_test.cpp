/*
 * Checks the two ways to build a tree, that a tree survives moves, and that deep nesting is cut
 * off at kHtmlTiefe. The helpers turn a tree into something easy to compare: the names of the
 * direct children, or the number of levels. The depth test first calls html_tiefe_begrenzen on its
 * own and then measures trees built from very deep input.
 */
#include "core/html/html_baum.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::core {
namespace {

// The tag names of the direct element children, joined by blanks.
std::string kinder(const GumboNode* knoten) {
    std::string namen;
    const GumboVector& v = knoten->v.element.children;
    for (unsigned i = 0; i < v.length; ++i) {
        const auto* kind = static_cast<const GumboNode*>(v.data[i]);
        // Added before the type is known, so a child of another type after the first leaves an
        // extra blank and the comparison fails.
        if (!namen.empty()) namen += ' ';
        if (kind->type == GUMBO_NODE_ELEMENT)
            namen += gumbo_normalized_tagname(kind->v.element.tag);
        else if (kind->type == GUMBO_NODE_TEXT)
            namen += std::string("\"") + kind->v.text.text + "\"";
    }
    return namen;
}

TEST(HtmlBaum, FragmentHoldsOnlyItsOwnNodes) {
    const auto baum = HtmlBaum::fragment("<p>a</p><html><body><b>b</b></body></html>text");
    EXPECT_EQ(kinder(baum.inhalt()), "p b \"text\"");
}

TEST(HtmlBaum, DocumentAlwaysHasHeadAndBody) {
    const auto baum = HtmlBaum::dokument("<p>a</p>");
    EXPECT_EQ(kinder(baum.inhalt()), "head body");
    EXPECT_EQ(baum.dokumentknoten()->type, GUMBO_NODE_DOCUMENT);
}

// The tree points into the parsed text; a moved tree must stay readable,
// also for texts short enough to live inside a string object.
TEST(HtmlBaum, MovedTreeStaysValid) {
    auto erster = HtmlBaum::fragment("<i>x</i>");
    HtmlBaum zweiter = std::move(erster);
    // Holds a tree of its own, so the assignment below has to replace a live tree, not just fill
    // an empty object.
    auto dritter = HtmlBaum::fragment("");
    dritter = std::move(zweiter);
    const auto* i = static_cast<const GumboNode*>(dritter.inhalt()->v.element.children.data[0]);
    const auto* x = static_cast<const GumboNode*>(i->v.element.children.data[0]);
    EXPECT_STREQ(x->v.text.text, "x");
    // original_tag is a pointer and a length into the parsed source, so this reads the source
    // bytes after both moves.
    EXPECT_EQ(std::string(i->v.element.original_tag.data, i->v.element.original_tag.length), "<i>");
}

std::string mal(std::string_view stueck, std::size_t n) {
    std::string aus;
    for (std::size_t i = 0; i < n; ++i) aus += stueck;
    return aus;
}

// Element levels below `knoten`, walked without recursion.
std::size_t tiefe(const GumboNode* knoten) {
    // knoten itself is level 0, and a text node counts as a level below its element.
    std::size_t tiefste = 0;
    std::vector<std::pair<const GumboNode*, std::size_t>> offen{{knoten, 0}};
    while (!offen.empty()) {
        const auto [k, t] = offen.back();
        offen.pop_back();
        tiefste = std::max(tiefste, t);
        if (k->type != GUMBO_NODE_ELEMENT) continue;
        const GumboVector& v = k->v.element.children;
        for (unsigned i = 0; i < v.length; ++i)
            offen.emplace_back(static_cast<const GumboNode*>(v.data[i]), t + 1);
    }
    return tiefste;
}

// A million nested elements took gumbo hours (a look through every open
// element at each start tag); what any real document holds stays as it is.
TEST(HtmlBaum, TiefeVerschachtelungWirdBegrenzt) {
    // Many start tags but few open at once: the kinds that do not count, pairs closed each time,
    // tags inside a comment or a script, and 1000 div of which at most 500 are open together.
    for (const auto& gewoehnlich :
         {mal("<p>a", 3000), "<table>" + mal("<tr><td>a<td>b", 2000) + "</table>",
          "<ul>" + mal("<li>x<br><img src=a>", 3000) + "</ul>", mal("<div><b>x</b></div>", 3000),
          "<!--" + mal("<div>", 3000) + "-->", "<script>" + mal("<div>", 3000) + "</SCRIPT>",
          mal("<div>", 500) + mal("</div>", 500) + mal("<div>", 500)}) {
        EXPECT_EQ(html_tiefe_begrenzen(gewoehnlich, kHtmlTiefe), std::nullopt)
            << gewoehnlich.substr(0, 40);
    }
    // With a limit of 2, i and b stay and u is left out. The > in the quoted title does not end
    // the tag, and the end tag of u remains because only start tags are dropped.
    EXPECT_EQ(html_tiefe_begrenzen("<i><b title='>'>x<u>y</u></b></i>", 2),
              "<i><b title='>'>xy</u></b></i>");
    // The end tag of span matches nothing open and so frees no level; the third div is still one
    // too many.
    EXPECT_EQ(html_tiefe_begrenzen("<div><div></span><div>x", 2), "<div><div></span>x");

    for (const auto& tief :
         {mal("<div>", 200'000) + "x", mal("<b a=1>", 100'000) + mal("<p>t", 1000),
          mal("<div></span>", 100'000)}) {
        const auto baum = HtmlBaum::fragment(tief);
        // The b case needs the extra 2: 512 b, then a p that the limit does not count, then its
        // text.
        EXPECT_LE(tiefe(baum.inhalt()), kHtmlTiefe + 2) << tief.substr(0, 20);
        EXPECT_LE(tiefe(HtmlBaum::dokument(tief).dokumentknoten()), kHtmlTiefe + 4)
            << tief.substr(0, 20);
    }
}

}  // namespace
}  // namespace kelvo::core
