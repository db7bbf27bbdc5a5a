/*
 * Writes, renames and removes files so that the change survives a power loss, and opens or creates
 * paths strictly beneath a folder that is held open. New content goes to a temporary file, is
 * synced, takes over the target name in one step, and then the folder is synced; both
 * datei_ersetzen and datei_neu_anlegen get this from ablegen. Working relative to the descriptor
 * of an OffenerOrdner keeps all steps in the same folder, even if its path is renamed meanwhile.
 * Failures come back as IoFehler values made from errno.
 */
#include "platform/dauerhaft.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/deskriptor.hpp"
#include "platform/schreibreste.hpp"
#include "platform/zufall.hpp"

namespace kelvo::platform {

namespace fs = std::filesystem;

namespace {

// Takes the number as an argument, so that the caller reads errno before a further call can
// overwrite it.
std::unexpected<IoFehler> fehler(int nummer) {
    return std::unexpected(IoFehler::aus_errno(nummer));
}

// A bare name such as a.txt has an empty parent path, which open would reject; the dot stands for
// the current directory instead.
fs::path ordner_von(const fs::path& pfad) {
    fs::path ordner = pfad.parent_path();
    return ordner.empty() ? fs::path(".") : ordner;
}

}  // namespace

// Leaves fd open for the caller to close. Success covers the content only: the name of a new file
// is durable once its folder has been synced too.
std::expected<void, IoFehler> schreiben_und_sichern(int fd, std::string_view text) {
    if (auto w = alles_schreiben(fd, text); !w) return fehler(w.error());
    if (::fsync(fd) != 0) return fehler(errno);
    return {};
}

// Serves files and folders alike, since fsync works on a descriptor opened for reading. Syncing a
// folder is what makes a rename or removal inside it last.
std::expected<void, IoFehler> auf_platte_bringen(const fs::path& pfad) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fehler(errno);
    const int ergebnis = ::fsync(fd);
    // Saved before close, which may set errno itself.
    const int nummer = errno;
    ::close(fd);
    if (ergebnis != 0) return fehler(nummer);
    return {};
}

// An error does not prove that nothing happened: when the sync of the folder fails, the rename has
// already taken place.
std::expected<void, IoFehler> dauerhaft_umbenennen(const fs::path& von, const fs::path& nach) {
    if (::rename(von.c_str(), nach.c_str()) != 0) return fehler(errno);
    return auf_platte_bringen(ordner_von(nach));
}

std::expected<void, IoFehler> dauerhaft_entfernen(const fs::path& pfad) {
    if (::unlink(pfad.c_str()) != 0) {
        // A file that is already gone counts as removed, and as nothing changed, the folder is not
        // synced.
        if (errno == ENOENT) return {};
        return fehler(errno);
    }
    return auf_platte_bringen(ordner_von(pfad));
}

std::expected<OffenerOrdner, IoFehler> OffenerOrdner::oeffnen(const fs::path& pfad,
                                                              Verweis verweis) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // O_NOFOLLOW concerns the last component only; links further up in the path are still
    // followed.
    if (verweis == Verweis::nicht_folgen) flags |= O_NOFOLLOW;
    const int fd = ::open(pfad.c_str(), flags);
    if (fd < 0) return fehler(errno);
    return OffenerOrdner(fd);
}

