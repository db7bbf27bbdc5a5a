#pragma once

// Work copies: a stored work document opened for editing hands the editor a
// new edit session with a copy of its bytes, never the stored document, and
// remembers which conversation and document the session belongs to, so the
// topic archive's retention can close them. The process-wide lock of
// arbeitskopiensperre.hpp orders opening copies against closing a topic's copies.

#include <cstdint>
#include <string>
#include <variant>

#include "app/bearbeitung/sitzungen.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/speicher/dokumente/arbeitskopiensperre.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

using kontext::Ergebnis;

inline constexpr std::string_view kArbeitskopieArchiviert =
    "Dieses Gespräch ist archiviert. Die Arbeitskopie wurde nicht geöffnet.";

// Opens a work copy of `dokument` (its `name` and stored `bytes`, read by the
// caller) for the conversation; answers the new session's state.
[[nodiscard]] Ergebnis<app::BearbeitungStand> arbeitskopie_oeffnen(
    store::Verbindung& v, std::int64_t gespraech, app::Bearbeitungsablage& ablage,
    std::int64_t dokument, std::string name, std::string bytes);

}  // namespace kelvo::mitarbeiter
