/*
 * Opens files named by the user for reading and refuses folders, pipes, devices and the program's
 * own databases. A path first becomes an O_PATH descriptor, which pins the file without reading
 * it; ort_pruefen judges that descriptor and ort_oeffnen reopens it through /proc, so check and
 * reading concern the same inode. Paths below a given root go through darunter_oeffnen, which does
 * not leave that root. Own databases are recognised by device and inode from
 * eigene_daten_erfassen, not by the path given. Raw descriptors change hands on the way, and
 * ort_pruefen closes the one it receives on every refusal.
 */
#include "platform/nutzerdatei.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvo::platform {

namespace {

constexpr std::array<std::string_view, 2> kDatenbanken = {"tarvex.db", "mitarbeiter.db"};
// The empty entry stands for the database itself; the others are SQLite's side files, so
// "tarvex.db" also covers "tarvex.db-wal".
constexpr std::array<std::string_view, 4> kBegleiter = {"", "-wal", "-shm", "-journal"};

bool datenbankname(std::string_view name) {
    for (auto endung : {".db", ".db-wal", ".db-shm", ".db-journal"})
        if (name.ends_with(endung)) return true;
    return false;
}

// Collects the identities anew on each call, so databases created or opened since the last check
// count too. eigen_in is the counterpart for a collection made beforehand.
bool eigene_datenbank(const struct stat& ziel, const std::filesystem::path& datenordner) {
    for (const auto& [dev, ino] : eigene_daten_erfassen(datenordner).dateien)
        if (dev == static_cast<std::uint64_t>(ziel.st_dev) &&
            ino == static_cast<std::uint64_t>(ziel.st_ino))
            return true;
    return false;
}

// The result converts to any std::expected with this error type, whatever its value type. `nummer`
// stays 0 where no errno is behind the refusal.
std::unexpected<NutzerdateiFehler> fehler(NutzerdateiFehler::Art art, int nummer = 0) {
    return std::unexpected(NutzerdateiFehler{art, nummer});
}

}  // namespace

