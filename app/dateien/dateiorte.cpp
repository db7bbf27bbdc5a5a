/*
 * Turns failures into quiet answers: a path that is no directory adds no place, a lock that cannot
 * be had reads as false, and an unreadable log gives no text.
 */
#include "app/dateien/dateiorte.hpp"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "app/laufzeit/leistung.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::app {

void dateiort_anfuegen(std::vector<DateiortDto>& orte, std::string name,
                       std::filesystem::path pfad) {
    std::error_code fehler;
    // Through the error code, a path that cannot be examined counts as no directory instead of
    // throwing.
    if (!std::filesystem::is_directory(pfad, fehler)) return;
    orte.push_back(DateiortDto{std::move(name), core::utf8::reparieren(pfad.string()), false});
}

bool modell_verfuegbar(core::Gesperrt<bool>& flagge) {
    auto zugriff = flagge.sperren();
    // The lock stays held while the flag is read.
    return zugriff && **zugriff;
}

std::optional<std::string> protokoll_text_lesen(const std::filesystem::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    if (ein.bad() || !platform::utf8_gueltig(text)) return std::nullopt;
    return text;
}

std::optional<std::string> protokoll_text_lesen() {
    const auto pfad = perf_log_pfad();
    if (!pfad) return std::nullopt;
    return protokoll_text_lesen(*pfad);
}

}  // namespace kelvo::app
