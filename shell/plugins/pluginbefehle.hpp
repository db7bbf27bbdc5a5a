#pragma once

// The plugin commands: the list, the office editor package, installing with
// the user's agreement and its state, removal, the integrity check, the
// licence notices and the supply check. Each body calls one use case of
// app/plugins.

#include <expected>
#include <string>
#include <vector>

#include "app/plugins/sichten_plugins.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

[[nodiscard]] std::expected<std::vector<app::PluginDto>, std::string> plugin_liste(
    Zustand<AppState> state, App app);
[[nodiscard]] std::expected<app::PluginEditorDto, std::string> plugin_editor_befehl(
    Zustand<AppState> state, App app);
[[nodiscard]] std::expected<void, std::string> plugin_einspielen_befehl(
    Zustand<AppState> state, App app, std::string quelle, std::optional<std::string> fassung);
[[nodiscard]] std::expected<app::PluginHolStandDto, std::string> plugin_hol_stand_befehl(
    Zustand<AppState> state);
[[nodiscard]] std::expected<void, std::string> plugin_einspielen_bestaetigen_befehl(
    Zustand<AppState> state, App app, bool ja);

void pluginbefehle_eintragen(Befehlstabelle& t);

}  // namespace kelvo::shell
