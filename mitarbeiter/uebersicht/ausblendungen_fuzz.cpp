#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/folgefragen/folgefragen.hpp"
#include "mitarbeiter/uebersicht/ausblendungen.hpp"
#include "mitarbeiter/uebersicht/uebersicht.hpp"

// What the page and the model hand in: the dismissal entries of the page, read into records
// without throwing; a follow-up's summary, question and suggestions built into a topic
// question whose suggestion block, when there is one, is valid JSON of at most four texts; and
// a failure text shortened to at most 241 characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto wert = kelvo::core::json::parse(text);
    if (wert) {
        const nlohmann::json j(*wert);
        if (auto e = kelvo::mitarbeiter::ausblendungen_lesen(j); e && e->size() != j.size())
            __builtin_trap();
        if (j.is_object()) {
            const auto feld = [&](const char* k) {
                const auto it = j.find(k);
                return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
            };
            const auto fragetext = kelvo::mitarbeiter::thema_fragetext_bauen(
                feld("summary"), feld("question"), j.value("suggestions", nlohmann::json()));
            const auto block = fragetext.rfind("```vorschlaege\n");
            if (block != std::string::npos) {
                const auto zeile = fragetext.substr(block + 15, fragetext.size() - block - 15 - 4);
                auto liste = kelvo::core::json::parse(zeile);
                if (!liste || !liste->is_array() || liste->size() > 4) __builtin_trap();
            }
        }
    }
    if (kelvo::core::utf8::zeichen_zahl(kelvo::mitarbeiter::meldung_kuerzen(text, 240)) > 241)
        __builtin_trap();
    return 0;
}
