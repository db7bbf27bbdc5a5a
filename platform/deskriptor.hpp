#pragma once

// An owned file descriptor and the steps taken through one: an entry of an open folder read
// without following it, names made, taken and removed in an open folder without ever replacing
// one, a folder's names read one by one, a file read piece by piece, a whole text written, a file
// or folder synced. Each answers errno on failure; the caller words it.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo::platform {

// A descriptor closed when the value goes; -1 holds none.
class Deskriptor {
  public:
    explicit Deskriptor(int fd = -1) : fd_(fd) {}
    Deskriptor(Deskriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Deskriptor& operator=(Deskriptor&& o) noexcept;
    Deskriptor(const Deskriptor&) = delete;
    Deskriptor& operator=(const Deskriptor&) = delete;
    ~Deskriptor();

    [[nodiscard]] int get() const { return fd_; }
    // Gives the descriptor up to a new owner; the value holds none then.
    [[nodiscard]] int abgeben() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Whether two entries are the same file: device and inode.
[[nodiscard]] inline bool gleiche_datei(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The entry `name` of the open folder, not followed; none when it is missing.
[[nodiscard]] std::optional<struct stat> eintrag_lesen(int ordner, const std::string& name);

// The entry `name` of the open folder, not followed, as a path through its folder would find
// it; none when it is missing, when a mount stands on it (the path would not cross it) or when
// the kernel cannot tell. Device, inode, mode, size and write time are filled.
[[nodiscard]] std::optional<struct stat> eintrag_ohne_einhaengung(int ordner,
                                                                  const std::string& name);

// Writes all of `bytes` to the open file, through interrupted and short writes; errno else.
[[nodiscard]] std::expected<void, int> alles_schreiben(int fd, std::string_view bytes);

// The open file's metadata now.
[[nodiscard]] std::expected<struct stat, int> stand_lesen(int fd);

// Whether nothing at all stands at `name` in the open folder: a link or an unreadable entry
// counts as something.
[[nodiscard]] bool eintrag_fehlt(int ordner, const std::string& name);

// Up to `puffer.size()` bytes from offset `ab`, through interrupted reads; 0 at the end.
[[nodiscard]] std::expected<std::size_t, int> lesen_ab(int fd, std::span<char> puffer,
                                                       std::uint64_t ab);

// Brings what was written to the open file or folder (a folder: its names) onto the device.
[[nodiscard]] std::expected<void, int> sichern(int fd);

// The folder `name` in the open folder. An entry already of that name is no failure: the
// next open below the folder tells what it is.
[[nodiscard]] std::expected<void, int> ordner_anlegen(int ordner, const std::string& name);

// A new file `name` in the open folder, open for reading and writing; any entry of that name,
// a link too, makes it fail.
[[nodiscard]] std::expected<Deskriptor, int> datei_neu_anlegen(int ordner, const std::string& name);

// Renames `von` in the folder `von_ordner` to `nach` in `nach_ordner` in one step, failing on
// an existing name (EINVAL, ENOSYS or ENOTSUP where the file system has no such rename, EXDEV
// across file systems).
[[nodiscard]] std::expected<void, int> umbenennen_ohne_ersetzen(int von_ordner,
                                                                const std::string& von,
                                                                int nach_ordner,
                                                                const std::string& nach);

// A second name `nach` in `nach_ordner` for the entry `von` of `von_ordner` (a hard link),
// failing on an existing name.
[[nodiscard]] std::expected<void, int> verknuepfen(int von_ordner, const std::string& von,
                                                   int nach_ordner, const std::string& nach);

// Removes the name `name` (not a folder) from the open folder.
[[nodiscard]] std::expected<void, int> name_entfernen(int ordner, const std::string& name);

// Whether the open file's file system keeps its times to the nanosecond (ext4, XFS, Btrfs,
// tmpfs): there a write always shows in the change time.
[[nodiscard]] bool feine_zeiten(int fd);

// The entry at `pfad`, its last component not followed.
[[nodiscard]] std::expected<struct stat, int> pfadeintrag_lesen(const std::filesystem::path& pfad);
// The file `pfad` names, links followed.
[[nodiscard]] std::expected<struct stat, int> pfadstand_lesen(const std::filesystem::path& pfad);

// The mount id of the entry `name` of the open folder (the folder itself for ""), not followed;
// none where the file system gives no handles.
[[nodiscard]] std::optional<int> einhaengung_lesen(int ordner, const std::string& name);

// The folder `name` of the open folder, to read; a link there is never followed: it fails as
// anything else but a folder does (ENOTDIR).
[[nodiscard]] std::expected<Deskriptor, int> unterordner_oeffnen(int ordner,
                                                                 const std::string& name);

// The names of an open folder one by one, "." and ".." left out, read on the descriptor it takes
// over (closed with it, also when the folder cannot be read).
class Ordnerlesung {
  public:
    explicit Ordnerlesung(Deskriptor ordner);
    Ordnerlesung(const Ordnerlesung&) = delete;
    Ordnerlesung& operator=(const Ordnerlesung&) = delete;
    ~Ordnerlesung();

    // errno when the folder could not be read, at the start or at the last `naechster`; else 0.
    [[nodiscard]] int fehler() const { return fehler_; }
    // The next name; none at the end and on a failure.
    [[nodiscard]] std::optional<std::string> naechster();
    // The folder's descriptor, for the steps below it; -1 when it could not be read.
    [[nodiscard]] int fd() const;

  private:
    void* ordner_ = nullptr;  // DIR*
    int fehler_ = 0;
};

}  // namespace kelvo::platform
