#pragma once

// The temporary files of durable saves (".kelvo-<16 hex>.tmp", dauerhaft.hpp) that a killed
// process leaves beside its targets, in the user's folders too. Each process keeps a record of
// the temporary files it has open, locked while it lives, in a folder of the data directory;
// the next start removes what the records of dead processes name, and only when the file there
// is still the one recorded (same device, inode and birth time, a regular file, our name
// form). Files of a
// living process and files we never wrote stay. Without a record set up nothing is noted.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/verschluesselung.hpp"

namespace kelvo::platform {

struct Schreibrest {
    std::uint64_t geraet = 0;
    std::uint64_t inode = 0;
    // Nanoseconds since 1970 when the file came to be, 0 where the file system does not tell:
    // an inode number is given out again at once after a file goes.
    std::uint64_t entstanden = 0;
    std::string pfad;

    friend bool operator==(const Schreibrest&, const Schreibrest&) = default;
};

// The record's lines "+<device> <inode> <birth> <hex of the path>" (opened) and
// "-<device> <inode>" (renamed or removed): the entries still open. Damaged lines are skipped.
[[nodiscard]] std::vector<Schreibrest> schreibreste_lesen(std::string_view text);

// True for ".kelvo-" and 16 lower-case hex digits and ".tmp".
[[nodiscard]] bool schreibrest_name(std::string_view name);

// Removes what the records of dead processes in `ordner` name, and those records. Answers how
// many files went.
[[nodiscard]] std::expected<std::size_t, IoFehler> schreibreste_aufraeumen(
    const std::filesystem::path& ordner);

// Sets up this process's record in `ordner`, once per process; from then on every temporary
// file of a save is noted there while it exists.
[[nodiscard]] std::expected<void, IoFehler> schreibreste_aufzeichnen(
    const std::filesystem::path& ordner);

// Notes the temporary file `name` just created in the folder `ordner_fd`, open as `fd`;
// answers the entry to close with `schreibrest_schliessen`. Empty without a record (or when
// the folder's path cannot be told): then nothing is noted.
[[nodiscard]] std::optional<Schreibrest> schreibrest_oeffnen(int ordner_fd, int fd,
                                                             std::string_view name);
void schreibrest_schliessen(const Schreibrest& rest);

}  // namespace kelvo::platform
