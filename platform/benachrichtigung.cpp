/*
 * Passes a notification on to the display module, or returns the reason why that could not be
 * opened as the detail of the error.
 */
#include "platform/benachrichtigung.hpp"

#include "platform/anzeige_modul.hpp"

namespace kelvo::platform {

std::expected<void, BenachrichtigungFehler> benachrichtigung_zeigen(std::string_view titel,
                                                                    std::string_view text) {
    auto modul = anzeige_modul();
    if (!modul) return std::unexpected(BenachrichtigungFehler{modul.error()});
    return (*modul)->benachrichtigung_zeigen(titel, text);
}

}  // namespace kelvo::platform
