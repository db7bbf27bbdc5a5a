#pragma once

// The file and attachment commands: the file browser's places and folder
// listings, reading a file to attach, and opening, providing, dragging out
// and saving mail attachments (app/dateien); beside them the outbox-order
// state the undo of the mail view asks.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/dateien/sichten_dateien.hpp"
#include "app/mail/sichten_mail.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

[[nodiscard]] std::vector<app::DateiortDto> dateiorte();
[[nodiscard]] std::expected<app::OrdnerInhaltDto, std::string> ordner_lesen(std::string pfad);
[[nodiscard]] std::expected<app::AnhangVonPlatteDto, std::string> anhang_von_platte(
    std::string pfad);

// Desktop: the default program opens the attachment (answers null).
// Browser: the page downloads it through the media server (answers the link).
[[nodiscard]] std::expected<std::optional<std::string>, std::string> anhang_oeffnen(
    Zustand<AppState> state, App app, std::string id, std::optional<std::string> konto,
    std::string anhang, std::string name);
[[nodiscard]] std::expected<std::string, std::string> anhang_bereitstellen(
    Zustand<AppState> state, std::string id, std::optional<std::string> konto, std::string anhang,
    std::string name);
[[nodiscard]] std::expected<std::string, std::string> anhang_ablegen(
    Zustand<AppState> state, std::string id, std::optional<std::string> konto, std::string anhang,
    std::string name, std::string ordner, std::optional<std::string> wunschname,
    bool ueberschreiben);
[[nodiscard]] std::expected<void, std::string> anhang_ziehen(App app, platform::Fenster f,
                                                             std::string pfad);

[[nodiscard]] app::AppResult<app::AuftragStandDto> auftrag_stand(Zustand<AppState> state,
                                                                 std::string marke);
[[nodiscard]] app::AppResult<bool> auftrag_verwerfen(Zustand<AppState> state, std::string marke);

void dateibefehle_eintragen(Befehlstabelle& t);

}  // namespace kelvo::shell
