#pragma once

// File names that come from outside (an attachment's name, a document the
// co-worker saves, a file asked for over the MCP server): made safe for every
// file system the program may write to, and checked for extensions that a
// desktop would run rather than open. Pure text operations; nothing here
// touches the file system.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dateitypen.hpp"

namespace kelvo::app {

// Every control character, `"*/:<>?\|`, the direction marks and the
// bidirectional embeddings, overrides and isolates become "_"; every other
// character stays, so the result has as many characters as the text.
[[nodiscard]] std::string dateiname_zeichen_ersetzen(std::string_view text);

// A safe file name: characters replaced, white space, dots and invisible
// characters trimmed from both ends, "Anhang" for nothing left, and a "_" in
// front of a reserved device name (con, prn, aux, nul, com1-9, lpt1-9).
[[nodiscard]] std::string sicherer_dateiname(std::string_view text);

// The blocked extension (lower case, without the dot) of the last segment of
// a name, path or link, also behind a ":" of an alternate data stream. The
// table is the platform's, which also guards the opening of files.

// The safe form of the wished name (or of the fallback when the wish is
// blank); refused with a German text when it ends in a blocked extension.
[[nodiscard]] std::expected<std::string, std::string> dateiname_pruefen(std::string_view wunsch,
                                                                        std::string_view ersatz);

}  // namespace kelvo::app
