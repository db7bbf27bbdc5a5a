#pragma once

// The calendar and contact operations of a mail provider over its DAV part, the same for every
// provider that keeps calendars and address books on DAV servers beside its mail: without the
// access, lists are empty and every change is "nicht eingerichtet".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "standards/dav/erkennung.hpp"

namespace kelvo::dav {

[[nodiscard]] core::BackendResult<core::KalenderAuszug> dav_termine_laden(const DavTeil& teil,
                                                                          std::int64_t start,
                                                                          std::int64_t ende);
[[nodiscard]] core::BackendResult<std::optional<core::CalendarEvent>> dav_termin_holen(
    const DavTeil& teil, std::string_view id);
[[nodiscard]] core::BackendResult<std::string> dav_termin_speichern(
    const DavTeil& teil, const core::CalendarEvent& termin);
[[nodiscard]] core::BackendResult<std::vector<core::CalendarEvent>> dav_ressource_termine(
    const DavTeil& teil, std::string_view id, std::int64_t start, std::int64_t ende);
[[nodiscard]] core::BackendResult<void> dav_termin_loeschen(const DavTeil& teil,
                                                            std::string_view id);

[[nodiscard]] core::BackendResult<std::vector<core::PimOrdner>> dav_adressbuecher_laden(
    const DavTeil& teil);
[[nodiscard]] core::BackendResult<std::string> dav_kontakt_speichern(const DavTeil& teil,
                                                                     const core::Contact& kontakt);
[[nodiscard]] core::BackendResult<void> dav_kontakt_loeschen(const DavTeil& teil,
                                                             std::string_view id);
[[nodiscard]] core::BackendResult<std::string> dav_kontakt_verschieben(const DavTeil& teil,
                                                                       std::string_view id,
                                                                       std::string_view ziel);

}  // namespace kelvo::dav
