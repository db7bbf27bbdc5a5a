#include "platform/verschluesselung.hpp"

#include <fcntl.h>
#include <linux/fscrypt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/systemfehler.hpp"

namespace kelvo::platform {

namespace fs = std::filesystem;

namespace {

constexpr long ecryptfs_magic = 0xf15f;
// A deeper stack of device mappings does not occur; the limit only guards
// against a cycle in a damaged sysfs view.
constexpr int hoechste_tiefe = 16;

IoFehler::Art art_aus_errno(int fehlernummer) {
    switch (fehlernummer) {
        case ENOENT:
        case ENOTDIR:
            return IoFehler::Art::nicht_gefunden;
        case EACCES:
        case EPERM:
            return IoFehler::Art::keine_berechtigung;
        case EINVAL:
            return IoFehler::Art::ungueltige_eingabe;
        default:
            return IoFehler::Art::andere;
    }
}

std::optional<std::string> datei_lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    if (ein.bad()) return std::nullopt;
    return std::move(inhalt).str();
}

std::optional<Geraetenummer> geraetenummer_lesen(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const auto doppelpunkt = text.find(':');
    if (doppelpunkt == std::string_view::npos) return std::nullopt;
    Geraetenummer nummer;
    const auto* anfang = text.data();
    const auto* mitte = anfang + doppelpunkt;
    const auto* ende = anfang + text.size();
    auto [rest1, fehler1] = std::from_chars(anfang, mitte, nummer.major);
    auto [rest2, fehler2] = std::from_chars(mitte + 1, ende, nummer.minor);
    if (fehler1 != std::errc{} || rest1 != mitte || fehler2 != std::errc{} || rest2 != ende) {
        return std::nullopt;
    }
    return nummer;
}

// cryptsetup names its mappings "CRYPT-<kind>-…"; verity and integrity
// mappings carry the same prefix but only check data, they do not hide it.
bool verschluesselnde_abbildung(std::string_view uuid) {
    if (!uuid.starts_with("CRYPT-")) return false;
    for (std::string_view nur_pruefend : {"CRYPT-VERITY-", "CRYPT-INTEGRITY-", "CRYPT-SUBDEV-"}) {
        if (uuid.starts_with(nur_pruefend)) return false;
    }
    return true;
}

std::string nummer_text(Geraetenummer g) {
    return std::to_string(g.major) + ":" + std::to_string(g.minor);
}

bool geraet_pruefen(Geraetenummer geraet, const Laufwerksquellen& quellen, int tiefe) {
    if (tiefe > hoechste_tiefe) return false;
    const fs::path eintrag = quellen.sys / "dev" / "block" / nummer_text(geraet);
    if (auto uuid = datei_lesen(eintrag / "dm" / "uuid"); uuid && verschluesselnde_abbildung(*uuid))
        return true;
    // A mapping over other devices (LVM, RAID, a partition mapping) is only
    // encrypted when every device under it is: one plain member may hold data.
    std::error_code fehler;
    bool hat_unterbau = false;
    for (fs::directory_iterator it(eintrag / "slaves", fehler), ende; !fehler && it != ende;
         it.increment(fehler)) {
        hat_unterbau = true;
        const auto text =
            datei_lesen(quellen.sys / "class" / "block" / it->path().filename() / "dev");
        const auto unten = text ? geraetenummer_lesen(*text) : std::nullopt;
        if (!unten || !geraet_pruefen(*unten, quellen, tiefe + 1)) return false;
    }
    if (hat_unterbau) return !fehler;
    // A partition's sysfs directory sits inside that of its disk; ".." is
    // resolved by the kernel behind the symbolic link, so no lexical folding.
    if (fs::exists(eintrag / "partition", fehler)) {
        if (const auto text = datei_lesen(eintrag / ".." / "dev")) {
            if (const auto disk = geraetenummer_lesen(*text); disk && *disk != geraet) {
                return geraet_pruefen(*disk, quellen, tiefe + 1);
            }
        }
    }
    return false;
}

std::string oktal_entschluesseln(std::string_view feld) {
    std::string text;
    text.reserve(feld.size());
    for (std::size_t i = 0; i < feld.size(); ++i) {
        if (feld[i] == '\\' && i + 3 < feld.size()) {
            const auto a = feld[i + 1], b = feld[i + 2], c = feld[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                text.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        text.push_back(feld[i]);
    }
    return text;
}

// Asks a directory only: fscrypt gives every file the policy of the
// directory it was made in, and opening a file to ask would drop every POSIX
// lock this process holds on it when the descriptor closes (SQLite's locks on
// its database, -wal and -shm among them).
std::optional<bool> fscrypt_richtlinie(const fs::path& pfad) {
    int fd = ::open(pfad.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    fscrypt_get_policy_ex_arg arg{};
    arg.policy_size = sizeof(arg.policy);
    int ergebnis = ::ioctl(fd, FS_IOC_GET_ENCRYPTION_POLICY_EX, &arg);
    if (ergebnis != 0 && errno == ENOTTY) {
        // Kernels before 5.4 know only the first form of the request.
        fscrypt_policy_v1 alt{};
        ergebnis = ::ioctl(fd, FS_IOC_GET_ENCRYPTION_POLICY, &alt);
    }
    ::close(fd);
    return ergebnis == 0;
}

}  // namespace

IoFehler IoFehler::aus_errno(int fehlernummer) {
    return IoFehler{art_aus_errno(fehlernummer), systemfehler_text(fehlernummer)};
}

std::expected<void, IoFehler> pfad_pruefen(const fs::path& pfad) {
    if (pfad.native().find('\0') != std::string::npos) {
        return std::unexpected(
            IoFehler{IoFehler::Art::ungueltige_eingabe, "Nullzeichen im Dateipfad"});
    }
    return {};
}

bool blockgeraet_verschluesselt(Geraetenummer geraet, const Laufwerksquellen& quellen) {
    return geraet_pruefen(geraet, quellen, 0);
}

std::optional<std::string> einhaengequelle(std::string_view mountinfo, Geraetenummer geraet) {
    const std::string gesucht = nummer_text(geraet);
    while (!mountinfo.empty()) {
        const auto zeilenende = mountinfo.find('\n');
        std::string_view zeile = mountinfo.substr(0, zeilenende);
        mountinfo = zeilenende == std::string_view::npos ? std::string_view{}
                                                         : mountinfo.substr(zeilenende + 1);

        std::vector<std::string_view> felder;
        std::size_t pos = 0;
        while (pos < zeile.size()) {
            const auto leer = zeile.find(' ', pos);
            const auto ende = leer == std::string_view::npos ? zeile.size() : leer;
            if (ende > pos) felder.push_back(zeile.substr(pos, ende - pos));
            pos = ende + 1;
        }
        if (felder.size() < 3 || felder[2] != gesucht) continue;
        // After the optional fields a lone "-" separates type, source and options.
        for (std::size_t i = 6; i + 2 < felder.size(); ++i) {
            if (felder[i] == "-") return oktal_entschluesseln(felder[i + 2]);
        }
    }
    return std::nullopt;
}

std::expected<bool, IoFehler> efs_status_lesen(const fs::path& pfad,
                                               const Laufwerksquellen& quellen) {
    if (auto geprueft = pfad_pruefen(pfad); !geprueft) return std::unexpected(geprueft.error());
    struct stat info {};
    if (::stat(pfad.c_str(), &info) != 0) return std::unexpected(IoFehler::aus_errno(errno));

    struct statfs dateisystem {};
    if (::statfs(pfad.c_str(), &dateisystem) == 0 && dateisystem.f_type == ecryptfs_magic)
        return true;

    // Anything but a directory is answered by the directory it sits in.
    const auto ordner = S_ISDIR(info.st_mode)    ? pfad
                        : pfad.has_parent_path() ? pfad.parent_path()
                                                 : fs::path{"."};
    if (fscrypt_richtlinie(ordner).value_or(false)) return true;

    const Geraetenummer geraet{::major(info.st_dev), ::minor(info.st_dev)};
    if (blockgeraet_verschluesselt(geraet, quellen)) return true;

    // btrfs, and any file system with an anonymous device number: the mount
    // table names the block device underneath.
    if (const auto text = datei_lesen(quellen.mountinfo)) {
        if (const auto quelle = einhaengequelle(*text, geraet);
            quelle && quelle->starts_with("/dev/")) {
            struct stat geraetinfo {};
            if (::stat(quelle->c_str(), &geraetinfo) == 0 && S_ISBLK(geraetinfo.st_mode)) {
                const Geraetenummer unten{::major(geraetinfo.st_rdev), ::minor(geraetinfo.st_rdev)};
                if (unten != geraet && blockgeraet_verschluesselt(unten, quellen)) return true;
            }
        }
    }
    return false;
}

}  // namespace kelvo::platform
