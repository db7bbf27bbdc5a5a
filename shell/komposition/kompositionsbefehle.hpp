#pragma once

// The commands of the signature and disclosure settings. Each runs on the UI
// thread under the reader lock (poisoned: the core's text; a wait of 20 ms
// or more is logged as "warten" "leser") and does one quick read or write of
// tarvex.db on the reader's connection; a failure answers its German text.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/komposition/signatur_angaben.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_kontakt.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

[[nodiscard]] app::AppResult<std::vector<app::SignaturDto>> signaturen(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> signaturen_setzen(Zustand<AppState> state,
                                                     std::vector<app::SignaturDto> liste);
[[nodiscard]] app::AppResult<app::SignaturAngabenDto> signatur_angaben(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> signatur_angaben_setzen(Zustand<AppState> state,
                                                           app::SignaturAngabenDto angaben);
[[nodiscard]] app::AppResult<void> set_kel_mail_disclosure_enabled(Zustand<AppState> state,
                                                                   bool enabled);
// Compares the contact data of a received mail's signature with the address
// book of the account (given, else the main account).
[[nodiscard]] app::AppResult<app::SignaturkontaktAbgleichDto> signaturkontakt_abgleich(
    Zustand<AppState> state, app::Signaturkontakt kontakt, std::optional<std::string> id,
    std::optional<std::string> konto);

void kompositionsbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
