#pragma once

// Files that survive a power loss. A rename or an unlink is only a change of
// the folder: until the folder itself is synced, the kernel may lose it even
// though the file's data are on the device. Every writer of user or program
// data goes through write, fsync, rename, fsync of the folder.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/verschluesselung.hpp"

namespace kelvo::platform {

// Writes all of `text` to an open file and flushes it to the device.
[[nodiscard]] std::expected<void, IoFehler> schreiben_und_sichern(int fd, std::string_view text);

// Flushes a file's data, or a folder's entries, to the device.
[[nodiscard]] std::expected<void, IoFehler> auf_platte_bringen(const std::filesystem::path& pfad);

// Renames a file the caller has synced over `nach`, then syncs the folder of
// `nach`, so that after a power loss either the old or the new file is there.
[[nodiscard]] std::expected<void, IoFehler> dauerhaft_umbenennen(const std::filesystem::path& von,
                                                                 const std::filesystem::path& nach);

// Removes a file and syncs its folder; a missing file is no error.
[[nodiscard]] std::expected<void, IoFehler> dauerhaft_entfernen(const std::filesystem::path& pfad);

// Replaces `ziel` by `inhalt`: written to "<ziel>.neu" (never through a link;
// created with `modus`), synced, renamed over `ziel`, folder synced. A
// failure removes the temporary file and leaves `ziel` as it was.
[[nodiscard]] std::expected<void, IoFehler> datei_ersetzen(const std::filesystem::path& ziel,
                                                           std::string_view inhalt,
                                                           mode_t modus = 0600);

}  // namespace kelvo::platform
