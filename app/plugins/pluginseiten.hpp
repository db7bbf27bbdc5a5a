#pragma once

// The pages of plugins and the relay's quarantine view, served under custom URI schemes: the
// registry of the plugins served since start with their checked bytes, the handler of every
// plugin scheme (with the page SDK's three files) and the handler of the scheme "quarantaene".
// Every handler answers once and never reports a failure: a refusal is a 404 page.

#include <string_view>
#include <vector>

#include "app/plugins/installiert.hpp"
#include "app/plugins/pluginliste.hpp"
#include "platform/fenster/fenster.hpp"

namespace kelvo::app {

// Inserted right before the first "</head>" of every served page (else at its start).
inline constexpr std::string_view kSdkMarke =
    "<link rel=stylesheet href=/_tarvex/ui.css><script src=/_tarvex/sdk.js></script>";
inline constexpr std::string_view kPluginSeiteFehlt =
    "Plugin-Seite nicht verfuegbar. Nach dem Einspielen Fenra Kelvo neu starten.";
inline constexpr std::string_view kRelmoraFehlt =
    "Relmora-Plugin bitte zuerst unter Einstellungen > Plugins installieren.";
inline constexpr std::size_t kSeiteHoechstens = 10'000'000;
inline constexpr std::size_t kSeitenpluginHoechstens = 30'000'000;

// Not empty, no leading "/", none of "%", ":", "\" and NUL, no empty, "." or ".." part. Paths
// are never decoded.
[[nodiscard]] bool relativer_pfad_zulaessig(std::string_view pfad);

// The registry from one listing of the installed plugins, in its order: each plugin with a `ui`
// whose package passes its check, whose every listed file lies beneath its folder, is at most
// 10,000,000 bytes (30,000,000 together) and matches its lower-case digest, and whose pages are
// all listed. A scheme claimed by two accepted plugins is served for neither.
[[nodiscard]] PluginsBeimStart plugins_beim_start_erfassen(const std::vector<PluginLadung>& liste);

// A request to the scheme `schema`: GET of a registered file (pages with the SDK tag) or of one
// of the SDK's files; everything else 404.
[[nodiscard]] platform::SchemaAntwort plugin_seite_liefern(const PluginsBeimStart& beim_start,
                                                           std::string_view schema,
                                                           const platform::SchemaAnfrage& anfrage);

// The quarantine view of the relay plugin "relmora", checked and read on every request.
[[nodiscard]] platform::SchemaAntwort quarantaene_seite_liefern(
    const platform::SchemaAnfrage& anfrage);

// The SDK's files embedded at build ("sdk.js", "ui.css", "font.woff2"); empty for another name.
[[nodiscard]] std::string_view seitenressource(std::string_view name);

}  // namespace kelvo::app
