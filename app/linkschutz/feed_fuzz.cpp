// A downloaded feed file (taken as gzip as it came, and as the CSV text inside a gzip), a link
// clicked in a mail, and a domain exception typed in the settings.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/linkschutz/ausnahmen.hpp"
#include "app/linkschutz/feed.hpp"
#include "app/linkschutz/normalform.hpp"
#include "app/linkschutz/test_feed.hpp"

using namespace kelvo::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)phishtank_liste_lesen(text);
    (void)phishtank_liste_lesen(test::gzip(text));
    if (const auto form = link_normalform(text)) (void)link_hash(*form);
    (void)domain_normalisieren(text);
    return 0;
}
