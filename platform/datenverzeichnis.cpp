#include "platform/datenverzeichnis.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/dauerhaft.hpp"
#include "platform/meldung.hpp"
#include "platform/utf8.hpp"

namespace kelvo::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* marker_aktiv = "efs.aktiv";
constexpr const char* marker_anfordern = "efs.anfordern";
constexpr const char* marker_fehler = "efs.fehler";

std::unexpected<IoFehler> errno_fehler() { return std::unexpected(IoFehler::aus_errno(errno)); }

const char* umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert != nullptr && *wert != '\0' ? wert : nullptr;
}

std::optional<fs::path> heimverzeichnis() {
    if (const char* home = umgebung("HOME")) return fs::path(home);
    long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> puffer(groesse > 0 ? static_cast<std::size_t>(groesse) : 16384);
    passwd eintrag{};
    passwd* gefunden = nullptr;
    if (::getpwuid_r(::getuid(), &eintrag, puffer.data(), puffer.size(), &gefunden) == 0 &&
        gefunden && gefunden->pw_dir && *gefunden->pw_dir) {
        return fs::path(gefunden->pw_dir);
    }
    return std::nullopt;
}

bool existiert(const fs::path& pfad) {
    struct stat info {};
    return ::lstat(pfad.c_str(), &info) == 0;
}

std::optional<std::string> text_lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    if (ein.bad()) return std::nullopt;
    std::string text = std::move(inhalt).str();
    if (!utf8_gueltig(text)) return std::nullopt;
    return text;
}

