// A streamed notification answer cut into envelopes, in chunks whose sizes
// the first byte chooses; the same envelopes must come out as from the
// whole text at once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ews/transport.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t schritt = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    ews::Umschlagschneider stueckweise;
    std::vector<std::string> a;
    for (std::size_t i = 0; i < text.size(); i += schritt) {
        stueckweise.anhaengen(text.substr(i, schritt));
        while (auto u = stueckweise.naechster()) a.push_back(std::move(*u));
    }
    ews::Umschlagschneider ganz;
    ganz.anhaengen(text);
    std::vector<std::string> b;
    while (auto u = ganz.naechster()) b.push_back(std::move(*u));
    if (a != b) std::abort();
    return 0;
}
