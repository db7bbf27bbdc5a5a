#pragma once

// Reading a file that a path from outside names, without touching the
// program's own databases: SQLite's POSIX locks belong to the process and
// vanish when any descriptor of the file is closed, so a link such as
// a.txt → tarvex.db must never be opened for reading. The path is opened
// with O_PATH first (closing that drops no lock), checked on that
// descriptor, and only then reopened for reading through it.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <utility>

namespace kelvo::platform {

struct Lesedatei {
    int fd = -1;
    std::uint64_t groesse = 0;
    Lesedatei() = default;
    Lesedatei(const Lesedatei&) = delete;
    Lesedatei& operator=(const Lesedatei&) = delete;
    Lesedatei(Lesedatei&& o) noexcept : fd(std::exchange(o.fd, -1)), groesse(o.groesse) {}
    Lesedatei& operator=(Lesedatei&& o) noexcept;
    ~Lesedatei();
};

struct LesezugriffFehler {
    enum class Art : std::uint8_t {
        system,        // `fehlernummer` says why
        keine_datei,   // a folder, FIFO, device, …
        eigene_daten,  // one of the program's database files
    };
    Art art = Art::system;
    int fehlernummer = 0;
};

// A regular file opened for reading without waiting (a FIFO under the path
// would hold the caller for good), links followed.
[[nodiscard]] std::expected<Lesedatei, LesezugriffFehler> fremde_datei_oeffnen(
    const std::filesystem::path& pfad);

// Whether the file is tarvex.db or mitarbeiter.db of the data directory, or
// one of their -wal, -shm and -journal files; compared by device and inode.
[[nodiscard]] bool ist_eigene_datenbank(const struct stat& info);

}  // namespace kelvo::platform
