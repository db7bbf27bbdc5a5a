// Events over CalDAV on one access: one REPORT per calendar for a window, a GET for one event,
// and every write conditional on the id's ETag or on the resource not existing yet. The server
// expands series; a resource that fails to turn into events becomes a warning of its calendar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "standards/dav/zugang.hpp"

namespace kelvo::dav {

// The UTC time text of CalDAV time ranges; Other "Ungültiges Kalenderdatum." outside its years.
[[nodiscard]] core::BackendResult<std::string> caldav_zeittext(std::int64_t ms);

// The REPORT body that asks for the stored resources with an event in the window; their series
// are expanded here, not by the server.
[[nodiscard]] std::string caldav_abfrage(std::string_view start, std::string_view ende);

// The REPORT body that asks for every stored series (a VEVENT with RRULE), whatever its dates.
[[nodiscard]] std::string caldav_serienabfrage();

// The events of every calendar that overlap [start, ende), and one warning per resource that
// could not be read ("Kalender {name}, {file}: {error}") or calendar that could not be queried
// ("Kalender {name}: {error}"), each also in `ungelesen`. Discovery fails the call, and so do
// the queries when not one calendar answers.
[[nodiscard]] core::BackendResult<core::KalenderAuszug> caldav_termine_laden(
    const DavZugang& zugang, std::string_view konto, std::int64_t start, std::int64_t ende);

// The text for an update or delete that the server refused because the event changed there.
[[nodiscard]] core::BackendError caldav_termin_geaendert();

// The href of the resource an event id names (the id itself when it is no DAV id).
[[nodiscard]] std::string caldav_ressource(std::string_view id);
// The resource and RECURRENCE-ID of an event id without its ETag; the id itself when it is none
// of ours.
[[nodiscard]] std::string caldav_vorkommen(std::string_view id);

// The events of the resource an event id names, read anew with its current ETag and expanded in
// [start, ende); an empty list when it is gone.
[[nodiscard]] core::BackendResult<std::vector<core::CalendarEvent>> caldav_ressource_laden(
    const DavZugang& zugang, std::string_view konto, std::string_view id, std::int64_t start,
    std::int64_t ende);

// The event as the server holds it now, under an id with the current ETag: the master or
// single event, an override, or an ordinary occurrence of a series as the listing shows it.
// None for a resource that is gone or has no such occurrence. The event carries the whole
// stored text under "dav.raw".
[[nodiscard]] core::BackendResult<std::optional<core::CalendarEvent>> caldav_termin_holen(
    const DavZugang& zugang, std::string_view konto, std::string_view id);

// An event without id is created in its calendar (the first for none); one with an id is
// written over its stored text. Answers the id the event now has.
[[nodiscard]] core::BackendResult<std::string> caldav_termin_speichern(
    const DavZugang& zugang, const core::CalendarEvent& termin);

// A whole resource under its ETag; an occurrence by an EXDATE on its series.
[[nodiscard]] core::BackendResult<void> caldav_termin_loeschen(const DavZugang& zugang,
                                                               std::string_view konto,
                                                               std::string_view id);

}  // namespace kelvo::dav
