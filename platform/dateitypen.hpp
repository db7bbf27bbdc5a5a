#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// Characters that may not begin or end a file name's part: white space, the
// full stop, the soft hyphen and the invisible joiners and spaces that can
// hide what a name really ends in.
[[nodiscard]] bool ist_randzeichen(char32_t z);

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
