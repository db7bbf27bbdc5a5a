/*
 * Stores and looks up an occurrence's series id in the event's extensions, with both directions
 * taking the key from one table.
 */
#include "core/serienbezug.hpp"

#include <array>
#include <string_view>

namespace kelvo::core {
namespace {

// Indexed by the numeric value of Serienquelle, so the order must follow the enumerators: graph is
// 2 and picks "graph.serientermin".
constexpr std::array<std::string_view, 3> kSchluessel = {"dav.serientermin", "ews.serientermin",
                                                         "graph.serientermin"};

}  // namespace

void serie_setzen(CalendarEvent& vorkommen, Serienquelle quelle, std::string serie) {
    // Replaces an id already stored under this key; entries of other providers stay.
    vorkommen.extensions[std::string(kSchluessel[static_cast<std::size_t>(quelle)])] =
        std::move(serie);
}

std::optional<std::string> serie_des_vorkommens(const CalendarEvent& termin) {
    // Graph before EWS before DAV, should an event ever carry more than one.
    for (const auto quelle : {Serienquelle::graph, Serienquelle::ews, Serienquelle::dav}) {
        const auto e =
            termin.extensions.find(std::string(kSchluessel[static_cast<std::size_t>(quelle)]));
        if (e != termin.extensions.end()) return e->second;
    }
    return std::nullopt;
}

}  // namespace kelvo::core
