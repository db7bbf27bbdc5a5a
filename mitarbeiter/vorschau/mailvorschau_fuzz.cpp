#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"

// Stored arguments, a mail view and a folder list as JSON of any shape: the
// mail preview and the folder path never fail, and a preview is only
// resolved for an account that names its mail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto wert =
        kelvo::core::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!wert) return 0;
    const nlohmann::json& w = *wert;
    const nlohmann::json leer;
    const auto& argumente = w.is_object() && w.contains("a") ? w["a"] : w;
    const auto& ordner = w.is_object() && w.contains("o") ? w["o"] : leer;
    const nlohmann::json* mail = w.is_object() && w.contains("m") ? &w["m"] : nullptr;
    for (const char* werkzeug : {"mail.verschieben", "mail.markieren"}) {
        const auto v = kelvo::mitarbeiter::mailvorschau_bauen(werkzeug, argumente, mail, ordner);
        if (v.resolved && (v.account.empty() || !mail)) __builtin_trap();
        (void)v.als_json();
    }
    if (ordner.is_array())
        for (const auto& o : ordner)
            if (const auto* id = kelvo::core::json::textfeld(o, "id"))
                (void)kelvo::mitarbeiter::ordnerpfad_text(ordner, "k", *id);
    return 0;
}
