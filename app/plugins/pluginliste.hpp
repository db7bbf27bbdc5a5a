#pragma once

// What the commands show of the installed plugins: the list entries, the
// office editor package loaded once at start, and the upkeep works (check,
// supply, removal, licence notices) that the commands run on the pool.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/plugins/installiert.hpp"
#include "app/plugins/manifest.hpp"
#include "app/plugins/sichten_plugins.hpp"
#include "platform/fenster/fenster.hpp"
#include "platform/pfadwache.hpp"

namespace kelvo::app {

// One plugin whose pages are served: its manifest at start and every file its check list names,
// by the path as the list writes it, with the bytes checked then.
struct Seitenplugin {
    Manifest manifest;
    std::map<std::string, std::string, std::less<>> dateien;
    std::string manifesttext;  // the bytes that gave `manifest`; empty: unknown
    // The files those bytes were read from, as they stood; none: unknown.
    std::optional<Manifestkennung> kennung;
    std::size_t wachgruppe = 0;  // those two files in `PluginsBeimStart::wache`
    // `plugin_rechte(manifest)`, taken once with it: a call while the files are unchanged goes
    // by these.
    std::vector<werkzeugruf::Werkzeugrecht> rechte;
};

// The plugins served since start, by their scheme. Filled once before the windows open
// (`plugins_beim_start_erfassen`, pluginseiten.hpp); an empty one serves and admits nobody.
struct PluginsBeimStart {
    std::map<std::string, Seitenplugin, std::less<>> nach_schema;
    // Sees the recorded manifest files untouched without walking their paths; none: by path.
    std::shared_ptr<platform::Pfadwache> wache;
};

// The entry recorded for the plugin id, whatever its scheme; null: none.
[[nodiscard]] const Seitenplugin* seitenplugin_von(const PluginsBeimStart& beim_start,
                                                   std::string_view kennung);

// The entry's two manifest files are still those the start read (`manifestkennung_gilt`).
[[nodiscard]] bool manifestdateien_wie_beim_start(const PluginsBeimStart& beim_start,
                                                  const Seitenplugin& eintrag);

// True when the start registry holds the manifest's scheme with an equal manifest.
[[nodiscard]] bool manifest_unveraendert(const PluginsBeimStart& beim_start, const Manifest& m);

// The office editor package as start-up found it: the plugin, or why it is not there.
using Editorpaket = std::variant<InstalliertesPlugin, std::string>;

// Loads "euro-office" and checks that it wants the scheme "editor"; runs once at start.
[[nodiscard]] Editorpaket editor_plugin_pruefen();

// The entries of `plugin_liste`, one per element of the listing, in its order.
[[nodiscard]] std::vector<PluginDto> plugin_eintraege_bauen(const std::vector<PluginLadung>& liste,
                                                            const Editorpaket& editor,
                                                            const PluginsBeimStart& beim_start,
                                                            const platform::Fensterhost& host);

// `plugin_editor`: from what start-up loaded; nothing is read.
[[nodiscard]] PluginEditorDto plugin_editor(const Editorpaket& editor,
                                            const platform::Fensterhost& host);

// The works behind `plugin_pruefen` and `plugin_nachschub`; failures as display texts.
[[nodiscard]] std::expected<std::string, std::string> plugin_pruefen_ausfuehren(
    std::string_view kennung);
[[nodiscard]] std::expected<PluginNachschubDto, std::string> plugin_nachschub_ausfuehren(
    std::string_view kennung);

}  // namespace kelvo::app
