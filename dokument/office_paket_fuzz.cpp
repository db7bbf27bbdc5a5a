// An office file from outside, read by every reader that opens packages, the template reader
// too: none may crash, read past its limits or hand out ill-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "dokument/docx.hpp"
#include "dokument/inspektion.hpp"
#include "dokument/vorlage.hpp"
#include "dokument/xlsx/xlsx.hpp"

using namespace kelvo::dokument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto g = paketgrenzen_standard();
    // Small limits so that the limits themselves are reached.
    g.max_entpackt_bytes = 1 << 20;
    g.max_teil_bytes = 1 << 19;
    g.max_tiefe = 20;
    g.max_zellen = 200;
    g.max_bloecke = 50;
    g.max_text_bytes = 4096;
    if (auto d = docx_to_text(bytes, g)) {
        (void)kelvo::core::json::to_json(*d);
    } else {
        (void)officefehler_text(d.error());
    }
    if (auto m = xlsx_to_text(bytes, g)) (void)kelvo::core::json::to_json(*m);
    if (auto o = office_dokument_lesen(bytes, g)) {
        (void)kelvo::core::json::to_json(*o);
        (void)praesentation_vorschau_text(*o);
    }
    if (auto v = docx_template_import(bytes, g)) {
        for (const auto& f : v->styles) (void)formatvorlage_json(f);
        if (v->page) (void)seitenmass_json(*v->page);
        if (v->styles.size() > 500) std::abort();
    }
    if (auto p = office_paket_oeffnen(bytes, g)) {
        for (const auto& n : p->teilnamen()) {
            (void)office_teil_lesen(*p, n);
            (void)beziehungen_lesen(*p, n, g.max_tiefe);
            if (p->gelesen() > g.max_entpackt_bytes) std::abort();
        }
    }
    return 0;
}
