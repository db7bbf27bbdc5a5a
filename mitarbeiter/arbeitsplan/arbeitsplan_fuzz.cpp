// The model's arguments of the four work-plan tools, stored briefings and job dialogs read back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelvo::mitarbeiter;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Vollzugriff set{"a"};
    auto wert = kelvo::core::json::parse(text);
    // Reading the stored content without building it must judge as the parsed value does.
    if (briefing_im_text_veraltet(text, set) != (wert && briefing_im_dialog_veraltet(*wert, set)))
        __builtin_trap();
    if (!wert) return 0;
    for (auto name : {"buero.briefing", "briefing.einstellen", "wiedervorlagen.liste",
                      "wiedervorlagen.speichern"})
        (void)arbeitsplan_argumente_pruefen(name, *wert);
    (void)briefing_nennt_fremde_postfaecher(*wert, set);
    (void)conditions_equal(*wert, *wert);
    return 0;
}