struct OrdnerSchliessen {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

fs::path data_dir() {
    if (const char* appdata = umgebung("APPDATA")) return fs::path(appdata) / "TARVEX";
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = umgebung("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "TARVEX";
    if (auto home = heimverzeichnis()) return *home / ".local" / "share" / "TARVEX";
    return fs::path("TARVEX");
}

namespace {

// `ordner` is `oben` or lies beneath it, compared by components.
bool liegt_in(const fs::path& ordner, const fs::path& oben) {
    auto o = ordner.begin();
    for (auto it = oben.begin(); it != oben.end(); ++it, ++o) {
        if (it->empty()) continue;  // a trailing separator
        if (o == ordner.end() || *o != *it) return false;
    }
    return true;
}

fs::path moeglichst_echt(const fs::path& p) {
    std::error_code ec;
    auto echt = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p.lexically_normal() : echt;
}

}  // namespace

std::optional<std::string> freigabe_verwehrt(const fs::path& ordner, const fs::path& datenordner) {
    const auto echt = moeglichst_echt(ordner);
    if (echt == echt.root_path())
        return "Bitte einen konkreten Arbeitsordner statt einer Laufwerkswurzel auswählen.";
    if (auto home = heimverzeichnis(); home && echt == moeglichst_echt(*home))
        return "Bitte einen konkreten Ordner statt des ganzen Benutzerordners auswählen.";
    // The data folder holds the databases, the sign-ins and the trusted keys: whoever may read
    // or write there, or in a folder around it, could read them or make a key trusted.
    const auto daten = moeglichst_echt(datenordner);
    if (liegt_in(echt, daten) || liegt_in(daten, echt))
        return "Der Ordner " + echt.string() +
               " enthält die Daten von Fenra Kelvo oder liegt in ihnen — er lässt sich nicht "
               "freigeben.";
    return std::nullopt;
}

std::string fremder_datenordner_text(const fs::path& ordner) {
    return "Der Datenordner " + ordner.string() +
           " gehört nicht diesem Benutzer — dort legt Fenra Kelvo nichts ab.";
}

std::expected<void, IoFehler> datenordner_eigentum_pruefen(const fs::path& ordner) {
    struct stat info {};
    if (::stat(ordner.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return errno_fehler();
    }
    if (info.st_uid != ::geteuid())
        return std::unexpected(
            IoFehler{IoFehler::Art::keine_berechtigung, fremder_datenordner_text(ordner)});
    return {};
}

bool datenordner_start_pruefen(const fs::path& ordner) {
    auto geprueft = datenordner_eigentum_pruefen(ordner);
    // Only a foreign owner stops the start; other failures surface where the
    // directory is used.
    if (geprueft || geprueft.error().art != IoFehler::Art::keine_berechtigung) return true;
    std::cerr << geprueft.error().meldung << '\n';
    meldungsfenster_zeigen("Fenra Kelvo – Datenschutz", geprueft.error().meldung,
                           MeldungsArt::fehler);
    return false;
}

namespace {

// Takes group and other rights from a regular file of this user, by path:
// SQLite may hold the file open, and closing any descriptor of a file drops
// every POSIX lock the process holds on it (SQLite's among them).
std::expected<void, IoFehler> privat_machen(const fs::path& pfad, bool verweis_folgen) {
    struct stat info {};
    const int r = verweis_folgen ? ::stat(pfad.c_str(), &info) : ::lstat(pfad.c_str(), &info);
    if (r != 0) return errno_fehler();
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return {};
    if ((info.st_mode & 077) != 0 && ::chmod(pfad.c_str(), info.st_mode & 0700) != 0)
        return errno_fehler();
    return {};
}

}  // namespace

std::expected<void, IoFehler> datenbankdatei_vorbereiten(const fs::path& datei) {
    if (auto geprueft = pfad_pruefen(datei); !geprueft) return geprueft;
    // Created only when missing: a descriptor of a new file is nobody's lock.
    int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        return errno_fehler();
    } else if (auto r = privat_machen(datei, true); !r) {
        return r;
    }
    for (const char* endung : {"-wal", "-shm"}) {
        fs::path neben = datei;
        neben += endung;
        (void)privat_machen(neben, false);
    }
    return {};
}

std::expected<void, IoFehler> datenverzeichnis_anlegen(const fs::path& ordner) {
    if (auto geprueft = pfad_pruefen(ordner); !geprueft) return geprueft;
    if (ordner.empty())
        return std::unexpected(IoFehler{IoFehler::Art::ungueltige_eingabe, "Leerer Dateipfad"});
    fs::path bisher;
    for (const auto& teil : ordner) {
        bisher /= teil;
        if (teil == "/" || teil == "." || teil == ".." || teil.empty()) continue;
        if (::mkdir(bisher.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) return errno_fehler();
        struct stat info {};
        if (::stat(bisher.c_str(), &info) != 0) return errno_fehler();
        if (!S_ISDIR(info.st_mode)) return std::unexpected(IoFehler::aus_errno(ENOTDIR));
    }
    // The directory itself, also one made earlier or reached through a link:
    // ours, and no one else may enter it.
    struct stat info {};
    if (::stat(ordner.c_str(), &info) != 0) return errno_fehler();
    if (info.st_uid != ::geteuid())
        return std::unexpected(
            IoFehler{IoFehler::Art::keine_berechtigung, fremder_datenordner_text(ordner)});
    if ((info.st_mode & 07777) != 0700 && ::chmod(ordner.c_str(), 0700) != 0) return errno_fehler();
    return {};
}

EfsStand efs_stand_lesen(const fs::path& ordner) {
    EfsStand stand;
    stand.aktiv = existiert(ordner / marker_aktiv);
    stand.angefordert = existiert(ordner / marker_anfordern);
    stand.fehler = text_lesen(ordner / marker_fehler);
    return stand;
}

std::expected<void, IoFehler> efs_verschluesselung_sicherstellen(const fs::path& pfad,
                                                                 const Laufwerksquellen& quellen) {
    auto status = efs_status_lesen(pfad, quellen);
    if (!status) return std::unexpected(status.error());
    if (*status) return {};
    return std::unexpected(IoFehler{IoFehler::Art::nicht_unterstuetzt, unverschluesselt_text});
}

std::expected<void, IoFehler> datenverzeichnis_schuetzen(const fs::path& pfad,
                                                         const Laufwerksquellen& quellen) {
    if (auto geprueft = pfad_pruefen(pfad); !geprueft) return geprueft;
    struct stat info {};
    if (::lstat(pfad.c_str(), &info) != 0) return errno_fehler();
    if (S_ISLNK(info.st_mode)) {
        return std::unexpected(
            IoFehler{IoFehler::Art::andere, "Verknüpfung im Datenverzeichnis: " + pfad.string()});
    }
    if (auto geschuetzt = efs_verschluesselung_sicherstellen(pfad, quellen); !geschuetzt) {
        return std::unexpected(
            IoFehler{geschuetzt.error().art, pfad.string() + ": " + geschuetzt.error().meldung});
    }
    if (!S_ISDIR(info.st_mode)) return {};

    std::unique_ptr<DIR, OrdnerSchliessen> ordner(::opendir(pfad.c_str()));
    if (!ordner) return errno_fehler();
    while (true) {
        errno = 0;
        const dirent* eintrag = ::readdir(ordner.get());
        if (eintrag == nullptr) {
            if (errno != 0) return errno_fehler();
            break;
        }
        const std::string_view name = eintrag->d_name;
        if (name == "." || name == "..") continue;
        if (auto weiter = datenverzeichnis_schuetzen(pfad / name, quellen); !weiter) return weiter;
    }
    return {};
}

std::expected<void, IoFehler> efs_beim_start_sichern(const fs::path& ordner,
                                                     const Laufwerksquellen& quellen) {
    const EfsStand stand = efs_stand_lesen(ordner);
    if (!stand.aktiv && !stand.angefordert) return {};

    auto schutz = datenverzeichnis_anlegen(ordner);
    if (schutz) schutz = datenverzeichnis_schuetzen(ordner, quellen);
    // Each marker step is durable before the next: the request marker goes
    // only once its result is on the device, or a power loss in between
    // would start the program unprotected without a word.
    if (schutz) {
        if (auto r = datei_ersetzen(ordner / marker_aktiv, "1"); !r) return r;
        if (stand.angefordert) {
            if (auto r = dauerhaft_entfernen(ordner / marker_anfordern); !r) return r;
        }
        return dauerhaft_entfernen(ordner / marker_fehler);
    }
    if (stand.aktiv) return schutz;
    // Only requested: start unprotected and leave the reason for the settings view.
    if (auto r = datei_ersetzen(ordner / marker_fehler, schutz.error().meldung); !r) return r;
    return dauerhaft_entfernen(ordner / marker_anfordern);
}

std::string efs_startmeldung(const std::string& fehlertext) {
    return "Fenra Kelvo konnte das Datenverzeichnis nicht verschlüsselt halten.\n\n" + fehlertext +
           "\n\nBitte Fenra Kelvo vollständig schließen und das Datenverzeichnis auf ein "
           "verschlüsseltes Laufwerk (LUKS/dm-crypt) oder in einen mit fscrypt verschlüsselten "
           "Ordner legen.\n\nDie vorhandenen Daten wurden nicht gelöscht. Fenra Kelvo startet "
           "nicht unverschlüsselt weiter.";
}

bool efs_start_pruefen(const fs::path& ordner, const Laufwerksquellen& quellen) {
    auto geprueft = efs_beim_start_sichern(ordner, quellen);
    if (geprueft) return true;
    const std::string text = efs_startmeldung(geprueft.error().meldung);
    std::cerr << text << '\n';
    meldungsfenster_zeigen("Fenra Kelvo – Datenschutz", text, MeldungsArt::fehler);
    return false;
}

std::expected<void, IoFehler> efs_anfordern(const fs::path& ordner,
                                            const Laufwerksquellen& quellen) {
    if (auto r = datenverzeichnis_anlegen(ordner); !r) return r;

    const auto seit_1970 = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(seit_1970).count();
    if (ns < 0)
        return std::unexpected(IoFehler{IoFehler::Art::andere, "Die Systemuhr steht vor 1970."});
    const fs::path probe =
        ordner / (".efs-probe-" + std::to_string(::getpid()) + "-" + std::to_string(ns));

    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno_fehler();
    ::close(fd);

    auto geschuetzt = efs_verschluesselung_sicherstellen(probe, quellen);
    const bool entfernt = ::unlink(probe.c_str()) == 0;
    const int entfernfehler = errno;
    if (!geschuetzt) return geschuetzt;
    if (!entfernt) return std::unexpected(IoFehler::aus_errno(entfernfehler));
    return datei_ersetzen(ordner / marker_anfordern, "1");
}

}  // namespace kelvo::platform
