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
#include "app/konten/sichten_konto.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/backend.hpp"
#include "standards/mail/einstellungen.hpp"

namespace kelvo::app {

// The send journal of every standard account.
[[nodiscard]] std::filesystem::path versandjournal_pfad(const std::filesystem::path& datenordner);

// The provider of a stored standard account; the passwords come from the
// credential store.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> imap_anbieter_bauen(
    const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const GemerktImap& konto);

// The address as the account id: trimmed, then lower-cased.
[[nodiscard]] std::string adresse_normalisieren(std::string_view adresse);

// Connects a standard account as the main account after trying IMAP, SMTP
// and the DAV services it names; answers the account id.
[[nodiscard]] std::expected<std::string, VerbindungsfehlerDto> imap_verbinden(
    Betrieb& s, std::string adresse, mail::Einstellungen einstellungen,
    mail::Geheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage);

}  // namespace kelvo::app
