// Calendars and contacts of a JMAP account live on the CalDAV and CardDAV servers of its
// settings; the provider's part is only to hand them its DAV accesses.

#include "standards/dav/anbieter.hpp"
#include "standards/dav/caldav.hpp"
#include "standards/dav/carddav.hpp"
#include "standards/jmap/adapter.hpp"

namespace kelvo::jmap {

using core::BackendResult;

// Shares its loader with list_contacts_in; only the address book argument differs, so a change to
// the loader reaches both.
BackendResult<std::vector<core::Contact>> JmapAdapter::list_contacts() {
    return dav::carddav_kontakte_laden(dav_, "");
}

BackendResult<std::vector<core::Contact>> JmapAdapter::list_contacts_in(
    std::string_view address_book_id) {
    return dav::carddav_kontakte_laden(dav_, address_book_id);
}

// The window goes on unchanged, start before end. Like its neighbours this method uses dav_ alone
// and never asks for the JMAP session, so a session that cannot be fetched does not stop calendars
// or contacts.
BackendResult<core::KalenderAuszug> JmapAdapter::list_events(std::int64_t start_ms,
                                                             std::int64_t end_ms) {
    return dav::dav_termine_laden(dav_, start_ms, end_ms);
}

BackendResult<std::string> JmapAdapter::save_event(const core::CalendarEvent& event) {
    return dav::dav_termin_speichern(dav_, event);
}

BackendResult<std::optional<core::CalendarEvent>> JmapAdapter::get_event(
    std::string_view event_id) {
    return dav::dav_termin_holen(dav_, event_id);
}

BackendResult<void> JmapAdapter::delete_event(std::string_view event_id) {
    return dav::dav_termin_loeschen(dav_, event_id);
}

// Works from the id alone, without dav_, and returns a plain string: unlike the other methods here
// it has no way to report an error.
std::string JmapAdapter::event_resource(std::string_view event_id) const {
    return dav::caldav_ressource(event_id);
}

// Takes the same window as list_events, but event_id goes along to pick the resource.
BackendResult<std::vector<core::CalendarEvent>> JmapAdapter::list_events_of(
    std::string_view event_id, std::int64_t start_ms, std::int64_t end_ms) {
    return dav::dav_ressource_termine(dav_, event_id, start_ms, end_ms);
}

BackendResult<std::vector<core::PimOrdner>> JmapAdapter::list_contact_folders() {
    return dav::dav_adressbuecher_laden(dav_);
}

BackendResult<std::string> JmapAdapter::save_contact(const core::Contact& contact) {
    return dav::dav_kontakt_speichern(dav_, contact);
}

// The contact's id alone names its resource.
BackendResult<void> JmapAdapter::delete_contact(std::string_view contact_id, std::string_view) {
    return dav::dav_kontakt_loeschen(dav_, contact_id);
}

// The unnamed middle argument is dropped here, as in delete_contact; only the contact's id and the
// target address book are handed on.
BackendResult<std::string> JmapAdapter::move_contact(std::string_view contact_id, std::string_view,
                                                     std::string_view target_address_book_id) {
    return dav::dav_kontakt_verschieben(dav_, contact_id, target_address_book_id);
}

}  // namespace kelvo::jmap
