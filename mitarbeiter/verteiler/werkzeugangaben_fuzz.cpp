#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/anhaenge/geschuetzte_ordner.hpp"
#include "mitarbeiter/verteiler/tokenbericht.hpp"

// What the model writes into the token report's boundaries and the target folder of a saved
// attachment: a boundary is refused or names one instant that reads back as the same local
// time; a path's components never hold "", "." or "..", and only the first may be "/".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const auto zone = kelvo::core::Zeitzone::nach_name("Europe/Berlin");
    if (zone) {
        if (auto ms = kelvo::mitarbeiter::ortsgrenze_lesen(*zone, text)) {
            const auto lokal = zone->lokal_aus_utc(*ms);
            if (zone->aufloesen(lokal).erster_ms != *ms) __builtin_trap();
        }
    }
    const auto teile = kelvo::mitarbeiter::pfad_komponenten(text);
    for (std::size_t i = 0; i < teile.size(); ++i) {
        const auto& t = teile[i];
        if (t.empty() || t == "." || t == "..") __builtin_trap();
        if (t == "/" && i != 0) __builtin_trap();
        if (t != "/" && t.find('/') != std::string::npos) __builtin_trap();
    }
    if (!text.starts_with('/') && !teile.empty() && teile[0] == "/") __builtin_trap();
    return 0;
}
