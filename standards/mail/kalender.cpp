// Events of a standard account: the account's CalDAV access, when its settings name one.

#include "standards/dav/anbieter.hpp"
#include "standards/dav/caldav.hpp"
#include "standards/mail/adapter.hpp"

namespace kelvo::mail {

using core::BackendResult;

// The calendar calls that load, change or delete hand `dav_` and their arguments straight to the
// DAV layer, and its result, error included, goes back unchanged. Checks on the window, the id or
// a missing CalDAV setup therefore do not happen here.
BackendResult<core::KalenderAuszug> ImapAdapter::list_events(std::int64_t start_ms,
                                                             std::int64_t end_ms) {
    return dav::dav_termine_laden(dav_, start_ms, end_ms);
}

BackendResult<std::optional<core::CalendarEvent>> ImapAdapter::get_event(
    std::string_view event_id) {
    return dav::dav_termin_holen(dav_, event_id);
}

BackendResult<std::string> ImapAdapter::save_event(const core::CalendarEvent& event) {
    return dav::dav_termin_speichern(dav_, event);
}

BackendResult<void> ImapAdapter::delete_event(std::string_view event_id) {
    return dav::dav_termin_loeschen(dav_, event_id);
}

// Derived from the id alone: neither `dav_` nor a window goes in, and the plain string leaves no
// way to report an error.
std::string ImapAdapter::event_resource(std::string_view event_id) const {
    return dav::caldav_ressource(event_id);
}

BackendResult<std::vector<core::CalendarEvent>> ImapAdapter::list_events_of(
    std::string_view event_id, std::int64_t start_ms, std::int64_t end_ms) {
    return dav::dav_ressource_termine(dav_, event_id, start_ms, end_ms);
}

}  // namespace kelvo::mail
