#pragma once

// Which window may call which of the framework's plugin commands
// ("plugin:<plugin>|<command>"). The application's own commands are not
// listed: every top-level page of our own origin may call them, which the
// window host checks. The list is fixed by the program.

#include <span>
#include <string>
#include <string_view>

namespace kelvo::shell {

// One key of the allow-list with the window patterns that may call it.
struct Erlaubnis {
    std::string_view schluessel;
    std::span<const std::string_view> fenster;
};

// The 96 keys: 92 of the core plugins for every window of the application,
// and 4 of the updater for the ordinary windows but not the PC session.
[[nodiscard]] std::span<const Erlaubnis> erlaubnisliste();

// A glob over the whole label: `*` matches any run of characters, also an
// empty one; every other character matches itself.
[[nodiscard]] bool muster_passt(std::string_view muster, std::string_view text);

// Whether the window with this label may call the plugin command.
[[nodiscard]] bool plugin_befehl_erlaubt(std::string_view schluessel, std::string_view fenster);

// The framework's refusal: "Command <key> not allowed by ACL".
[[nodiscard]] std::string nicht_erlaubt_text(std::string_view schluessel);

}  // namespace kelvo::shell
