/*
 * Runs a table of selector lists against one small document and compares the ids of the selected
 * elements, in document order, with the expected ones. Lists that lesen must refuse go through the
 * same table, by way of a marker string.
 */
#include "core/html/html_auswahl.hpp"

#include <gtest/gtest.h>
#include <gumbo.h>

#include "core/html/html_baum.hpp"

namespace kelvo::core {
namespace {

// The `id` of every selected element, in document order.
std::string gewaehlt(std::string_view html, std::string_view liste) {
    const auto baum = HtmlBaum::dokument(html);
    const auto auswahl = HtmlAuswahl::lesen(liste);
    // Stands apart from the empty string, which means a valid list without a hit.
    if (!auswahl) return "(ungültig)";
    std::string aus;
    for (const auto* k : html_waehlen(baum.dokumentknoten(), *auswahl)) {
        const GumboAttribute* id = gumbo_get_attribute(&k->v.element.attributes, "id");
        if (!aus.empty()) aus += ' ';
        // A hit without an id, such as the html or body element gumbo adds, shows up as ? and
        // fails the comparison.
        aus += id != nullptr ? id->value : "?";
    }
    return aus;
}

// Each div has data-m=1, so div:not([data-m=1]) selects nothing; a and b lie outside both
// blockquote and data-q, which the :not() list case relies on.
constexpr std::string_view kBlocks =
    "<div id=a data-m=1><p id=b data-m=1></p></div>"
    "<blockquote id=c><div id=d data-m=1><span id=e data-m=2></span></div></blockquote>"
    "<section id=f data-q><div id=g data-m=1></div></section>";

TEST(HtmlAuswahl, SelectorsOfTheTable) {
    struct Fall {
        const char* name;
        std::string_view liste;
        std::string_view erwartet;
    };
    const Fall faelle[] = {
        {"type selector", "p", "b"},
        {"attribute", "[data-m]", "a b d e g"},
        {"attribute value", "[data-m=2]", "e"},
        {"quoted value", "[data-m=\"2\"]", "e"},
        {"list", "p, span", "b e"},
        {"compound", "div[data-m]", "a d g"},
        {"descendant", "blockquote *", "d e"},
        {"descendant of an attribute", "[data-q] div", "g"},
        {"two-step descendant", "blockquote div span", "e"},
        {"not with a list", "[data-m]:not(blockquote *, [data-q] *)", "a b"},
        {"not around a compound", "div:not([data-m=1])", ""},
        {"universal", "section *", "g"},
        {"not closed", "[data-m", "(ungültig)"},
        {"unknown pseudo class", "p:first-child", "(ungültig)"},
        {"empty part", "p,", "(ungültig)"},
    };
    for (const auto& f : faelle) EXPECT_EQ(gewaehlt(kBlocks, f.liste), f.erwartet) << f.name;
}

}  // namespace
}  // namespace kelvo::core
