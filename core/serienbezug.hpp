// The series an occurrence belongs to, one record for every provider: the id of the series as a
// whole, as that provider's get takes it. Kept in the event's `extensions` under the provider's
// key ("dav.serientermin", "ews.serientermin", "graph.serientermin"), as tarvex.db has them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model.hpp"

namespace kelvo::core {

enum class Serienquelle : std::uint8_t { dav, ews, graph };

void serie_setzen(CalendarEvent& vorkommen, Serienquelle quelle, std::string serie);

// None for a single event or a series master.
[[nodiscard]] std::optional<std::string> serie_des_vorkommens(const CalendarEvent& termin);

}  // namespace kelvo::core
