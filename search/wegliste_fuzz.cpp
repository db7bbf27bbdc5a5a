// A piece's removal list from disk, perhaps torn or damaged: the reader
// accepts only strictly ascending ids whose count and sum match, and what it
// accepts writes back as the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "search/stuecke.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::span<const std::uint8_t> bytes(daten, groesse);
    auto ids = kelvo::search::wegliste_lesen(bytes);
    if (!ids) return 0;
    for (std::size_t i = 1; i < ids->size(); ++i)
        if ((*ids)[i] <= (*ids)[i - 1]) std::abort();
    const auto wieder = kelvo::search::wegliste_schreiben(*ids);
    if (wieder.size() != groesse || std::memcmp(wieder.data(), daten, groesse) != 0) std::abort();
    return 0;
}
