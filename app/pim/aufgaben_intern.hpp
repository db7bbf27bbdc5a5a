#pragma once

// The provider steps for tasks and task folders that the runtime's entries
// (app/pim/pimaenderungen.hpp) wrap. Only app/ includes this header: every
// other caller goes through the entries, which take the core, raise the
// change stamp and answer the error as its text.

#include "app/pim/aufgaben.hpp"

namespace kelvo::app {

// `zeit`: now in Unix milliseconds (0 before 1970), for a new local id.
// Answers the id the task is stored under.
[[nodiscard]] AppResult<std::string> aufgabe_beim_anbieter_speichern(
    Kern& kern, std::optional<std::string_view> konto, std::uint64_t zeit,
    const AufgabeEingabe& eingabe);

// True when exactly one local row went; a task not stored here is not sent.
[[nodiscard]] AppResult<bool> aufgabe_beim_anbieter_loeschen(Kern& kern, std::string_view id,
                                                             std::optional<std::string_view> konto);

// Answers the task's id after the move.
[[nodiscard]] AppResult<std::string> aufgabe_beim_anbieter_verschieben(
    Kern& kern, std::optional<std::string_view> konto, std::string_view id, std::string_view ziel);

[[nodiscard]] AppResult<PimOrdnerDto> aufgabenordner_beim_anbieter_anlegen(
    Kern& kern, std::string_view name, std::optional<std::string_view> konto);

// The tasks that name the folder keep it.
[[nodiscard]] AppResult<void> aufgabenordner_beim_anbieter_loeschen(
    Kern& kern, std::string_view id, std::optional<std::string_view> konto);

}  // namespace kelvo::app