std::expected<int, IoFehler> unterhalb_oeffnen(const OffenerOrdner& ordner,
                                               std::string_view relativ, int flags, mode_t modus) {
    // The kernel reads the path up to the first NUL, so a name with one inside would open a
    // different, shorter path than the one given.
    if (relativ.empty() || relativ.find('\0') != std::string_view::npos) return fehler(EINVAL);
    open_how wie{};
    wie.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // O_TMPFILE shares its bits with O_DIRECTORY: a mode without a file to create is refused.
    const bool anlegen = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    wie.mode = anlegen ? modus : 0;
    // The kernel enforces the limit while it walks the path: an absolute path or one that climbs
    // out with .. fails, and so does a symbolic link in any component.
    wie.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const std::string pfad(relativ);
    long fd = -1;
    // EAGAIN comes back when a rename or mount going on at the same time keeps the kernel from
    // vouching for a .. component; asking again settles it, as after an interrupting signal.
    do {
        fd = ::syscall(SYS_openat2, ordner.fd(), pfad.c_str(), &wie, sizeof(wie));
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    if (fd < 0) return fehler(errno);
    return static_cast<int>(fd);
}

std::expected<OffenerOrdner, IoFehler> unterhalb_ordner_anlegen(const OffenerOrdner& ordner,
                                                                std::string_view relativ) {
    // A descriptor of its own for the starting folder, so that stufe can be replaced level by
    // level without touching the caller's. With an empty relativ this one is the result.
    auto aktuell = unterhalb_oeffnen(ordner, ".", O_RDONLY | O_DIRECTORY);
    if (!aktuell) return std::unexpected(aktuell.error());
    OffenerOrdner stufe(*aktuell);
    std::size_t anfang = 0;
    while (anfang < relativ.size()) {
        auto ende = relativ.find('/', anfang);
        if (ende == std::string_view::npos) ende = relativ.size();
        const auto teil = relativ.substr(anfang, ende - anfang);
        anfang = ende + 1;
        // Skips the empty parts of doubled or trailing slashes: a//b/ gives a and then b.
        if (teil.empty()) continue;
        if (teil == "." || teil == "..") return fehler(EINVAL);
        auto naechste = unterhalb_oeffnen(stufe, teil, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (!naechste && naechste.error().art == IoFehler::Art::nicht_gefunden) {
            const std::string name(teil);
            // EEXIST means that another process created the name since the attempt above. The
            // second open then decides whether it is a folder and not a link.
            if (::mkdirat(stufe.fd(), name.c_str(), 0700) != 0 && errno != EEXIST)
                return fehler(errno);
            naechste = unterhalb_oeffnen(stufe, teil, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        }
        if (!naechste) return std::unexpected(naechste.error());
        stufe = OffenerOrdner(*naechste);
    }
    return stufe;
}

namespace {

// Writes `inhalt` to a fresh temporary file of the folder and moves it to `name`: over what is
// there with `ersetzen`, else only when `name` is free (false, nothing left behind, when not).
std::expected<bool, IoFehler> ablegen(const OffenerOrdner& ordner, std::string_view name,
                                      std::string_view inhalt, mode_t modus, bool ersetzen) {
    // A name of our own that nobody can guess: a link or a file planted
    // beside the target is never met. It stays short, so that it fits
    // wherever the target's name fits.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return fehler(EINVAL);
    std::string neu;
    int fd = -1;
    // Draws a new name only when the last one was taken, at most eight times; any other error ends
    // the attempt. A name is 27 characters long: 7 of prefix, 16 hex digits from 8 bytes, 4 of
    // suffix.
    for (int versuch = 0; fd < 0 && versuch < 8; ++versuch) {
        auto zufall = zufallsbytes(8);
        if (!zufall) return fehler(EIO);
        static constexpr char kHex[] = "0123456789abcdef";
        neu = ".kelvo-";
        for (std::uint8_t b : *zufall) {
            neu += kHex[b >> 4];
            neu += kHex[b & 15];
        }
        neu += ".tmp";
        fd = ::openat(ordner.fd(), neu.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modus);
        if (fd < 0 && errno != EEXIST) return fehler(errno);
    }
    if (fd < 0) return fehler(EEXIST);
    // Noted until it is renamed or removed, so that the next start removes it after a kill.
    struct Vermerk {
        std::optional<Schreibrest> rest;
        // Runs on each return below, after the rename or removal of the temporary file has been
        // tried. Without a record there is nothing to close, and the write goes on regardless.
        ~Vermerk() {
            if (rest) schreibrest_schliessen(*rest);
        }
    } vermerk{schreibrest_oeffnen(ordner.fd(), fd, neu)};
    const std::string ziel(name);
    auto geschrieben = schreiben_und_sichern(fd, inhalt);
    // close can still report a write error, which must stop the rename; an earlier error is kept,
    // as it is the cause.
    if (::close(fd) != 0 && geschrieben) geschrieben = fehler(errno);
    bool frei = true;
    if (geschrieben && ersetzen &&
        ::renameat(ordner.fd(), neu.c_str(), ordner.fd(), ziel.c_str()) != 0)
        geschrieben = fehler(errno);
    if (geschrieben && !ersetzen &&
        ::renameat2(ordner.fd(), neu.c_str(), ordner.fd(), ziel.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without the flag: a hard link is just as exclusive.
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            // Fails with EEXIST when the name is taken, like the rename it replaces. On success
            // the file has two names until the temporary one is removed below.
            if (::linkat(ordner.fd(), neu.c_str(), ordner.fd(), ziel.c_str(), 0) != 0) {
                if (errno == EEXIST)
                    frei = false;
                else
                    geschrieben = fehler(errno);
            }
            ::unlinkat(ordner.fd(), neu.c_str(), 0);
        } else if (errno == EEXIST) {
            frei = false;
        } else {
            geschrieben = fehler(errno);
        }
    }
    // After the hard link way the temporary name is already gone, and the second removal then has
    // no effect.
    if (!geschrieben || !frei) {
        ::unlinkat(ordner.fd(), neu.c_str(), 0);
        if (!geschrieben) return std::unexpected(std::move(geschrieben.error()));
        return false;
    }
    // The file already stands under its name here, so an error means that its durability is
    // unknown, not that the target is unchanged.
    if (::fsync(ordner.fd()) != 0) return fehler(errno);
    return true;
}

}  // namespace

std::expected<void, IoFehler> datei_ersetzen(const OffenerOrdner& ordner, std::string_view name,
                                             std::string_view inhalt, mode_t modus) {
    auto r = ablegen(ordner, name, inhalt, modus, true);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

// The answer false means the name was taken and the file there is untouched. The kernel checks and
// places in one step, so of two callers with the same name only one gets true.
std::expected<bool, IoFehler> datei_neu_anlegen(const OffenerOrdner& ordner, std::string_view name,
                                                std::string_view inhalt, mode_t modus) {
    return ablegen(ordner, name, inhalt, modus, false);
}

std::expected<void, IoFehler> datei_ersetzen(const fs::path& ziel, std::string_view inhalt,
                                             mode_t modus) {
    // Opens the folder once and works from its descriptor; a missing folder is an error and is not
    // created. A path ending in a slash has an empty file name, which ablegen refuses with EINVAL.
    auto ordner = OffenerOrdner::oeffnen(ordner_von(ziel));
    if (!ordner) return std::unexpected(ordner.error());
    return datei_ersetzen(*ordner, ziel.filename().native(), inhalt, modus);
}

}  // namespace kelvo::platform
