#pragma once

// The editor sessions of working copies (`agent_editor_sessions`), each tied to its
// conversation and document.

#include <cstdint>
#include <string_view>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] Ergebnis<void> editorsitzung_eintragen(store::Verbindung& v, std::string_view sitzung,
                                                     std::int64_t gespraech, std::int64_t dokument,
                                                     std::int64_t zeit);

}  // namespace kelvo::mitarbeiter
