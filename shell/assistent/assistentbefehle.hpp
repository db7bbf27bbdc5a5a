#pragma once

// The commands of the model settings page and the small assistant commands:
// the chat model (set, read back, thinking mode, check, comparison), the
// embedding model, the model flag, token usage, feedback and updates. Each
// body hands its arguments and the credential store to one `app::` use case.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "agent/einbettung.hpp"
#include "app/modell/aktualisierung.hpp"
#include "app/modell/rueckmeldung_senden.hpp"
#include "app/sichten_status.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

[[nodiscard]] std::expected<void, std::string> modell_setzen(Zustand<AppState> state,
                                                             std::string url, std::string modell,
                                                             std::optional<std::string> schluessel);
[[nodiscard]] std::expected<std::string, std::string> modell_pruefen(Zustand<AppState> state);
[[nodiscard]] std::expected<std::vector<app::ModellVergleichDto>, std::string> modell_vergleichen(
    Zustand<AppState> state);
[[nodiscard]] std::expected<agent::EinbettModellAntwort, std::string> einbett_modell_setzen(
    Zustand<AppState> state, std::string modell);
[[nodiscard]] std::expected<app::ModellStandDto, std::string> modell_lesen(Zustand<AppState> state);
[[nodiscard]] std::expected<void, std::string> modell_denkmodus_setzen(Zustand<AppState> state,
                                                                       bool denken);
[[nodiscard]] std::expected<bool, std::string> has_model(Zustand<AppState> state);
[[nodiscard]] std::expected<app::VerbrauchDto, std::string> verbrauch(Zustand<AppState> state,
                                                                      std::int64_t ab_ms);
[[nodiscard]] std::expected<app::RueckmeldungVersand, std::string> rueckmeldung_senden(
    Zustand<AppState> state, std::string titel, std::string text, std::string art,
    bool mit_protokoll);
[[nodiscard]] std::expected<app::UpdateStand, std::string> update_pruefen();
[[nodiscard]] std::expected<void, std::string> update_einspielen();

void assistentbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
