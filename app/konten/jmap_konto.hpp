#pragma once

// JMAP accounts: building the provider of a stored one from its settings and the secrets in
// the credential store, and connecting one after checking its server, its sending identity and
// the DAV services it names.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/konten/kontoregister.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "auth/ms_konfiguration.hpp"
#include "core/backend.hpp"
#include "standards/jmap/einstellungen.hpp"

namespace kelvo::app {

[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> jmap_anbieter_bauen(
    const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const GemerktJmap& konto);

// Connects a JMAP account as the main account; answers the account id.
[[nodiscard]] std::expected<std::string, VerbindungsfehlerDto> jmap_verbinden(
    Betrieb& s, std::string adresse, jmap::JmapEinstellungen einstellungen,
    jmap::JmapGeheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage);

}  // namespace kelvo::app
