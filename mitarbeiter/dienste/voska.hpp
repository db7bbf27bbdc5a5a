#pragma once

// The one clean-up of the retired VOSKA sign-in at every start: its rows in
// mitarbeiter.db go each time; the stored sign-in is handed back until one
// attempt ends the clean-up, recorded under meta "retiredVoska".

#include <filesystem>
#include <optional>
#include <string_view>

#include "auth/speicher.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Attempts from this number on remove the sign-in even without the server.
inline constexpr std::int64_t kLetzterVoskaVersuch = 5;

// One run; failures go to standard error. `lokale_daten` is the directory
// of LOCALAPPDATA (none: no file is touched).
void voska_bereinigung(const std::filesystem::path& datenordner, auth::Anmeldespeicher& speicher,
                       std::string_view basis,
                       const std::optional<std::filesystem::path>& lokale_daten);

}  // namespace kelvo::mitarbeiter
