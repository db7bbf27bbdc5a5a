/*
 * Decides where the attachment tray lies, creates it for the current user alone and clears out
 * compartments that have grown old. The place comes from the environment, and the functions that
 * create or clear take it as a parameter. Clearing collects counts and messages in a report,
 * aufraeum_ausgabe turns that into log lines and perhaps a notice, and anhangfaecher_beim_start
 * runs both once after a short wait. Deletion is cautious throughout: an entry with a foreign
 * name, a link or an unknown age stays where it is.
 */
#include "app/dateien/anhangfaecher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/schlafen.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

// Shared by all the possible locations. After a change, anhang_ablageordner no longer leads to a
// tray under the former name, so its compartments stay uncleared.
constexpr std::string_view kOrdnername = "tarvex-anhaenge";
constexpr auto kSiebenTage = std::chrono::seconds(604'800);

// A variable that is set but empty counts as unset, so the choice of the tray moves on to the next
// candidate.
std::optional<std::string> umgebung(const char* name) {
    const char* wert = std::getenv(name);
    if (!wert || !*wert) return std::nullopt;
    return std::string(wert);
}

// A relative value is passed over, as the tray would otherwise depend on the working directory.
bool absolut(const std::optional<std::string>& p) { return p && !p->empty() && p->front() == '/'; }

std::string fehlertext(int fehlernummer) { return platform::systemfehler_text(fehlernummer); }

// The sum is in nanoseconds, while the system clock may tick more coarsely, hence the explicit
// cast.
std::chrono::system_clock::time_point als_zeitpunkt(const struct timespec& t) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

// The time of a compartment: the newest modification among its direct
// entries, its own for an empty one. Links are looked at, never followed.
std::expected<std::chrono::system_clock::time_point, int> fachzeit(const fs::path& fach) {
    const int fd = ::open(fach.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    DIR* d = ::fdopendir(fd);
    if (!d) {
        // errno is saved first because close may overwrite it. The descriptor is closed by hand
        // only on this path; after a successful fdopendir it belongs to the stream and closedir
        // closes it.
        const int e = errno;
        ::close(fd);
        return std::unexpected(e);
    }
    std::optional<std::chrono::system_clock::time_point> neueste;
    int fehler = 0;
    for (;;) {
        // readdir returns null both at the end and on failure. Clearing errno before each call is
        // what tells the two apart.
        errno = 0;
        const dirent* eintrag = ::readdir(d);
        if (!eintrag) {
            fehler = errno;
            break;
        }
        const std::string_view name(eintrag->d_name);
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(fd, eintrag->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fehler = errno;
            break;
        }
        const auto t = als_zeitpunkt(st.st_mtim);
        // With files changed nine and two days ago the compartment counts as two days old, so one
        // recent file protects the older ones beside it.
        if (!neueste || t > *neueste) neueste = t;
    }
    struct stat selbst {};
    // Must run before closedir, which also closes fd. It is needed only for an empty compartment,
    // and selbst is read below in just that case.
    if (!fehler && !neueste && ::fstat(fd, &selbst) != 0) fehler = errno;
    ::closedir(d);
    if (fehler) return std::unexpected(fehler);
    return neueste ? *neueste : als_zeitpunkt(selbst.st_mtim);
}

}  // namespace

AblageUmgebung ablage_umgebung_lesen() {
    return {umgebung("XDG_RUNTIME_DIR"), umgebung("XDG_CACHE_HOME"), umgebung("HOME"),
            static_cast<unsigned>(::geteuid())};
}

// The first absolute candidate wins: with a relative runtime directory and a cache of /c the tray
// is /c/tarvex-anhaenge. Nothing is created here. The temporary directory is shared between users,
// so there the user id becomes part of the name, as in tarvex-anhaenge-1000.
fs::path anhang_ablageordner(const AblageUmgebung& u) {
    if (absolut(u.xdg_runtime_dir)) return fs::path(*u.xdg_runtime_dir) / kOrdnername;
    if (absolut(u.xdg_cache_home)) return fs::path(*u.xdg_cache_home) / kOrdnername;
    if (absolut(u.home)) return fs::path(*u.home) / ".cache" / kOrdnername;
    std::error_code ec;
    auto tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / fmt::format("{}-{}", kOrdnername, u.uid);
}

fs::path anhang_ablageordner() { return anhang_ablageordner(ablage_umgebung_lesen()); }

std::expected<fs::path, std::string> anhang_ablageordner_anlegen(const fs::path& ordner) {
    std::error_code ec;
    // A failure here is not reported on its own, because the mkdir that follows then fails as well
    // and supplies the message.
    if (ordner.has_parent_path()) fs::create_directories(ordner.parent_path(), ec);
    // An existing entry is accepted for the moment; the checks below decide whether it may be
    // used.
    if (::mkdir(ordner.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(
            fmt::format("Der Ablageordner liess sich nicht anlegen: {}", fehlertext(errno)));
    }
    // An existing entry must be our own real directory: a link or a folder
    // of another user planted under this name is never used.
    struct stat st {};
    if (::lstat(ordner.c_str(), &st) != 0) {
        return std::unexpected(
            fmt::format("Der Ablageordner liess sich nicht anlegen: {}", fehlertext(errno)));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return std::unexpected(fmt::format(
            "Der Ablageordner {} gehört nicht diesem Benutzer — dort legt Fenra Kelvo nichts ab.",
            ordner.string()));
    }
    // Comes after the ownership check, so no foreign folder is altered. An own folder with 0755,
    // for example, is narrowed to 0700 rather than refused.
    if ((st.st_mode & 0777) != 0700 && ::chmod(ordner.c_str(), 0700) != 0) {
        return std::unexpected(
            fmt::format("Der Ablageordner liess sich nicht schützen: {}", fehlertext(errno)));
    }
    return ordner;
}

// Guards the deletion: exactly 16 lowercase hex digits, so "0123456789abcdef" passes and the same
// name with a capital F does not. Keys for compartments must keep to this form, or clearing treats
// them as foreign.
bool ist_fachname(std::string_view name) {
    if (name.size() != 16) return false;
    for (const char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

AnhangfachBericht anhangfaecher_raeumen(const fs::path& ordner,
                                        std::chrono::nanoseconds hoechstalter,
                                        std::chrono::system_clock::time_point jetzt) {
    AnhangfachBericht bericht;
    std::error_code ec;
    // A missing tray is the normal state before the first attachment and gives an empty report
    // without a message. A link in its place is not followed and ends the same way.
    if (!fs::is_directory(fs::symlink_status(ordner, ec))) return bericht;

    fs::directory_iterator liste(ordner, ec);
    if (ec) {
        bericht.meldungen.push_back(
            fmt::format("{} liess sich nicht lesen: {}", ordner.string(), fehlertext(ec.value())));
        return bericht;
    }
    for (auto it = liste; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            bericht.meldungen.push_back(fmt::format("Ein Eintrag in {} war unlesbar: {}",
                                                    ordner.string(), fehlertext(ec.value())));
            break;
        }
        const auto& eintrag = *it;
        std::error_code art_fehler;
        const auto art = eintrag.symlink_status(art_fehler);
        if (art_fehler) {
            bericht.meldungen.push_back(fmt::format("Ein Eintrag in {} war unlesbar: {}",
                                                    ordner.string(),
                                                    fehlertext(art_fehler.value())));
            continue;
        }
        // art describes the entry itself, so a link with a valid compartment name is not a
        // directory here and counts as foreign.
        if (!ist_fachname(eintrag.path().filename().string()) || !fs::is_directory(art)) {
            ++bericht.fremd;
            continue;
        }
        const auto zeit = fachzeit(eintrag.path());
        if (!zeit) {
            bericht.meldungen.push_back(
                fmt::format("Das Alter von {} war nicht zu ermitteln ({}) — es bleibt liegen.",
                            eintrag.path().string(), fehlertext(zeit.error())));
            ++bericht.behalten;
            continue;
        }
        // A compartment dated after jetzt is kept, for instance when the clock was set back. The
        // limit itself is already old enough: at exactly seven days it is cleared, one second
        // earlier it stays.
        if (*zeit > jetzt || jetzt - *zeit < hoechstalter) {
            ++bericht.behalten;
            continue;
        }
        std::error_code weg;
        fs::remove_all(eintrag.path(), weg);
        // Failure for one compartment does not stop the loop; it is counted as kept and the next
        // one gets its turn.
        if (weg) {
            bericht.meldungen.push_back(
                fmt::format("{} liess sich nicht räumen ({}) — vermutlich ist eine Datei daraus "
                            "gerade in einem Programm geöffnet.",
                            eintrag.path().string(), fehlertext(weg.value())));
            ++bericht.behalten;
        } else {
            ++bericht.geraeumt;
        }
    }
    return bericht;
}

AufraeumAusgabe aufraeum_ausgabe(const fs::path& ordner, const AnhangfachBericht& bericht) {
    AufraeumAusgabe aus;
    for (const auto& m : bericht.meldungen) aus.zeilen.push_back("Anhangfaecher: " + m);
    aus.zeilen.push_back(fmt::format("Anhangfaecher unter {}: {} geraeumt, {} behalten, {} fremd.",
                                     ordner.string(), bericht.geraeumt, bericht.behalten,
                                     bericht.fremd));
    // The notice is meant for a run that got nowhere, such as an unreadable tray. A single
    // compartment that could not be removed raises behalten to 1 and so appears in the lines
    // alone.
    if (bericht.geraeumt == 0 && bericht.behalten == 0 && bericht.fremd == 0 &&
        !bericht.meldungen.empty()) {
        aus.hinweis =
            fmt::format("Die abgelegten Anhänge unter {} liessen sich nicht aufräumen: {}",
                        ordner.string(), fmt::join(bericht.meldungen, " "));
    }
    return aus;
}

void anhangfaecher_beim_start(std::stop_token stop, const fs::path& ordner, Hinweisfach& hinweis) {
    // A false result ends the function before anything is touched. The stop request is not
    // consulted again once clearing has begun.
    if (!core::schlafen(stop, std::chrono::seconds(5))) return;
    const auto bericht =
        anhangfaecher_raeumen(ordner, kSiebenTage, std::chrono::system_clock::now());
    const auto aus = aufraeum_ausgabe(ordner, bericht);
    for (const auto& z : aus.zeilen) std::fprintf(stderr, "%s\n", z.c_str());
    if (aus.hinweis) hinweis_setzen_wenn_leer(hinweis, *aus.hinweis);
}

}  // namespace kelvo::app
