#pragma once

// Desktop mode of the window host: WebKitGTK windows that share one web
// context. The interface is served under kelvo://app/, commands arrive
// through a script-message handler with reply. GTK and WebKit types stay in
// the .cpp file.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fenster/fenster.hpp"

namespace kelvo::platform {

// The origin of the interface's pages on the desktop.
inline constexpr std::string_view kDesktopUrsprung = "kelvo://app";

// True when GTK could be initialised: tried once per process, on a display that refuses the
// first connections for about three seconds.
[[nodiscard]] bool webkit_verfuegbar();

// Must run on the thread that runs the UI loop, after webkit_verfuegbar.
[[nodiscard]] std::expected<std::unique_ptr<Fensterhost>, std::string> webkit_host_starten(
    HostKonfig konfig);

}  // namespace kelvo::platform
