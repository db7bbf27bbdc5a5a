#pragma once

// The body of `jmap_verbinden`: reads the arguments, connects the JMAP account, answers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app/laufzeit/sichten_konto.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"
#include "standards/jmap/einstellungen.hpp"

namespace kelvo::shell {

[[nodiscard]] std::expected<std::string, app::VerbindungsfehlerDto> jmap_verbinden(
    Zustand<AppState> state, std::string adresse, jmap::JmapEinstellungen einstellungen,
    jmap::JmapGeheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage);

}  // namespace kelvo::shell
