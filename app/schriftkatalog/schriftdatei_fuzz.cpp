// Any bytes as a font file, and any text as the package's AllFonts.js: every
// input gives faces or the one error text, and taking a script apart never
// reads outside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/schriftkatalog/katalog.hpp"
#include "app/schriftkatalog/schriftdatei.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::string_view bytes(reinterpret_cast<const char*>(daten), groesse);
    const auto schnitte = app::schriftdatei_lesen(bytes, 7);
    if (!schnitte && schnitte.error() != app::kKeineLesbareSchrift) __builtin_trap();
    if (schnitte) {
        for (const auto& s : *schnitte) {
            if (s.familie.empty() || s.andere_namen.size() > 1 || s.dateinummer != 7)
                __builtin_trap();
            const auto satz = app::auswahlsatz_schreiben(s, "p");
            if (satz.size() !=
                93 + s.familie.size() + (s.andere_namen.empty() ? 0 : 4 + s.andere_namen[0].size()))
                __builtin_trap();
        }
    }
    (void)app::allfonts_zerlegen(bytes);
    (void)app::auswahl_dekodieren(bytes);
    return 0;
}
