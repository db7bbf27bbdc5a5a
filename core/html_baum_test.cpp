#include "core/html_baum.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>
#include <utility>

namespace kelvo::core {
namespace {

// The tag names of the direct element children, joined by blanks.
std::string kinder(const GumboNode* knoten) {
    std::string namen;
    const GumboVector& v = knoten->v.element.children;
    for (unsigned i = 0; i < v.length; ++i) {
        const auto* kind = static_cast<const GumboNode*>(v.data[i]);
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
    auto dritter = HtmlBaum::fragment("");
    dritter = std::move(zweiter);
    const auto* i = static_cast<const GumboNode*>(dritter.inhalt()->v.element.children.data[0]);
    const auto* x = static_cast<const GumboNode*>(i->v.element.children.data[0]);
    EXPECT_STREQ(x->v.text.text, "x");
    EXPECT_EQ(std::string(i->v.element.original_tag.data, i->v.element.original_tag.length),
              "<i>");
}

}  // namespace
}  // namespace kelvo::core
