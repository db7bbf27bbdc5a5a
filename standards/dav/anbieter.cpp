/*
 * Routes calendar and contact calls to CalDAV or CardDAV, depending on which of the two the
 * account part has. The two are independent, so contacts work without a calendar and the other way
 * round. When the needed one is absent, the calls that load the events of a range or list the
 * address books answer with an empty result, and the others return an "unsupported" error.
 */
#include "standards/dav/anbieter.hpp"

#include "standards/dav/caldav.hpp"
#include "standards/dav/carddav.hpp"

namespace kelvo::dav {

namespace {

// Returning the bare `std::unexpected` lets the same helper serve every result type here, from
// `void` to a list of events.
std::unexpected<core::BackendError> ohne_kalender() {
    return std::unexpected(core::BackendError::unsupported("CalDAV ist nicht eingerichtet."));
}

std::unexpected<core::BackendError> ohne_adressbuch() {
    return std::unexpected(core::BackendError::unsupported("CardDAV ist nicht eingerichtet."));
}

}  // namespace

core::BackendResult<core::KalenderAuszug> dav_termine_laden(const DavTeil& teil, std::int64_t start,
                                                            std::int64_t ende) {
    // No calendar means no events, so loading a range succeeds with an empty extract and the
    // caller needs no special case.
    if (!teil.caldav) return core::KalenderAuszug{};
    return caldav_termine_laden(*teil.caldav, teil.konto, start, ende);
}

core::BackendResult<std::optional<core::CalendarEvent>> dav_termin_holen(const DavTeil& teil,
                                                                         std::string_view id) {
    // An error rather than an empty optional, so that a calendar that is not set up stays distinct
    // from a lookup that yields no event.
    if (!teil.caldav) return ohne_kalender();
    return caldav_termin_holen(*teil.caldav, teil.konto, id);
}

core::BackendResult<std::string> dav_termin_speichern(const DavTeil& teil,
                                                      const core::CalendarEvent& termin) {
    if (!teil.caldav) return ohne_kalender();
    // The account is not passed on here, unlike in the loading calls; the event and the access are
    // all that saving receives.
    return caldav_termin_speichern(*teil.caldav, termin);
}

core::BackendResult<std::vector<core::CalendarEvent>> dav_ressource_termine(const DavTeil& teil,
                                                                            std::string_view id,
                                                                            std::int64_t start,
                                                                            std::int64_t ende) {
    // Also returns a list, but asks about one particular id, so a missing calendar is an error
    // here and not an empty answer.
    if (!teil.caldav) return ohne_kalender();
    return caldav_ressource_laden(*teil.caldav, teil.konto, id, start, ende);
}

core::BackendResult<void> dav_termin_loeschen(const DavTeil& teil, std::string_view id) {
    if (!teil.caldav) return ohne_kalender();
    return caldav_termin_loeschen(*teil.caldav, teil.konto, id);
}

core::BackendResult<std::vector<core::PimOrdner>> dav_adressbuecher_laden(const DavTeil& teil) {
    // An account without CardDAV simply has no address books, which matches the empty extract for
    // events.
    if (!teil.carddav) return std::vector<core::PimOrdner>{};
    return carddav_adressbuecher_laden(*teil.carddav, teil.konto);
}

core::BackendResult<std::string> dav_kontakt_speichern(const DavTeil& teil,
                                                       const core::Contact& kontakt) {
    if (!teil.carddav) return ohne_adressbuch();
    return carddav_kontakt_speichern(*teil.carddav, kontakt);
}

core::BackendResult<void> dav_kontakt_loeschen(const DavTeil& teil, std::string_view id) {
    if (!teil.carddav) return ohne_adressbuch();
    return carddav_kontakt_loeschen(*teil.carddav, id);
}

core::BackendResult<std::string> dav_kontakt_verschieben(const DavTeil& teil, std::string_view id,
                                                         std::string_view ziel) {
    // Both the id and the target are passed on unchecked; this function decides only whether
    // CardDAV is available.
    if (!teil.carddav) return ohne_adressbuch();
    return carddav_kontakt_verschieben(*teil.carddav, id, ziel);
}

}  // namespace kelvo::dav
