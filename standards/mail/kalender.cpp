// Events of a standard account: the account's CalDAV access, when its settings name one.

#include "standards/dav/caldav.hpp"
#include "standards/mail/adapter.hpp"

namespace kelvo::mail {

using core::BackendError;
using core::BackendResult;

namespace {

BackendError nicht_eingerichtet() {
    return BackendError::unsupported("CalDAV ist nicht eingerichtet.");
}

}  // namespace

BackendResult<core::KalenderAuszug> ImapAdapter::list_events(std::int64_t start_ms,
                                                             std::int64_t end_ms) {
    if (!dav_.caldav) return core::KalenderAuszug{};
    return dav::caldav_termine_laden(*dav_.caldav, dav_.konto, start_ms, end_ms);
}

BackendResult<std::optional<core::CalendarEvent>> ImapAdapter::get_event(
    std::string_view event_id) {
    if (!dav_.caldav) return std::unexpected(nicht_eingerichtet());
    return dav::caldav_termin_holen(*dav_.caldav, dav_.konto, event_id);
}

BackendResult<std::string> ImapAdapter::save_event(const core::CalendarEvent& event) {
    if (!dav_.caldav) return std::unexpected(nicht_eingerichtet());
    return dav::caldav_termin_speichern(*dav_.caldav, event);
}

BackendResult<void> ImapAdapter::delete_event(std::string_view event_id) {
    if (!dav_.caldav) return std::unexpected(nicht_eingerichtet());
    return dav::caldav_termin_loeschen(*dav_.caldav, dav_.konto, event_id);
}

}  // namespace kelvo::mail
