// A work paper or presentation outline as the model writes it: reading may refuse it, but every
// accepted record is written in each format without a crash, and a read record writes back
// to the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/arbeitsunterlagen/heatmap.hpp"
#include "app/arbeitsunterlagen/praesentation.hpp"
#include "app/arbeitsunterlagen/unterlage.hpp"
#include "core/json.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto wert = core::json::parse_ohne_doppelte(text);
    if (!wert) return 0;
    if (auto u = app::unterlage_lesen(*wert)) {
        auto wieder = app::unterlage_lesen(core::json::to_value(*u));
        if (!wieder || *wieder != *u) std::abort();
        for (std::string_view format : {"docx", "xlsx", "md"})
            (void)app::arbeitsunterlage_erstellen(*u, format);
        if (app::unterlage_pruefen(*u)) (void)app::heatmap_svg(*u);
        for (const auto& t : u->tabellen)
            for (const auto& z : t.zeilen)
                for (const auto& zelle : z) (void)app::heatmap_zelle_lesen(zelle);
    }
    if (auto p = app::praesentation_lesen(*wert)) {
        auto wieder = app::praesentation_lesen(core::json::to_value(*p));
        if (!wieder || *wieder != *p) std::abort();
        (void)app::pptx_writer(*p);
    }
    return 0;
}
