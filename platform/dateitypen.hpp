#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// The blocked extension (lower case, no dot, as the fixed table of executable,
// script, installer and link types spells it) that a file name, path or link
// carries in its last segment, also behind a ":" (alternate stream names);
// none otherwise. Pure text work.
[[nodiscard]] std::optional<std::string> gesperrte_endung(std::string_view name);

// The same for the kinds that a Linux desktop runs or installs when they are
// opened: desktop entries, shell scripts, self-extracting installers,
// AppImages and packages.
[[nodiscard]] std::optional<std::string> linux_gesperrte_endung(std::string_view name);

}  // namespace kelvo::platform
