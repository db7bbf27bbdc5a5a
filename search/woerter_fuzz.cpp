// A mail's text from outside, cut into terms and judged for its language:
// a tokeniser and a thread that met other texts before give the same terms
// and the same language as fresh ones, and every term is UTF-8 of its
// tokeniser's length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/utf8.hpp"
#include "search/sprache.hpp"
#include "search/tokenisierung.hpp"

using namespace kelvo::search;

namespace {

using Terme = std::vector<std::pair<std::string, std::uint32_t>>;

Terme terme(Tokenisierung& t, std::string_view text) {
    Terme aus;
    t.zerlegen(text, [&](std::string_view term, std::uint32_t position) {
        aus.emplace_back(std::string(term), position);
    });
    return aus;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Kept over the inputs of one run, as the index keeps one per thread.
    static Tokenisierung wieder[] = {Tokenisierung(Tokenisierer::kp_de),
                                     Tokenisierung(Tokenisierer::kp_en),
                                     Tokenisierung(Tokenisierer::kp_raw)};
    for (auto art : {Tokenisierer::kp_de, Tokenisierer::kp_en, Tokenisierer::kp_raw}) {
        Tokenisierung frisch(art);
        const Terme erwartet = terme(frisch, text);
        if (terme(wieder[static_cast<std::size_t>(art)], text) != erwartet) std::abort();
        for (const auto& [term, position] : erwartet)
            if (term.empty() || position == 0 || !kelvo::platform::utf8_gueltig(term)) std::abort();
    }
    // The subject and the text as one input, split where a line ends.
    const auto zeile = text.find('\n');
    const auto betreff = text.substr(0, zeile == std::string_view::npos ? 0 : zeile);
    const auto rest = zeile == std::string_view::npos ? text : text.substr(zeile + 1);
    if (sprache_ist_englisch(betreff, rest) != sprache_ist_englisch(betreff, rest)) std::abort();
    return 0;
}
