// The model's arguments of the four work-plan tools, stored briefings and job dialogs read back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/follow_up_conditions/bedingungen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelvo::mitarbeiter;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto wert = kelvo::core::json::parse(text);
    if (!wert) return 0;
    for (auto name : {"buero.briefing", "briefing.einstellen", "wiedervorlagen.liste",
                      "wiedervorlagen.speichern"})
        (void)arbeitsplan_argumente_pruefen(name, *wert);
    const Vollzugriff set{"a"};
    (void)briefing_nennt_fremde_postfaecher(*wert, set);
    (void)briefing_im_dialog_veraltet(*wert, set);
    (void)conditions_equal(*wert, *wert);
    return 0;
}
