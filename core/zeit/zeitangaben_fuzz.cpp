// Dates, times and recurrence rules as servers write them (iCalendar,
// CalDAV, JMAP, ISO forms in JSON answers, HTTP dates and Retry-After).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/zeit/wiederholung.hpp"
#include "core/zeit/zeit.hpp"

using namespace kelvo::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)iso_zeit_zu_ms(text);
    (void)iso_datum_zeit_zu_ms(text);
    (void)kompaktes_datum_lesen(text);
    (void)kompakte_zeit_lesen(text);
    // A date that has already passed asks for no wait, never a wrapped one.
    const auto datum = http_datum_ms(text);
    const auto warten = retry_after_sekunden(text, 0);
    if (datum && (!warten || (*datum <= 0 && *warten != 0))) __builtin_trap();
    // What was read writes back as a rule that reads and writes the same
    // (the writer puts weekdays in order, once each).
    if (const auto regel = rrule_lesen(text)) {
        const auto geschrieben = rrule_schreiben(*regel);
        const auto wieder = rrule_lesen(geschrieben);
        if (!wieder || rrule_schreiben(*wieder) != geschrieben) __builtin_trap();
    }
    return 0;
}
