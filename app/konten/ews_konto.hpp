#pragma once

// Exchange mailboxes over EWS: their transports and providers (the own
// mailbox and the shared ones, signed in with the owner's password or
// Kerberos ticket), their settings in tarvex.db, the main account's watcher,
// and connecting an Exchange mailbox as the main account. The password
// lives only in the credential store.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/konten/kontoarten.hpp"
#include "app/konten/kontoregister.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "auth/ms_konfiguration.hpp"
#include "core/backend.hpp"
#include "ews/transport.hpp"

namespace kelvo::app {

// One transport of endpoint, user name and password (empty: Kerberos sign-in).
[[nodiscard]] ews::EwsTransportHandle ews_transport_neu(std::string server, std::string benutzer,
                                                        std::string kennwort);
[[nodiscard]] ews::EwsTransportHandle ews_transport_neu_aus_texten(std::string_view server,
                                                                   std::string_view benutzer,
                                                                   std::string_view kennwort);
[[nodiscard]] ews::EwsTransportHandle ews_transport_neu_mit_text(std::string server,
                                                                 std::string benutzer,
                                                                 std::string_view kennwort);
[[nodiscard]] ews::EwsTransportHandle ews_transport_neu_mit_url(std::string server,
                                                                std::string_view benutzer,
                                                                std::string_view kennwort);

// The password stored for `konto` (empty for the Kerberos sign-in).
[[nodiscard]] std::expected<std::string, std::string> ews_kennwort_laden(
    const auth::MsAnmeldung& ms, std::string_view konto);

// The provider of a stored Exchange mailbox; a shared one signs in as `inhaber`.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> ews_anbieter_bauen(
    const auth::MsAnmeldung& ms, const GemerktEws& konto);
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> ews_freigabe_bauen(
    const auth::MsAnmeldung& ms, std::string_view inhaber, const GemerktEws& postfach);

// `protokoll` "ews", `eas_server`, `eas_benutzer` of the core's main account.
[[nodiscard]] AppResult<void> ews_hauptkonto_merken(Kern& kern, std::string_view server,
                                                    std::string_view benutzer);
// The core of the Exchange main account in place of the running one (the
// caller holds the core); a failed opening puts back the core of the start.
[[nodiscard]] std::expected<void, std::string> ews_kern_einsetzen(Betrieb& s, Kernzustand& kern,
                                                                  const std::string& adresse,
                                                                  const std::string& endpunkt,
                                                                  const std::string& benutzer,
                                                                  const std::string& kennwort);

// Stops the main account's watcher and answers its handle for the caller to drop.
[[nodiscard]] std::vector<Aufgabengriff> ews_hauptkonto_anhalten(Betrieb& s);
// Replaces the main account's watcher by one for this Exchange mailbox.
void ews_hauptkonto_starten(Betrieb& s, const std::string& konto, const std::string& server,
                            const std::string& benutzer, const std::string& kennwort);
// The watcher of the stored Exchange main account (none when it is another kind).
void ews_hauptkonto_beim_start(Betrieb& s);

// "Dieses Postfach war über ActiveSync verbunden — …"
inline constexpr std::string_view kActiveSyncUmgezogen =
    "Dieses Postfach war über ActiveSync verbunden — das wurde entfernt. Der Abgleich läuft jetzt "
    "über EWS; der Bestand wird einmal frisch geholt.";

// Wipes the main account's synced data (store and index) and records it as
// an EWS account of `endpunkt`.
[[nodiscard]] AppResult<void> konto_auf_ews_umstellen(Kern& kern, std::string_view endpunkt);

// At start, a remembered ActiveSync main account moves to EWS once: its core
// over EWS with the further accounts, its old copy wiped, the notice set.
// None when the main account is of another kind.
[[nodiscard]] std::optional<std::expected<Kernzustand, std::string>> activesync_auf_ews_umziehen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    Hinweisfach& hinweis);

// Connects an Exchange mailbox as the main account; answers the address.
[[nodiscard]] std::expected<std::string, VerbindungsfehlerDto> exchange_verbinden(
    Betrieb& s, std::string server, std::string adresse, std::string benutzer, std::string kennwort,
    std::uint32_t aufbewahrung_tage, bool windows_anmeldung);

}  // namespace kelvo::app
