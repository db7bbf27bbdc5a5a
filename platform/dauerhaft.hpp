#pragma once

// Files that survive a power loss. A rename or an unlink is only a change of
// the folder: until the folder itself is synced, the kernel may lose it even
// though the file's data are on the device. Every writer of user or program
// data goes through write, fsync, rename, fsync of the folder.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/deskriptor.hpp"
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

// A folder opened once: every step taken through it acts on that folder,
// even when a link is planted in its path meanwhile.
class OffenerOrdner {
  public:
    enum class Verweis { folgen, nicht_folgen };
    // With `nicht_folgen` a link as the last component of `pfad` is refused.
    [[nodiscard]] static std::expected<OffenerOrdner, IoFehler> oeffnen(
        const std::filesystem::path& pfad, Verweis verweis = Verweis::folgen);
    [[nodiscard]] int fd() const { return fd_.get(); }

  private:
    explicit OffenerOrdner(int fd) : fd_(fd) {}
    Deskriptor fd_;
    friend std::expected<OffenerOrdner, IoFehler> unterhalb_ordner_anlegen(
        const OffenerOrdner& ordner, std::string_view relativ);
};

// Opens `relativ` (components split at "/") beneath the folder with `openat2`: no component may
// be a link, ".." or leave the folder, whatever lies on disk meanwhile. `flags` as for open(2);
// O_CLOEXEC is always added. Answers the new descriptor, which the caller closes.
[[nodiscard]] std::expected<int, IoFehler> unterhalb_oeffnen(const OffenerOrdner& ordner,
                                                             std::string_view relativ, int flags,
                                                             mode_t modus = 0600);

// Creates the folders of `relativ` beneath the folder that are missing (mode 0700), each step
// through `unterhalb_oeffnen`, and answers the deepest as an opened folder.
[[nodiscard]] std::expected<OffenerOrdner, IoFehler> unterhalb_ordner_anlegen(
    const OffenerOrdner& ordner, std::string_view relativ);

// Replaces the entry `name` of the folder by `inhalt`. The bytes go to a
// temporary file of their own, ".kelvo-<16 hex>.tmp", created exclusively
// with `modus` (never through a link, never over a file that is there), are
// synced and renamed over `name`; then the folder is synced. A link named
// `name` is replaced itself, never what it points to. A failure removes the
// temporary file and leaves `name` as it was.
[[nodiscard]] std::expected<void, IoFehler> datei_ersetzen(const OffenerOrdner& ordner,
                                                           std::string_view name,
                                                           std::string_view inhalt,
                                                           mode_t modus = 0600);

// Creates `name` as `datei_ersetzen` writes it, but never over an entry that is there (also
// one created meanwhile): false then, and nothing is left behind.
[[nodiscard]] std::expected<bool, IoFehler> datei_neu_anlegen(const OffenerOrdner& ordner,
                                                              std::string_view name,
                                                              std::string_view inhalt,
                                                              mode_t modus = 0600);

// The same for `ziel` in the folder its path names.
[[nodiscard]] std::expected<void, IoFehler> datei_ersetzen(const std::filesystem::path& ziel,
                                                           std::string_view inhalt,
                                                           mode_t modus = 0600);

}  // namespace kelvo::platform
