#pragma once

// Calendar events at the account's provider, with the local copy in
// `termine` kept under the id the provider answered, and replies to meeting
// requests that arrived as mail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/pim/sichten_pim.hpp"
#include "core/backend.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// What a caller asks to save; `id` absent or blank for a new event.
struct TerminEingabe {
    std::string titel;
    std::vector<std::string> teilnehmer;
    std::optional<std::string> id;
    std::int64_t beginn_ms = 0;
    std::int64_t ende_ms = 0;
    std::optional<std::string> ort;
    std::optional<std::string> nachricht;
    std::optional<std::string> serie;
    bool ganztaegig = false;
};

// The event as the provider has it now, or none when it does not know the id.
// Reads and writes nothing locally.
[[nodiscard]] AppResult<std::optional<TerminDto>> termin_vom_anbieter_holen(
    Kern& kern, std::string_view id, std::optional<std::string_view> konto);

// The word of an answer: the record names of `Einladungsantwort`, and
// "vorbehalt", the interface's word for `vorlaeufig`.
[[nodiscard]] std::optional<core::Einladungsantwort> einladungsantwort_lesen(std::string_view wort);

[[nodiscard]] TerminDto termin_dto_bauen(core::CalendarEvent termin);

// The stored events of the account (given unchanged, else the stored main
// account) that overlap [von, bis), by start, then id.
[[nodiscard]] AppResult<std::vector<TerminDto>> termine_zeitraum_laden(
    store::Store& store, std::optional<std::string_view> konto, std::int64_t von, std::int64_t bis);

}  // namespace kelvo::app
