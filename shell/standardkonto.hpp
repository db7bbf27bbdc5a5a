#pragma once

// Standard IMAP/SMTP accounts: connecting one after trying its servers, and
// building its provider again from the stored settings and the passwords in
// the credential store.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/konten/kontoregister.hpp"
#include "core/backend.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"
#include "shell/dto_konto.hpp"
#include "standards/mail/einstellungen.hpp"

namespace kelvo::shell {

// The send journal of every standard account.
[[nodiscard]] std::filesystem::path versandjournal_pfad(const std::filesystem::path& datenordner);

// The provider of a stored standard account; the passwords come from the
// credential store.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> imap_anbieter_bauen(
    const MsAnmeldung& ms, const std::filesystem::path& datenordner, const app::GemerktImap& konto);

// The address as the account id: trimmed, then lower-cased.
[[nodiscard]] std::string adresse_normalisieren(std::string_view adresse);

// The command `imap_verbinden`: answers the account id.
[[nodiscard]] std::expected<std::string, VerbindungsfehlerDto> imap_verbinden(
    Zustand<AppState> state, std::string adresse, mail::Einstellungen einstellungen,
    mail::Geheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage);

}  // namespace kelvo::shell
