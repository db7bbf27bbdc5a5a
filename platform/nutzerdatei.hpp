#pragma once

// Reading a file the user named without harming our own databases: SQLite's
// locks belong to the process and go when any descriptor of their file is
// closed. The path is therefore first opened with O_PATH, whose closing
// drops no lock, and refused when it is one of our database files (by device
// and inode, so also through a link); only then is it opened for reading,
// through that same descriptor.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/deskriptor.hpp"

namespace kelvo::platform {

struct NutzerdateiFehler {
    // keine_datei: a pipe, socket or device, which would block or never end.
    // verknuepfung: a link, a mount or ".." on the way below a folder (ELOOP, EXDEV).
    enum class Art { eigene_daten, ordner, keine_datei, verknuepfung, system };
    Art art = Art::system;
    int fehlernummer = 0;  // system: errno
};

// An open file for reading; closed when it goes.
class Nutzerdatei {
  public:
    Nutzerdatei(int fd, std::uint64_t groesse) : fd_(fd), groesse_(groesse) {}
    Nutzerdatei(Nutzerdatei&&) noexcept = default;
    Nutzerdatei& operator=(Nutzerdatei&&) = delete;

    [[nodiscard]] int fd() const { return fd_.get(); }

    [[nodiscard]] std::uint64_t groesse() const { return groesse_; }
    // The whole file; errno on a failed read.
    [[nodiscard]] std::expected<std::string, int> lesen() const;
    // Up to `n` bytes from the start, fewer at the end of the file; errno on a failed read.
    [[nodiscard]] std::expected<std::string, int> anfang_lesen(std::size_t n) const;

  private:
    Deskriptor fd_;
    std::uint64_t groesse_;
};

// The place of a checked regular file as an O_PATH descriptor, with its metadata from the
// check; closed when it goes. Enough for a step that only names the file or compares it.
class Nutzerort {
  public:
    Nutzerort(int fd, const struct stat& stand) : fd_(fd), stand_(stand) {}
    Nutzerort(Nutzerort&&) noexcept = default;
    Nutzerort& operator=(Nutzerort&&) = delete;

    [[nodiscard]] int fd() const { return fd_.get(); }
    [[nodiscard]] const struct stat& stand() const { return stand_; }

  private:
    Deskriptor fd_;
    struct stat stand_;
};

// The database files of the data folder (tarvex.db, mitarbeiter.db and their -wal, -shm and
// -journal files) and every such file this process holds open elsewhere count as ours.
[[nodiscard]] std::expected<Nutzerdatei, NutzerdateiFehler> nutzerdatei_oeffnen(
    const std::filesystem::path& pfad, const std::filesystem::path& datenordner);

// Opens `relativ` ("/" between components) below the open folder `wurzel` with `flags`: no
// component may be a link, "..", or on another device (a mount), whatever is planted on disk
// meanwhile. Through openat2, else a component walk with O_NOFOLLOW and a device comparison.
// Answers the new descriptor (the caller closes it) or errno: ELOOP for a link, EXDEV for a
// mount or "..".
[[nodiscard]] std::expected<int, int> darunter_oeffnen(int wurzel, std::string_view relativ,
                                                       int flags);

// What a step opens below the folder for: a folder to read and sync, a place only named or
// compared (any entry, or a folder only), a file read without waiting on a pipe.
enum class Zugriff { ordner, ort, ordnerort, lesen };

// `darunter_oeffnen` for one of those uses, the descriptor owned.
[[nodiscard]] std::expected<Deskriptor, int> darunter_oeffnen(int wurzel, std::string_view relativ,
                                                              Zugriff zugriff);

// Our own database files as `nutzerdatei_oeffnen` counts them, taken once for many opens.
struct EigeneDaten {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> dateien;  // device, inode
};
[[nodiscard]] EigeneDaten eigene_daten_erfassen(const std::filesystem::path& datenordner);

// `nutzerdatei_oeffnen` for a file below an open folder, resolved by `darunter_oeffnen`.
[[nodiscard]] std::expected<Nutzerdatei, NutzerdateiFehler> nutzerdatei_unterhalb_oeffnen(
    int wurzel, std::string_view relativ, const EigeneDaten& eigene);

// The checks of `nutzerdatei_unterhalb_oeffnen` without opening the file for reading.
[[nodiscard]] std::expected<Nutzerort, NutzerdateiFehler> nutzerort_unterhalb_pruefen(
    int wurzel, std::string_view relativ, const EigeneDaten& eigene);

}  // namespace kelvo::platform
