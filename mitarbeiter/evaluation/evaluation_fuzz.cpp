// The stored evaluation texts: the settings record and a profile's lessons.
// What is read back is written again and must read as the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mitarbeiter/anfrage/richtlinien.hpp"
#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelvo::mitarbeiter;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto e = evaluationseinstellungen_lesen(text)) {
        auto wieder = evaluationseinstellungen_lesen(evaluationseinstellungen_text(*e));
        if (!wieder || *wieder != *e) std::abort();
    }
    if (auto l = lektionen_lesen(text)) {
        auto wieder = lektionen_lesen(lektionen_text(*l));
        if (!wieder || *wieder != *l) std::abort();
        (void)evaluation_hinweise_text(*l);
    }
    return 0;
}
