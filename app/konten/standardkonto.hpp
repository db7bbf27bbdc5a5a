#pragma once

// Standard IMAP/SMTP accounts: connecting one after trying its servers, and
// building its provider again from the stored settings and the passwords in
// the credential store.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/konten/kontoregister.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/backend.hpp"
#include "standards/mail/einstellungen.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The provider of a stored standard account; the passwords come from the
// credential store.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> imap_anbieter_bauen(
    const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const GemerktImap& konto);
// The same from its secrets as the credential store holds them (a connect's own, just stored).
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> imap_anbieter_aus(
    const std::filesystem::path& datenordner, const GemerktImap& konto,
    std::string_view geheimnisse);

// The address as the account id: trimmed, then lower-cased.
[[nodiscard]] std::string adresse_normalisieren(std::string_view adresse);

// The retention periods in days a connection may set.
inline constexpr std::array<std::uint32_t, 7> kAufbewahrungen = {0, 30, 90, 180, 365, 1095, 1825};

// Steps every connection of an account by address and secrets shares.
namespace verbinden {

// The normalised address; refused without something before and after its last "@", or with a
// blank, line break or NUL in it.
[[nodiscard]] std::expected<std::string, std::string> adresse_pruefen(std::string_view adresse);
// An allowed retention period, or none.
[[nodiscard]] std::expected<void, std::string> aufbewahrung_pruefen(
    std::optional<std::uint32_t> tage);
// Refuses an address already stored under another `protokoll`; the caller holds the core lock.
[[nodiscard]] std::expected<void, std::string> zugang_frei(store::Store& db, std::string_view konto,
                                                           std::string_view protokoll);
// The secrets text stored for `konto` in the credential store; `fehlt` when there is none.
[[nodiscard]] std::expected<std::string, std::string> gespeicherte_geheimnisse(
    const auth::MsAnmeldung& ms, const std::string& konto, std::string_view fehlt);
// The same check, taking the core lock for it.
[[nodiscard]] std::expected<void, std::string> zugang_pruefen(Betrieb& s, std::string_view konto,
                                                              std::string_view protokoll);
// Under the core lock: the check again (another connection may have taken the address in
// between), the secrets into the credential store, the core of the new main account with its
// settings stored by `speichern`, the mark and the retention; then the account tasks again.
[[nodiscard]] std::expected<void, std::string> einsetzen(
    Betrieb& s, const std::string& konto, std::string_view protokoll, std::string geheimnisse,
    const std::function<std::expected<std::unique_ptr<core::Backend>, std::string>()>& bauen,
    const std::function<std::expected<void, AppError>(store::Store&)>& speichern,
    std::optional<std::uint32_t> aufbewahrung_tage);

}  // namespace verbinden

// Connects a standard account as the main account after trying IMAP, SMTP
// and the DAV services it names; answers the account id.
[[nodiscard]] std::expected<std::string, VerbindungsfehlerDto> imap_verbinden(
    Betrieb& s, std::string adresse, mail::Einstellungen einstellungen,
    mail::Geheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage);

}  // namespace kelvo::app
