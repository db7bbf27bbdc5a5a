// A calendar resource as a server sends it, its series expanded over two months: bounded by the
// caps whatever the rules say.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/serie.hpp"

using namespace kelvo::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto baum = ical_kalender_lesen(text);
    if (!baum) return 0;
    constexpr std::int64_t von = 1'798'761'600'000;  // 2027-01-01T00:00:00Z
    auto vorkommen = vorkommen_aufloesen(*baum, von, von + 61LL * 86'400'000);
    if (!vorkommen) return 0;
    if (vorkommen->size() > kVorkommenJeRessource) std::abort();
    std::map<std::size_t, std::size_t> je_komponente;
    for (const auto& v : *vorkommen) {
        if (v.komponente >= baum->events.size()) std::abort();
        if (++je_komponente[v.komponente] > kVorkommenJeSerie) std::abort();
    }
    return 0;
}
