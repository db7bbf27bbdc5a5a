#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"

// The model's answer text against calendar facts, its bounds of a calendar
// read, and a calendar tool's result: none of them may fail other than with a
// text, and the check of an answer is the same on the second run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using nlohmann::json;
    const std::string text(reinterpret_cast<const char*>(data), size);
    json dialog = json::array({{{"werkzeug", "kalender.termine"}, {"argumente", {{"konto", "k"}}}},
                               {{"ergebnis", json::array({{{"titel", "Teammeeting"},
                                                           {"beginnMs", 1'792'569'600'000},
                                                           {"endeMs", 1'792'573'200'000}},
                                                          {{"titel", "Urlaub"},
                                                           {"beginnMs", 1'792'533'600'000},
                                                           {"endeMs", 1'792'706'400'000},
                                                           {"ganztaegig", true}}})}},
                               {{"werkzeug", "kalender.termine"}},
                               {{"ergebnis", text}}});
    auto fakten = kelvo::mitarbeiter::kalenderergebnisse_anreichern(dialog, "Europe/Berlin");
    if (!fakten) __builtin_trap();
    const auto einmal = kelvo::mitarbeiter::kalenderantwort_pruefen(text, *fakten);
    if (einmal != kelvo::mitarbeiter::kalenderantwort_pruefen(text, *fakten)) __builtin_trap();
    (void)kelvo::mitarbeiter::kalenderbelege_text(*fakten);
    json argumente = {{"fromLocal", text}, {"toLocal", text.substr(0, size / 2)}};
    (void)kelvo::mitarbeiter::kalenderabfrage_zeitraum("kalender.termine", argumente,
                                                       "Europe/Berlin");
    return 0;
}
