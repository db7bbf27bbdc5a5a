#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/anbindungen/katalog.hpp"
#include "core/json.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/kontext/pflege.hpp"

// The memory's readers of outside input: the model's analysis and compaction,
// the page's care setting and maintenance command, and a stored reference.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace k = kelvo::kontext;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)kelvo::core::json::from_json<k::ThemenAnalyse>(text);
    (void)kelvo::core::json::from_json<k::Verdichtung>(text);
    if (auto e = kelvo::core::json::from_json<k::PflegeEinstellung>(text); e && e->referenz)
        (void)k::fachreferenz_pruefen(*e->referenz);
    if (auto wert = kelvo::core::json::parse(text)) (void)k::befehl_lesen(*wert);
    if (auto r = kelvo::app::fachreferenz_aus_text(text))
        (void)kelvo::app::fachreferenz_als_json(*r).dump();
    return 0;
}
