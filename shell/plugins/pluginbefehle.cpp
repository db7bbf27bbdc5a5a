/*
 * Connects the command table to the plugin use cases. Each handler takes the state, the app handle
 * or both where it needs them, followed by the caller's arguments, and passes on the result of one
 * use case. pluginbefehle_eintragen binds the handlers to their command names, and the ones in the
 * unnamed namespace can be reached from outside only through that table.
 */
#include "shell/plugins/pluginbefehle.hpp"

#include "app/plugins/holen.hpp"
#include "app/plugins/installiert.hpp"
#include "app/plugins/pluginliste.hpp"
#include "app/plugins/werkzeugaufrufe.hpp"

namespace kelvo::shell {

namespace {

constexpr std::string_view kOhneFensterhost = "Die Fenster sind noch nicht bereit.";

app::AppResult<app::PluginEntferntDto> plugin_entfernen(std::string kennung) {
    return app::plugin_paket_entfernen(kennung);
}

std::expected<std::string, std::string> plugin_pruefen(std::string kennung) {
    return app::plugin_pruefen_ausfuehren(kennung);
}

app::AppResult<std::string> plugin_lizenzdatei(std::string kennung, std::string datei) {
    return app::plugin_lizenzdatei_lesen(kennung, datei);
}

std::expected<app::PluginNachschubDto, std::string> plugin_nachschub(std::string kennung) {
    return app::plugin_nachschub_ausfuehren(kennung);
}

// Gathers what a tool call works on. It dereferences laufzeit, plugins_beim_start and
// werkzeugfreigaben unchecked, so all three must be set before a tool command runs. werkzeug_rufen
// and werkzeug_freigeben both go through here and therefore see the same werkzeugfreigaben.
app::Pluginwerkzeugumgebung werkzeugumgebung(AppState& state, App app) {
    return {state, *app.laufzeit, *state.plugins_beim_start, *state.werkzeugfreigaben};
}

// The plugin id comes from the main window's bridge, which takes it from the frame's origin.
app::AppResult<std::vector<app::WerkzeugbeschreibungDto>> werkzeug_liste(Zustand<AppState> state,
                                                                         std::string plugin) {
    return app::werkzeug_liste(*state->plugins_beim_start, plugin);
}

app::AppResult<std::vector<app::TextPaar>> werkzeug_rechte(Zustand<AppState> state,
                                                           std::string plugin) {
    return app::werkzeug_rechte(*state->plugins_beim_start, plugin);
}

app::AppResult<app::WerkzeugantwortDto> werkzeug_rufen(Zustand<AppState> state, App app,
                                                       std::string plugin, std::string werkzeug,
                                                       nlohmann::json argumente) {
    return app::werkzeug_rufen(werkzeugumgebung(*state, app), plugin, werkzeug, argumente);
}

// Takes no plugin id: the call is identified by marke alone, and ja carries the decision.
app::AppResult<app::WerkzeugantwortDto> werkzeug_freigeben(Zustand<AppState> state, App app,
                                                           std::string marke, bool ja) {
    return app::werkzeug_freigeben(werkzeugumgebung(*state, app), marke, ja);
}

}  // namespace

std::expected<std::vector<app::PluginDto>, std::string> plugin_liste(Zustand<AppState> state,
                                                                     App app) {
    // Origins come from the window host, which exists once the windows do.
    if (!app.fenster) return std::unexpected(std::string(kOhneFensterhost));
    // Combines the plugins listed at this moment with the set held since start, so the use case
    // gets both views.
    return app::plugin_eintraege_bauen(app::plugins_auflisten(), *state->editor,
                                       *state->plugins_beim_start, *app.fenster);
}

std::expected<app::PluginEditorDto, std::string> plugin_editor_befehl(Zustand<AppState> state,
                                                                      App app) {
    // The same precondition as in plugin_liste, because app.fenster is dereferenced below.
    if (!app.fenster) return std::unexpected(std::string(kOhneFensterhost));
    return app::plugin_editor(*state->editor, *app.fenster);
}

// Hands over state->plugins itself, not the object behind it as plugin_hol_stand_befehl does. An
// absent fassung is passed on as an empty optional.
std::expected<void, std::string> plugin_einspielen_befehl(Zustand<AppState> state, App app,
                                                          std::string quelle,
                                                          std::optional<std::string> fassung) {
    return app::plugin_einspielen(state->plugins, *app.laufzeit, quelle, std::move(fassung));
}

std::expected<app::PluginHolStandDto, std::string> plugin_hol_stand_befehl(
    Zustand<AppState> state) {
    return app::plugin_hol_stand(*state->plugins);
}

std::expected<void, std::string> plugin_einspielen_bestaetigen_befehl(Zustand<AppState> state,
                                                                      App app, bool ja) {
    return app::plugin_einspielen_bestaetigen(state->plugins, *app.laufzeit, ja);
}

// The names in braces stand for the handler's parameters after state and app, in the same order.
// For werkzeug_rufen, "plugin", "werkzeug" and "argumente" match its last three parameters, so a
// reordered signature needs the same change here. Command names are independent of the function
// names: "plugin_editor" runs plugin_editor_befehl.
void pluginbefehle_eintragen(Befehlstabelle& t) {
    t.ui("plugin_liste", &plugin_liste);
    t.ui("plugin_editor", &plugin_editor_befehl);
    t.ui("plugin_einspielen", &plugin_einspielen_befehl, {"quelle", "fassung"});
    t.ui("plugin_hol_stand", &plugin_hol_stand_befehl);
    t.ui("plugin_einspielen_bestaetigen", &plugin_einspielen_bestaetigen_befehl, {"ja"});
    t.ui("werkzeug_liste", &werkzeug_liste, {"plugin"});
    t.ui("werkzeug_rechte", &werkzeug_rechte, {"plugin"});
    // Commands entered with aufgabe also carry a text for a run that breaks off. The plain strings
    // end in a colon as a lead-in, while Abbruchtext::fest is given a complete sentence.
    t.aufgabe("werkzeug_rufen", &werkzeug_rufen, {"plugin", "werkzeug", "argumente"},
              "Der Aufruf brach ab: ");
    t.aufgabe("werkzeug_freigeben", &werkzeug_freigeben, {"marke", "ja"}, "Der Aufruf brach ab: ");
    t.aufgabe("plugin_entfernen", &plugin_entfernen, {"kennung"}, "Das Entfernen brach ab: ");
    t.aufgabe("plugin_pruefen", &plugin_pruefen, {"kennung"},
              Abbruchtext::fest("Die Prüfung ist abgerissen."));
    t.aufgabe("plugin_lizenzdatei", &plugin_lizenzdatei, {"kennung", "datei"},
              Abbruchtext::fest("Das Lesen ist abgerissen."));
    t.aufgabe("plugin_nachschub", &plugin_nachschub, {"kennung"},
              Abbruchtext::fest("Die Abfrage ist abgerissen."));
}

}  // namespace kelvo::shell
