/*
 * Keeps small journal files whose contents change only by whole-file steps, and reports failures
 * as `IoFehler` values. A new entry is created through `datei_neu_anlegen`; a replacement is
 * written to a side file ending in ".neu" and renamed over the entry. Since a crash can leave such
 * a side file behind, `rest_von` recognises its name and `journalreste_abschliessen` settles it,
 * with the caller's `vorwaerts` deciding between old and new. No state is held between calls, so
 * everything needed for recovery lies in the folder itself.
 */
#include "platform/journaldatei.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/dauerhaft.hpp"
#include "platform/zufall.hpp"

namespace kelvo::platform {

namespace fs = std::filesystem;

namespace {

std::unexpected<IoFehler> fehler(int nummer) {
    return std::unexpected(IoFehler::aus_errno(nummer));
}

// Two digits per byte, high half first: 8 bytes give 16 digits, and 0xa7 becomes "a7". The result
// is empty when no random bytes could be had, which the caller must check. `rest_von` relies on
// this length and on lower case.
std::string zufallsendung() {
    static constexpr char hex[] = "0123456789abcdef";
    std::string endung;
    if (auto zufall = zufallsbytes(8)) {
        for (std::uint8_t b : *zufall) {
            endung.push_back(hex[b >> 4]);
            endung.push_back(hex[b & 15]);
        }
    }
    return endung;
}

}  // namespace

std::expected<void, IoFehler> journalordner_sichern(const fs::path& ordner) {
    std::error_code ec;
    if (fs::is_directory(ordner, ec)) return {};
    fs::create_directories(ordner, ec);
    if (ec) return fehler(ec.value());
    const fs::path oben = ordner.parent_path();
    return auf_platte_bringen(oben.empty() ? fs::path(".") : oben);
}

std::expected<bool, IoFehler> journaldatei_anlegen(const fs::path& pfad, std::string_view inhalt) {
    // Written under a temporary name and moved in whole: a power loss leaves
    // no entry or the whole one, never an empty file that reads as begun.
    const fs::path oben = pfad.parent_path();
    // A bare name such as "j" has an empty parent path, so "." stands in for it.
    auto ordner = OffenerOrdner::oeffnen(oben.empty() ? fs::path(".") : oben);
    if (!ordner) return std::unexpected(ordner.error());
    return datei_neu_anlegen(*ordner, pfad.filename().native(), inhalt);
}

std::expected<void, IoFehler> journaldatei_ueberschreiben(const fs::path& pfad,
                                                          std::string_view inhalt) {
    const std::string endung = zufallsendung();
    if (endung.empty()) return fehler(EIO);
    const fs::path neu = pfad.string() + "." + endung + ".neu";
    // O_EXCL refuses a name that is already taken, so an existing side file is never overwritten.
    const int fd = ::open(neu.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fehler(errno);
    auto geschrieben = schreiben_und_sichern(fd, inhalt);
    // The descriptor is closed in either case, but a close error counts only when the write
    // succeeded, so the first error is the one returned.
    if (::close(fd) != 0 && geschrieben) geschrieben = fehler(errno);
    if (!geschrieben) {
        ::unlink(neu.c_str());
        return geschrieben;
    }
    struct stat st {};
    // `lstat` judges a link itself, not its target. Without this check the rename would create an
    // entry that was missing.
    if (::lstat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno != 0 ? errno : EISDIR;
        ::unlink(neu.c_str());
        return fehler(e);
    }
    if (auto r = dauerhaft_umbenennen(neu, pfad); !r) {
        ::unlink(neu.c_str());
        return r;
    }
    return {};
}

std::expected<void, IoFehler> journaldatei_zuruecknehmen(const fs::path& pfad) {
    // An entry already gone counts as success, and the folder is still synced.
    if (::unlink(pfad.c_str()) != 0 && errno != ENOENT) return fehler(errno);
    const fs::path ordner = pfad.parent_path();
    return auf_platte_bringen(ordner.empty() ? fs::path(".") : ordner);
}

namespace {

// "<name>.<16 hex digits>.neu" → "<name>", as `journaldatei_ueberschreiben` names it.
std::optional<std::string> rest_von(std::string_view name) {
    constexpr std::string_view endung = ".neu";
    constexpr std::size_t zufall = 16;
    // The shortest match has 22 characters: "j.0123456789abcdef.neu" is a one-character name, a
    // dot, 16 digits and 4 for the ending. It yields "j".
    if (name.size() < zufall + endung.size() + 2 || !name.ends_with(endung)) return std::nullopt;
    name.remove_suffix(endung.size());
    const std::string_view hex = name.substr(name.size() - zufall);
    if (hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
    name.remove_suffix(zufall);
    if (!name.ends_with('.')) return std::nullopt;
    name.remove_suffix(1);
    return std::string(name);
}

}  // namespace

std::expected<void, IoFehler> journalreste_abschliessen(
    const fs::path& ordner,
    const std::function<std::optional<bool>(const std::optional<std::string>&, const std::string&)>&
        vorwaerts) {
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return {};
    // Collected first: the folder changes while the rests are settled.
    std::vector<std::pair<fs::path, fs::path>> reste;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        std::error_code art;
        const auto ziel = rest_von(it->path().filename().string());
        // `art` is separate from `ec`, so one entry whose type can't be read is skipped without
        // ending the scan.
        if (ziel && it->is_regular_file(art)) reste.emplace_back(it->path(), ordner / *ziel);
    }
    if (ec) return fehler(ec.value());
    bool geaendert = false;
    for (const auto& [rest, datei] : reste) {
        auto neu = journaldatei_lesen(rest);
        auto alt = journaldatei_lesen(datei);
        // A rest or entry that can't be read is left untouched; a missing entry is no error here
        // and reaches `vorwaerts` as none.
        if (!neu || !*neu || !alt) continue;
        const auto weiter = vorwaerts(*alt, **neu);
        if (!weiter) continue;
        // Renaming needs an existing entry as well as a true answer; otherwise the rest is
        // removed.
        if (*weiter && *alt) {
            if (auto r = dauerhaft_umbenennen(rest, datei); !r) return r;
        } else if (::unlink(rest.c_str()) != 0 && errno != ENOENT) {
            return fehler(errno);
        }
        geaendert = true;
    }
    // One sync at the end covers the removals, which don't sync the folder themselves.
    if (geaendert) return auf_platte_bringen(ordner);
    return {};
}

std::expected<std::optional<std::string>, IoFehler> journaldatei_lesen(const fs::path& pfad) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return fehler(errno);
    }
    std::string inhalt;
    char puffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, puffer, sizeof puffer);
        if (n < 0) {
            // A read interrupted by a signal is simply repeated.
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return fehler(e);
        }
        if (n == 0) break;
        inhalt.append(puffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(inhalt));
}

}  // namespace kelvo::platform
