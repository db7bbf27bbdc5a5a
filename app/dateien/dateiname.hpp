#pragma once

// File names that come from outside (an attachment's name, a document the
// co-worker saves, a file asked for over the MCP server): made safe for every
// file system the program may write to, and checked for extensions that a
// desktop would run rather than open. Pure text operations; nothing here
// touches the file system.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::app {

// Every control character, `"*/:<>?\|`, the direction marks and the
// bidirectional embeddings, overrides and isolates become "_"; every other
// character stays, so the result has as many characters as the text.
[[nodiscard]] std::string dateiname_zeichen_ersetzen(std::string_view text);

// The most bytes a name may have on the file systems the program writes to.
inline constexpr std::size_t kDateinameHoechstBytes = 255;

// A safe file name: characters replaced, white space, dots and invisible
// characters trimmed from both ends, "Anhang" for nothing left, and a "_" in
// front of a reserved device name (con, prn, aux, nul, com1-9, lpt1-9). A
// name longer than kDateinameHoechstBytes loses the end of its stem, at a
// character boundary, and keeps its extension.
[[nodiscard]] std::string sicherer_dateiname(std::string_view text);

// The blocked extension (lower case, without the dot) of a name that is not
// saved: the Windows list of executable, script, installer and link types,
// then the kinds a Linux desktop runs or installs when they are opened. The
// tables are the platform's, which also guards the opening of files.
[[nodiscard]] std::optional<std::string> ablage_gesperrte_endung(std::string_view name);

// The safe form of the wished name (or of the fallback when the wish is
// blank); refused with a German text when it ends in a blocked extension.
[[nodiscard]] std::expected<std::string, std::string> dateiname_pruefen(std::string_view wunsch,
                                                                        std::string_view ersatz);

// The refusal of a name with a blocked extension.
[[nodiscard]] std::string gesperrte_endung_text(std::string_view name, std::string_view endung);

}  // namespace kelvo::app
