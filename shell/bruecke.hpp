#pragma once

// The interface's frame as the shell sets it up: the content-security policy
// of its pages, the main window, and the window host's configuration around
// the command dispatcher. Start-up adds what it owns (close handling, custom
// URI schemes, where the web context keeps its data) and starts the host:
//
//   auto konfig = host_konfig(dispatcher);
//   konfig.schliessen_erbeten = ...;
//   auto host = platform::fensterhost_starten(std::move(konfig), platform::modus_waehlen());
//   dispatcher.fensterhost_setzen(host->get());
//   platform::ui_schleife_laufen();

#include <cstddef>
#include <memory>
#include <string_view>

#include "app/plugins/pluginliste.hpp"
#include "platform/fenster/fenster.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

// The policy of every HTML page of the interface.
inline constexpr std::string_view kInhaltsrichtlinie =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
    "media-src 'self' blob: http://127.0.0.1:*; font-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost; "
    "frame-src http://*.localhost http://editor.localhost editor: http://quarantaene.localhost "
    "quarantaene:";

// The composer takes files up to 25 MB (26,214,400 bytes), all of them together no more; they
// travel as Base64 inside the arguments of `senden` and `entwurf_speichern`.
inline constexpr std::size_t kAnhaengeHoechstens = 26'214'400;
// Those two commands take the Base64 of that much plus the usual room for the rest (text,
// recipients, JSON); every other command keeps `platform::kArgumentGrenze`.
inline constexpr std::size_t kVersandArgumentGrenze =
    (kAnhaengeHoechstens + 2) / 3 * 4 + platform::kArgumentGrenze;

// The arguments of `datei_ansehen`: 12 MiB as JSON numbers (four characters
// a byte) and 64 KiB for the rest.
inline constexpr std::size_t kDateiAnsehenGrenze = 4 * 12'582'912 + 65'536;

// The arguments of `diktat_hier`: a recording of at most 600 s (the page stops
// there), 19,200,044 bytes of WAV, as numbers, and 64 KiB for the rest.
inline constexpr std::size_t kDiktatGrenze = 4 * 19'200'044 + 65'536;

// The largest arguments of `befehl`.
[[nodiscard]] std::size_t argumentgrenze(std::string_view befehl);

// The main window `main`: the entry page at 1440 × 900, never smaller than
// 1100 × 700, titled "Fenra Kelvo".
[[nodiscard]] platform::FensterAngaben hauptfenster();

// One scheme per plugin served since start, named by its key; in desktop mode the main window
// may frame each of them.
void pluginschemata_eintragen(platform::HostKonfig& konfig,
                              std::shared_ptr<const app::PluginsBeimStart> beim_start);

// Handler, embedded interface, policy, main window, and the port of
// TARVEX_PORT for browser mode.
[[nodiscard]] platform::HostKonfig host_konfig(Dispatcher& dispatcher);

}  // namespace kelvo::shell
