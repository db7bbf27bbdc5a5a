#pragma once

// The account commands: listing the accounts, naming the main account,
// reading settings back, connecting a standard account and the account-wide
// synchronisation pass.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"
#include "shell/dto_konto.hpp"
#include "shell/dto_status.hpp"
#include "standards/mail/einstellungen.hpp"

namespace kelvo::shell {

[[nodiscard]] std::expected<std::vector<KontoDto>, std::string> konten(Zustand<AppState> state);
[[nodiscard]] std::expected<std::optional<std::string>, std::string> konto_aktuell(
    Zustand<AppState> state);
[[nodiscard]] std::expected<mail::Einstellungen, std::string> imap_einstellungen(
    Zustand<AppState> state, std::string adresse);
[[nodiscard]] std::expected<std::vector<TrennVerlustDto>, std::string> trennen_verlust(
    Zustand<AppState> state);
[[nodiscard]] std::expected<SyncErgebnisDto, std::string> sync_now(Zustand<AppState> state);

void kontobefehle_eintragen(Befehlstabelle& t);

}  // namespace kelvo::shell
