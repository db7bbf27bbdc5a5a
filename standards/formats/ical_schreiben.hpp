// iCalendar writing: an event saved into the text of its calendar resource (or a new one), or
// one occurrence removed from a series. Only the properties the application owns change; the
// rest of the stored calendar is written back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "standards/formats/eigenschaft.hpp"
#include "standards/formats/ical_lesen.hpp"

namespace kelvo::formats {

// `gespeichert`: the resource's current text (none for a new event); `rid`: the RECURRENCE-ID of
// one occurrence; `loeschen`: remove that occurrence instead of saving. The result is the whole
// new calendar text (CRLF, folded at 75 octets).
[[nodiscard]] core::BackendResult<std::string> termin_als_ical(
    const core::CalendarEvent& termin, std::optional<std::string_view> gespeichert,
    const std::optional<Property>& rid, bool loeschen);

// Any component given as a component tree ({"properties", "events", "alarms", "todos",
// "journals", "free_busys", "timezones", "transitions"}) written as text under that name.
[[nodiscard]] core::BackendResult<std::string> ical_komponente_schreiben(const nlohmann::json& baum,
                                                                         std::string_view name);

// The VTIMEZONE of an IANA zone for a series from `von_ms`: its changes over that span as
// STANDARD/DAYLIGHT parts, each a yearly rule where one fits, else its dates as RDATEs.
[[nodiscard]] std::optional<Kalenderkomponente> vtimezone_bauen(std::string_view tzid,
                                                                std::int64_t von_ms);

}  // namespace kelvo::formats