// Reads exactly the size noted at opening, so bytes appended later are left out. pread takes its
// offset explicitly and leaves the descriptor's position alone, which lets repeated calls start at
// 0 again. An empty file skips the loop and gives an empty string.
std::expected<std::string, int> Nutzerdatei::lesen() const {
    std::string bytes(static_cast<std::size_t>(groesse_), '\0');
    std::size_t gelesen = 0;
    while (gelesen < bytes.size()) {
        const auto n = ::pread(fd_.get(), bytes.data() + gelesen, bytes.size() - gelesen,
                               static_cast<off_t>(gelesen));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        // Shorter than it was: the rest is not there.
        if (n == 0) return std::unexpected(EIO);
        gelesen += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Unlike lesen(), this treats an early end as normal: asking for 512 bytes of a 100-byte file
// reads 100, then gets 0, and the string is cut to 100.
std::expected<std::string, int> Nutzerdatei::anfang_lesen(std::size_t n) const {
    std::string bytes(n, '\0');
    std::size_t gelesen = 0;
    while (gelesen < n) {
        const auto r =
            ::pread(fd_.get(), bytes.data() + gelesen, n - gelesen, static_cast<off_t>(gelesen));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::unexpected(errno);
        if (r == 0) break;
        gelesen += static_cast<std::size_t>(r);
    }
    bytes.resize(gelesen);
    return bytes;
}

namespace {

// Checks the place `ort` (an O_PATH descriptor, taken over): a regular file, not ours.
template <class Eigen>
std::expected<Nutzerort, NutzerdateiFehler> ort_pruefen(int ort, Eigen ist_eigen) {
    struct stat stand {};
    if (::fstat(ort, &stand) != 0) {
        // errno is saved first because close() may overwrite it.
        const int e = errno;
        ::close(ort);
        return fehler(NutzerdateiFehler::Art::system, e);
    }
    // Folders are told apart before the general test below, so the caller can report them as such.
    if (S_ISDIR(stand.st_mode)) {
        ::close(ort);
        return fehler(NutzerdateiFehler::Art::ordner);
    }
    // A pipe or device would block or never end.
    if (!S_ISREG(stand.st_mode)) {
        ::close(ort);
        return fehler(NutzerdateiFehler::Art::keine_datei);
    }
    // Judging by the descriptor's own stat data catches a database reached through a hard link or
    // another path.
    if (ist_eigen(stand)) {
        ::close(ort);
        return fehler(NutzerdateiFehler::Art::eigene_daten);
    }
    return Nutzerort(ort, stand);
}

// Opens the checked place for reading through itself, so nothing planted in between is
// followed.
template <class Eigen>
std::expected<Nutzerdatei, NutzerdateiFehler> ort_oeffnen(int ort, Eigen ist_eigen) {
    // `geprueft` has to live until the open below is done: the /proc path refers to its descriptor
    // number.
    auto geprueft = ort_pruefen(ort, ist_eigen);
    if (!geprueft) return std::unexpected(geprueft.error());
    // Non-blocking: a FIFO swapped in after the check still cannot hold the reader.
    const std::string ueber = "/proc/self/fd/" + std::to_string(geprueft->fd());
    const int fd = ::open(ueber.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const int e = errno;
    if (fd < 0) return fehler(NutzerdateiFehler::Art::system, e);
    struct stat geoeffnet {};
    // Compares the opened file with the one checked; a different identity or type ends in EIO. The
    // size is then taken from this newer stat.
    if (::fstat(fd, &geoeffnet) != 0 || !gleiche_datei(geoeffnet, geprueft->stand()) ||
        !S_ISREG(geoeffnet.st_mode)) {
        ::close(fd);
        return fehler(NutzerdateiFehler::Art::system, EIO);
    }
    return Nutzerdatei(fd, static_cast<std::uint64_t>(geoeffnet.st_size));
}

// A component walk for kernels without openat2: no link, no "..", no other device.
std::expected<int, int> schrittweise_oeffnen(int wurzel, std::string_view relativ, int flags) {
    struct stat oben {};
    if (::fstat(wurzel, &oben) != 0) return std::unexpected(errno);
    // Works on a duplicate, because the loop closes `aktuell` after every step and the caller's
    // `wurzel` must stay open.
    int aktuell = ::fcntl(wurzel, F_DUPFD_CLOEXEC, 0);
    if (aktuell < 0) return std::unexpected(errno);
    std::size_t pos = 0;
    while (true) {
        const auto ende = relativ.find('/', pos);
        // For "a/b.txt" the first round takes "a" and moves pos to 2, the second takes "b.txt" as
        // the last part. A leading, doubled or trailing slash yields an empty part and therefore
        // EINVAL.
        const std::string teil(
            relativ.substr(pos, ende == std::string_view::npos ? ende : ende - pos));
        const bool letzter = ende == std::string_view::npos;
        if (teil.empty() || teil == "..") {
            ::close(aktuell);
            return std::unexpected(teil.empty() ? EINVAL : EXDEV);
        }
        // Parts in the middle must be folders and are opened just as places to continue from; the
        // caller's flags apply to the last part.
        const int art = letzter ? (flags | O_NOFOLLOW) : (O_PATH | O_DIRECTORY | O_NOFOLLOW);
        const int naechstes = ::openat(aktuell, teil.c_str(), art | O_CLOEXEC);
        const int e = errno;
        ::close(aktuell);
        // With O_DIRECTORY and O_NOFOLLOW a link in the middle answers ENOTDIR. Turning that into
        // ELOOP gives it the code openat2 uses for links, which ort_unterhalb reports as
        // `verknuepfung`.
        if (naechstes < 0) return std::unexpected(e == ENOTDIR && !letzter ? ELOOP : e);
        struct stat s {};
        if (::fstat(naechstes, &s) != 0 || s.st_dev != oben.st_dev) {
            ::close(naechstes);
            return std::unexpected(EXDEV);
        }
        // O_PATH with O_NOFOLLOW opens a link itself instead of failing, so a link as the last
        // part is caught only here.
        if (S_ISLNK(s.st_mode)) {
            ::close(naechstes);
            return std::unexpected(ELOOP);
        }
        if (letzter) return naechstes;
        aktuell = naechstes;
        pos = ende + 1;
    }
}

}  // namespace

std::expected<int, int> darunter_oeffnen(int wurzel, std::string_view relativ, int flags) {
    if (relativ.empty() || relativ.find('\0') != std::string_view::npos)
        return std::unexpected(EINVAL);
    // Zeroed because openat2 rejects a non-zero mode when nothing is to be created.
    open_how wie{};
    wie.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    wie.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    const std::string pfad(relativ);
    long fd = -1;
    do {
        // EAGAIN is how the kernel says that a rename or mount elsewhere got in the way of
        // resolving ".." under RESOLVE_BENEATH; trying again is the expected answer.
        fd = ::syscall(SYS_openat2, wurzel, pfad.c_str(), &wie, sizeof(wie));
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    // ENOSYS comes from kernels without the call, EPERM often from container filters that block
    // it. A genuine EPERM lands here too and is then decided by the walk.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        return schrittweise_oeffnen(wurzel, relativ, flags);
    if (fd < 0) return std::unexpected(errno);
    return static_cast<int>(fd);
}

// Translates `zugriff` into open flags; the int argument below selects the overload above.
std::expected<Deskriptor, int> darunter_oeffnen(int wurzel, std::string_view relativ,
                                                Zugriff zugriff) {
    int flags = O_RDONLY;
    switch (zugriff) {
        case Zugriff::ordner:
            flags = O_RDONLY | O_DIRECTORY;
            break;
        case Zugriff::ort:
            flags = O_PATH;
            break;
        case Zugriff::ordnerort:
            flags = O_PATH | O_DIRECTORY;
            break;
        case Zugriff::lesen:
            // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer.
            flags = O_RDONLY | O_NONBLOCK;
            break;
    }
    auto fd = darunter_oeffnen(wurzel, relativ, flags);
    if (!fd) return std::unexpected(fd.error());
    return Deskriptor(*fd);
}

// Gathers device and inode pairs from two sources: the known names in the data folder, and files
// this process already holds open under a database name. The second source also finds databases
// outside the folder. Names that don't exist are skipped, and without /proc the first source has
// to do.
EigeneDaten eigene_daten_erfassen(const std::filesystem::path& datenordner) {
    EigeneDaten e;
    const auto merken = [&e](const struct stat& s) {
        e.dateien.emplace_back(static_cast<std::uint64_t>(s.st_dev),
                               static_cast<std::uint64_t>(s.st_ino));
    };
    for (auto db : kDatenbanken)
        for (auto endung : kBegleiter) {
            const auto pfad = datenordner / (std::string(db) + std::string(endung));
            struct stat s {};
            if (::stat(pfad.c_str(), &s) == 0) merken(s);
        }
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) return e;
    while (const dirent* eintrag = ::readdir(d)) {
        char* ende = nullptr;
        const long nummer = std::strtol(eintrag->d_name, &ende, 10);
        // Drops "." and "..", which are not descriptor numbers.
        if (ende == eintrag->d_name || *ende != '\0') continue;
        struct stat s {};
        if (::fstat(static_cast<int>(nummer), &s) != 0 || !S_ISREG(s.st_mode)) continue;
        // Mostly the databases found by name above: no need to read their link.
        if (std::ranges::find(e.dateien, std::pair{static_cast<std::uint64_t>(s.st_dev),
                                                   static_cast<std::uint64_t>(s.st_ino)}) !=
            e.dateien.end())
            continue;
        std::array<char, 4096> name{};
        const std::string link = std::string("/proc/self/fd/") + eintrag->d_name;
        // readlink adds no terminator, so the name's length comes from `n`.
        const auto n = ::readlink(link.c_str(), name.data(), name.size() - 1);
        if (n > 0 && datenbankname(std::string_view(name.data(), static_cast<std::size_t>(n))))
            merken(s);
    }
    ::closedir(d);
    return e;
}

namespace {

// Hands back a raw descriptor that the caller must pass on or close. Links and attempts to leave
// the root or its device get their own error kind; other failures stay `system` with their errno.
std::expected<int, NutzerdateiFehler> ort_unterhalb(int wurzel, std::string_view relativ) {
    auto ort = darunter_oeffnen(wurzel, relativ, O_PATH);
    if (ort) return *ort;
    const int e = ort.error();
    if (e == ELOOP || e == EXDEV) return fehler(NutzerdateiFehler::Art::verknuepfung, e);
    return fehler(NutzerdateiFehler::Art::system, e);
}

// The lambda keeps a reference, so `eigene` must outlive it. Both callers use it up within their
// own call.
auto eigen_in(const EigeneDaten& eigene) {
    return [&eigene](const struct stat& s) {
        for (const auto& [dev, ino] : eigene.dateien)
            if (dev == static_cast<std::uint64_t>(s.st_dev) &&
                ino == static_cast<std::uint64_t>(s.st_ino))
                return true;
        return false;
    };
}

}  // namespace

// Takes a ready-made collection, so checking many files below one root need not scan /proc for
// each.
std::expected<Nutzerdatei, NutzerdateiFehler> nutzerdatei_unterhalb_oeffnen(
    int wurzel, std::string_view relativ, const EigeneDaten& eigene) {
    auto ort = ort_unterhalb(wurzel, relativ);
    if (!ort) return std::unexpected(ort.error());
    return ort_oeffnen(*ort, eigen_in(eigene));
}

std::expected<Nutzerort, NutzerdateiFehler> nutzerort_unterhalb_pruefen(int wurzel,
                                                                        std::string_view relativ,
                                                                        const EigeneDaten& eigene) {
    auto ort = ort_unterhalb(wurzel, relativ);
    if (!ort) return std::unexpected(ort.error());
    return ort_pruefen(*ort, eigen_in(eigene));
}

std::expected<Nutzerdatei, NutzerdateiFehler> nutzerdatei_oeffnen(
    const std::filesystem::path& pfad, const std::filesystem::path& datenordner) {
    // No O_NOFOLLOW here: links in a path given directly are followed, and the checks apply to
    // their target.
    const int ort = ::open(pfad.c_str(), O_PATH | O_CLOEXEC);
    if (ort < 0) return fehler(NutzerdateiFehler::Art::system, errno);
    return ort_oeffnen(
        ort, [&datenordner](const struct stat& s) { return eigene_datenbank(s, datenordner); });
}

}  // namespace kelvo::platform
