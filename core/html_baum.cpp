#include "core/html_baum.hpp"

#include <gumbo.h>

#include <string>

namespace kelvo::core {

namespace {

GumboOptions optionen(bool fragment) {
    GumboOptions o = kGumboDefaultOptions;
    // Parse errors are of no use here; not recording them saves time and memory.
    o.max_errors = 0;
    if (fragment) {
        o.fragment_context = GUMBO_TAG_BODY;
        o.fragment_namespace = GUMBO_NAMESPACE_HTML;
    }
    return o;
}

}  // namespace

// Held on the heap so that the source, into which the tree points, never moves.
struct HtmlBaum::Geparst {
    std::string quelle;
    GumboOptions optionen;
    GumboOutput* ausgabe = nullptr;

    Geparst(std::string_view html, bool fragment)
        : quelle(html), optionen(kelvo::core::optionen(fragment)) {
        ausgabe = gumbo_parse_with_options(&optionen, quelle.data(), quelle.size());
    }
    Geparst(const Geparst&) = delete;
    Geparst& operator=(const Geparst&) = delete;
    ~Geparst() {
        if (ausgabe) gumbo_destroy_output(&optionen, ausgabe);
    }
};

HtmlBaum::HtmlBaum(std::unique_ptr<Geparst> geparst) : geparst_(std::move(geparst)) {}
HtmlBaum::HtmlBaum(HtmlBaum&&) noexcept = default;
HtmlBaum& HtmlBaum::operator=(HtmlBaum&&) noexcept = default;
HtmlBaum::~HtmlBaum() = default;

HtmlBaum HtmlBaum::dokument(std::string_view html) {
    return HtmlBaum(std::make_unique<Geparst>(html, false));
}

HtmlBaum HtmlBaum::fragment(std::string_view html) {
    return HtmlBaum(std::make_unique<Geparst>(html, true));
}

const GumboNode* HtmlBaum::dokumentknoten() const { return geparst_->ausgabe->document; }

const GumboNode* HtmlBaum::inhalt() const { return geparst_->ausgabe->root; }

}  // namespace kelvo::core
