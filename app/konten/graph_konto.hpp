#pragma once

// Microsoft 365 mailboxes: their providers over Microsoft Graph (the own one
// and the shared ones, signed in as the owning account), and connecting a
// Microsoft 365 account by browser sign-in, with the administrator consent a
// tenant may ask for first.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "auth/ms_konfiguration.hpp"
#include "auth/ms_tokenquelle.hpp"
#include "core/backend.hpp"

namespace kelvo::app {

// A token source that signs in as `konto` through the shared sign-in context.
[[nodiscard]] std::shared_ptr<auth::MsTokenquelle> graph_tokenquelle_neu(
    const auth::MsAnmeldung& ms, std::string konto);

// The provider of the Microsoft 365 account `konto`.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> graph_anbieter_neu(
    const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner, std::string konto);

// The provider of the shared mailbox `adresse` (also its account id), signed
// in as `inhaber`.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> graph_postfach_adapter_neu(
    const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner, std::string inhaber,
    std::string adresse);

// The core around the Microsoft 365 account `konto` in place of the running
// one (the caller holds the core lock); on failure the core of the start.
[[nodiscard]] std::expected<void, std::string> kern_mit_m365_tauschen(Betrieb& s, Kernzustand& kern,
                                                                      const std::string& konto);

// "Der Anmeldedienst hat keinen Kontonamen geliefert; es wurde nichts gespeichert."
inline constexpr std::string_view kKeinKontoname =
    "Der Anmeldedienst hat keinen Kontonamen geliefert; es wurde nichts gespeichert.";

// Connects the Microsoft 365 account the user signs in as, in the browser,
// as the main account; answers its name. `adresse` is only a hint.
[[nodiscard]] std::expected<std::string, VerbindungsfehlerDto> konto_verbinden(
    Betrieb& s, std::optional<std::string> adresse, std::uint32_t aufbewahrung_tage);

// Runs the administrator consent for the tenant of `adresse` in the browser.
[[nodiscard]] std::expected<void, VerbindungsfehlerDto> freigabe_starten(Betrieb& s,
                                                                         std::string adresse);

// Only the test build takes the service root and the sign-in base from
// TARVEX_GRAPH_WURZEL and TARVEX_MS_ANMELDEBASIS, and only loopback
// addresses; anything else there is refused at start.
[[nodiscard]] std::expected<auth::MsEinstellungen, std::string> ms_testadressen_setzen(
    auth::MsEinstellungen e);

}  // namespace kelvo::app
