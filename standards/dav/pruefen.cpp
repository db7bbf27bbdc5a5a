/*
 * Runs discovery for each configured access and turns an empty result into an error that starts
 * with the service's name. An error from discovery itself is passed on unchanged, without that
 * name.
 */
#include "standards/dav/pruefen.hpp"

namespace kelvo::dav {

core::BackendResult<void> dav_zugang_pruefen(const DavTeil& teil) {
    const std::pair<const std::optional<DavZugang>*, const char*> zugaenge[] = {
        {&teil.carddav, "CardDAV"}, {&teil.caldav, "CalDAV"}};
    for (const auto& [zugang, name] : zugaenge) {
        // An access that is not configured is skipped.
        if (!*zugang) continue;
        const auto liste = dav_erkennung(**zugang);
        if (!liste) return std::unexpected(liste.error());
        if (liste->empty())
            return std::unexpected(
                core::BackendError::other(std::string(name) +
                                          ": kein Adressbuch oder Kalender gefunden. Bitte Dienst- "
                                          "oder Sammlungsadresse prüfen."));
    }
    return {};
}

}  // namespace kelvo::dav
