// iCalendar reading: one calendar resource into its parsed calendar, one VEVENT into the item
// model's event. Everything the reader accepts stays in the tree, so that the writer can put
// the whole calendar back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "standards/formats/eigenschaft.hpp"
#include "standards/formats/inhaltszeilen.hpp"

namespace kelvo::formats {

struct Kalenderkomponente;
class Eigenzonen;

// A STANDARD or DAYLIGHT part of a VTIMEZONE.
struct Uebergang {
    std::string art;  // "STANDARD" or "DAYLIGHT"
    std::vector<Property> properties;
};

struct Kalenderkomponente {
    std::vector<Property> properties;
    std::vector<Kalenderkomponente> alarms;  // of an event or a to-do
    std::vector<Uebergang> transitions;      // of a time zone
};

struct Kalenderbaum {
    std::vector<Property> properties;
    std::vector<Kalenderkomponente> events, alarms, todos, journals, free_busys, timezones;
};

// Protocol "Leerer Kalender.", "iCalendar: <reader message>", "Mehrere Kalender in einer
// DAV-Ressource.".
[[nodiscard]] core::BackendResult<Kalenderbaum> ical_kalender_lesen(std::string_view text);

// The event of one VEVENT's properties; only RECURRENCE-ID goes into `extensions` ("dav.rid").
// `zonen`: the resource's own time zones, for a TZID no database knows.
[[nodiscard]] core::BackendResult<core::CalendarEvent> termin_aus_ical(
    const std::vector<Property>& properties, std::string konto, std::string sammlung,
    std::string id, const Eigenzonen* zonen = nullptr);

// Both values readable and the same instant with the same all-day flag.
[[nodiscard]] bool ical_zeitwert_gleich(const Property& a, const Property& b);

// ORGANIZER or ATTENDEE with a "mailto:"/"MAILTO:" value; the CN parameter is the name.
[[nodiscard]] std::optional<core::Address> adresse_aus_ical(const Property& p);
[[nodiscard]] std::vector<core::Address> teilnehmer_aus_ical(const std::vector<Property>& liste);

// The calendar as one VCALENDAR component for the content-line writer, sub-components in the
// writer's fixed order.
[[nodiscard]] Komponente kalender_als_komponente(const Kalenderbaum& k);

}  // namespace kelvo::formats
