#pragma once

// The process-wide work-copy lock: opening work copies for the editor and closing a topic's
// copies (its archive's clean-up) take it in turn.

#include <string_view>
#include <variant>

#include "core/gesperrt.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"

namespace kelvo::mitarbeiter {

using kontext::Ergebnis;

inline constexpr std::string_view kArbeitskopienGesperrt =
    "Editor-Arbeitskopien sind vorübergehend nicht verfügbar.";
using Arbeitskopiensperre = core::Gesperrt<std::monostate>::Zugriff;

// The process-wide work-copy lock, held while copies are opened or a topic's
// copies are closed; refused for good once a holder failed while holding it.
[[nodiscard]] Ergebnis<Arbeitskopiensperre> arbeitskopien_sperren();

}  // namespace kelvo::mitarbeiter
