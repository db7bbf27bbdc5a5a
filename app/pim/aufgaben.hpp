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

[[nodiscard]] AufgabeDto aufgabe_dto_bauen(core::Task aufgabe);

}  // namespace kelvo::app
