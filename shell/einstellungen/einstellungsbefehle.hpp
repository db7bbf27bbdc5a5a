#pragma once

// The commands of the application's small switches: the collapsed folder
// tree, click-marks-read, phone dialling, the main account's retention and
// the new-mail notifications. Each runs on the UI thread under the reader
// lock (poisoned: the core's text; a wait of 20 ms or more is logged as
// "warten" "leser") and does one read or write of tarvex.db; a failure
// answers its German text.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/sichten_mail.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

[[nodiscard]] app::AppResult<bool> eingeklappt(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> set_eingeklappt(Zustand<AppState> state, bool ja);
[[nodiscard]] app::AppResult<bool> klick_liest(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> klick_liest_setzen(Zustand<AppState> state, bool an);
[[nodiscard]] app::AppResult<bool> telefon_waehlt(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> telefon_waehlt_setzen(Zustand<AppState> state, bool an);
[[nodiscard]] app::AppResult<std::uint32_t> aufbewahrung(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> set_aufbewahrung(Zustand<AppState> state, std::uint32_t tage);
[[nodiscard]] app::AppResult<bool> meldungen_an(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> meldungen_setzen(Zustand<AppState> state, bool an);
[[nodiscard]] app::AppResult<std::vector<app::MeldungPostfachDto>> meldungen_postfaecher(
    Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> meldungen_fuer_setzen(Zustand<AppState> state,
                                                         std::string adresse, bool an);

void einstellungsbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
