#pragma once

// Work copies: a stored work document opened for editing hands the editor a
// new edit session with a copy of its bytes, never the stored document, and
// remembers which conversation and document the session belongs to, so the
// topic archive's retention can close them. One process-wide lock orders
// opening copies against closing a topic's copies.

#include <cstdint>
#include <string>
#include <variant>

#include "app/bearbeitung/sitzungen.hpp"
#include "core/gesperrt.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

using kontext::Ergebnis;

inline constexpr std::string_view kArbeitskopienGesperrt =
    "Editor-Arbeitskopien sind vorübergehend nicht verfügbar.";
inline constexpr std::string_view kArbeitskopieArchiviert =
    "Dieses Gespräch ist archiviert. Die Arbeitskopie wurde nicht geöffnet.";

using Arbeitskopiensperre = core::Gesperrt<std::monostate>::Zugriff;

// The process-wide work-copy lock, held while copies are opened or a topic's
// copies are closed; refused for good once a holder failed while holding it.
[[nodiscard]] Ergebnis<Arbeitskopiensperre> arbeitskopien_sperren();

// Opens a work copy of `dokument` (its `name` and stored `bytes`, read by the
// caller) for the conversation; answers the new session's state.
[[nodiscard]] Ergebnis<app::BearbeitungStand> arbeitskopie_oeffnen(
    store::Verbindung& v, std::int64_t gespraech, app::Bearbeitungsablage& ablage,
    std::int64_t dokument, std::string name, std::string bytes);

}  // namespace kelvo::mitarbeiter
