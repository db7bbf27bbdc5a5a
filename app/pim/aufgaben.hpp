#pragma once

// Tasks and task folders. A task lives at the account's provider under the
// provider's id, or, when it was saved while the account had no provider that
// keeps tasks, only on this computer under a local id ("a…-…"), which it
// keeps for good. Task folders exist only at providers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/pim/sichten_pim.hpp"
#include "core/model.hpp"

namespace kelvo::app {

// What a caller asks to save; `id` absent or blank for a new task.
struct AufgabeEingabe {
    std::optional<std::int64_t> faellig_ms;
    std::string titel;
    std::optional<std::string> id;
    std::optional<std::string> quelle;
    std::optional<std::string> ordner;
    bool erledigt = false;
};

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

[[nodiscard]] AufgabeDto aufgabe_dto_bauen(core::Task aufgabe);

}  // namespace kelvo::app
