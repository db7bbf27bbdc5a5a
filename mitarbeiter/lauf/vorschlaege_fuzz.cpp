#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/lauf/schrittpruefung.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

// The model's final answer before it is stored: removing approval answers
// from its suggestion blocks never grows the text, is stable, and a step
// read as a tool call always names a known tool with an argument object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Filled once, as the start fills it.
    static const bool eingesetzt = (kelvo::mitarbeiter::kel_aufbau_einsetzen(), true);
    (void)eingesetzt;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool wartet : {false, true}) {
        const auto einmal = kelvo::mitarbeiter::freigabevorschlaege_entfernen(text, wartet);
        if (einmal.size() > text.size()) __builtin_trap();
        if (kelvo::mitarbeiter::freigabevorschlaege_entfernen(einmal, wartet) != einmal)
            __builtin_trap();
    }
    const auto& r = kelvo::mitarbeiter::werkzeugregister();
    if (auto e = kelvo::mitarbeiter::entscheidung_lesen(r, text); e && !e->werkzeug.empty()) {
        auto a = kelvo::core::json::parse(e->argumente);
        if (!a || !a->is_object()) __builtin_trap();
    }
    return 0;
}
