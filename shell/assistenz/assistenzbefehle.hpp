#pragma once

// The commands of the mail assistant (the assessment of a stored mail, the
// tasks on it, the writing help and the writing request), the model settings page and the small
// assistant commands: the chat model (set, read back, thinking mode, check, comparison), the
// embedding model, the model flag, token usage, the assistant's settings
// (skipped senders, each mailbox's scope, automatic work, reply length, which
// mails have an assessment), feedback and updates. Each
// body hands its arguments and the credential store to one `app::` use case.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "agent/einbettung.hpp"
#include "app/assistenz/schreiben.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "app/mail/sichten_mail.hpp"
#include "app/modell/aktualisierung.hpp"
#include "app/modell/rueckmeldung_senden.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

[[nodiscard]] std::expected<app::AssistDto, std::string> assist(Zustand<AppState> state,
                                                                std::string id,
                                                                std::optional<std::string> konto,
                                                                std::optional<bool> erzwingen);
[[nodiscard]] std::expected<agent::AssistAnswer, std::string> assist_task(
    Zustand<AppState> state, std::string id, agent::AssistTask task,
    std::optional<std::string> konto);
[[nodiscard]] std::expected<app::SchreibhilfeDto, std::string> schreibhilfe(
    Zustand<AppState> state, agent::Schreibhilfe hilfe, std::string text,
    std::optional<std::string> betreff, std::optional<std::string> empfaenger,
    std::optional<std::string> konto);
[[nodiscard]] std::expected<app::SchreibwunschErgebnis, std::string> schreibwunsch(
    Zustand<AppState> state, std::string anweisung, std::optional<std::string> vorlage,
    std::optional<std::string> konto);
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
[[nodiscard]] app::AppResult<app::VerbrauchDto> verbrauch(Zustand<AppState> state,
                                                          std::int64_t ab_ms);
[[nodiscard]] app::AppResult<std::vector<std::string>> ki_gesperrt(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> ki_gesperrt_setzen(Zustand<AppState> state,
                                                      std::vector<std::string> liste);
[[nodiscard]] app::AppResult<std::vector<app::KiUmfangDto>> ki_umfaenge(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> ki_umfang_setzen(Zustand<AppState> state, std::string konto,
                                                    std::optional<std::string> umfang);
[[nodiscard]] app::AppResult<bool> ki_automatisch(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> ki_automatisch_setzen(Zustand<AppState> state, bool an);
[[nodiscard]] app::AppResult<std::string> ki_laenge(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> ki_laenge_setzen(Zustand<AppState> state, std::string laenge);
[[nodiscard]] app::AppResult<std::vector<std::string>> assist_vorhanden(
    Zustand<AppState> state, std::string folder, std::optional<std::string> konto);
[[nodiscard]] std::expected<app::RueckmeldungVersand, std::string> rueckmeldung_senden(
    Zustand<AppState> state, std::string titel, std::string text, std::string art,
    bool mit_protokoll);
[[nodiscard]] std::expected<app::UpdateStand, std::string> update_pruefen();
[[nodiscard]] std::expected<void, std::string> update_einspielen();

// Whether a dictation model is installed, and one recording's text.
[[nodiscard]] std::expected<app::DiktatLageDto, std::string> diktat_lage();
[[nodiscard]] std::expected<std::string, std::string> diktat_hier(
    std::vector<std::uint8_t> aufnahme);

void assistenzbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
