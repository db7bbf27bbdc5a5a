// Series of one calendar resource expanded on this computer: the master's RRULE and RDATE less
// its EXDATE in the master's time zone, each occurrence replaced by the override (a VEVENT with
// the same UID and a RECURRENCE-ID naming it) where the resource holds one. No server has to
// expand anything, and every occurrence, the first one included, knows its RECURRENCE-ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/backend.hpp"
#include "standards/formats/eigenschaft.hpp"
#include "standards/formats/ical_lesen.hpp"

namespace kelvo::formats {

// Bounds against hostile rules (FREQ=SECONDLY without an end, COUNT=10000000): at most this
// many steps of the rule from the master's start, and at most this many occurrences of one
// series in the window; a resource with many such series has bounds of its own. What lies
// beyond is not shown.
inline constexpr std::size_t kRegelschritteJeSerie = 200'000;
inline constexpr std::size_t kVorkommenJeSerie = 5'000;
inline constexpr std::size_t kRegelschritteJeRessource = 1'000'000;
inline constexpr std::size_t kVorkommenJeRessource = 20'000;

struct Terminvorkommen {
    std::size_t komponente = 0;   // index into `Kalenderbaum::events`
    std::optional<Property> rid;  // none for a single event
    std::int64_t beginn_ms = 0;
    std::int64_t ende_ms = 0;
};

// The occurrences of the resource's events that lie in [von_ms, bis_ms) (an event of no length
// at `von_ms` included), component by component in order, a series' own in time order.
// A computed occurrence's RECURRENCE-ID is in the value form of the master's DTSTART: the same
// TZID, UTC for a UTC master, a date for an all-day series. A component without RECURRENCE-ID
// is an occurrence of a series when it holds RRULE or RDATE or overrides of its UID exist.
// Protocol "Die Wiederholungsregel einer Reihe ist nicht lesbar." for a rule libical refuses.
[[nodiscard]] core::BackendResult<std::vector<Terminvorkommen>> vorkommen_aufloesen(
    const Kalenderbaum& kalender, std::int64_t von_ms, std::int64_t bis_ms);

// The computed occurrence of a series that the RECURRENCE-ID `rid` names (by the instant of its
// original start, as the master's rule and RDATE give it), moved and changed by a THISANDFUTURE
// override where one holds; none when no series of the resource has it (an override of its own
// is a component, not a computed occurrence).
[[nodiscard]] core::BackendResult<std::optional<Terminvorkommen>> vorkommen_finden(
    const Kalenderbaum& kalender, const Property& rid);

// The RECURRENCE-ID of the occurrence at `beginn_ms` in the value form of `dtstart`.
[[nodiscard]] core::BackendResult<Property> rid_im_masterformat(const Property& dtstart,
                                                                std::int64_t beginn_ms);

}  // namespace kelvo::formats
