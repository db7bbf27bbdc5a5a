/*
 * Writes attachment bytes to disk, lists folders, reads a picked file for attaching and gathers
 * the starting places of a file browser; failures come back as German texts. Both writers open the
 * target folder once without following a link, and the write and the size check that follows it
 * work relative to that open folder. The tray writer replaces an existing file, while the folder
 * writer does so only when told to and otherwise creates the name new. Listing by path opens a
 * descriptor and hands it to the function that reads, sorts and closes it. Nothing is kept in
 * memory between calls.
 */
#include "app/dateien/ablage.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dateien/anhangfaecher.hpp"
#include "app/dateien/dateiname.hpp"
#include "app/dateien/dateiorte.hpp"
#include "app/komposition/base64.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "dokument/dateiart.hpp"
#include "platform/dateitypen.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/nutzerdatei.hpp"
#include "platform/oeffnen.hpp"
#include "platform/systemfehler.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

// The lower-cased text after the last dot, without the dot: "a.JPEG" gives "jpeg", "x.tar.gz"
// gives "gz", ".md" gives "md". A name without a dot gives the empty string.
std::string endung_von(std::string_view name) {
    const auto punkt = name.rfind('.');
    return punkt == std::string_view::npos ? std::string()
                                           : platform::klein_ascii(name.substr(punkt + 1));
}

// Path bytes need not be UTF-8 on Linux, so they are repaired for messages and view fields. File
// calls keep the path itself, because a repaired name may differ from the one on disk.
std::string text(const fs::path& p) { return core::utf8::reparieren(p.string()); }

// Written to a new temporary file of the folder, synced, renamed over the
// target and the folder synced: after a power loss the file is the old or
// the whole new one, and nothing is ever written through a link.
std::expected<void, std::string> schreiben(const platform::OffenerOrdner& ordner,
                                           const fs::path& ziel,
                                           std::span<const std::uint8_t> daten) {
    // A view of the caller's bytes, not a copy. An empty span gives an empty view and so an empty
    // file.
    const std::string_view inhalt(reinterpret_cast<const char*>(daten.data()), daten.size());
    // Only the last component is passed on, to be resolved against the open folder; the full path
    // serves the message.
    if (auto r = platform::datei_ersetzen(ordner, ziel.filename().native(), inhalt); !r)
        return std::unexpected(
            fmt::format("„{}“ liess sich nicht schreiben: {}", text(ziel), r.error().text()));
    return {};
}

// Looks the entry up in the same open folder, so it sees the folder that was written to even if
// its path now leads elsewhere. Kind and size are compared, not the content: 3 bytes found of 4
// expected answers "(3 von 4 Byte)".
std::expected<void, std::string> pruefen_geschrieben(const platform::OffenerOrdner& ordner,
                                                     const fs::path& ziel, std::size_t soll) {
    struct stat st {};
    if (::fstatat(ordner.fd(), ziel.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(fmt::format("„{}“ steht nach dem Schreiben nicht da: {}", text(ziel),
                                           platform::systemfehler_text(errno)));
    const auto groesse = static_cast<std::uint64_t>(st.st_size);
    if (!S_ISREG(st.st_mode) || groesse != soll)
        return std::unexpected(fmt::format("„{}“ ist unvollstaendig geschrieben ({} von {} Byte).",
                                           text(ziel), groesse, soll));
    return {};
}

}  // namespace

// The JSON quoting keeps the borders between the three parts: "a","bc" and "ab","c" would be the
// same text if merely joined, but give different keys here.
std::string ablagefach_schluessel(std::string_view konto, std::string_view nachricht,
                                  std::string_view anhang) {
    try {
        // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing, so odd bytes in
        // an id still give a key. Other letters stay unescaped.
        return nlohmann::json::array(
                   {std::string(konto), std::string(nachricht), std::string(anhang)})
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

// Compartments are found again by this name alone, so any change to the constants or to the order
// of xor and multiply gives the same attachment another folder.
std::string ablagefach_name(std::string_view schluessel) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // The byte must be unsigned: as a signed char, 0xC3 would widen to 0xFFFFFFFFFFFFFFC3 and flip
    // the upper bits of the hash too.
    for (unsigned char c : schluessel) {
        h ^= c;
        // Overflow is intended; unsigned arithmetic keeps the lowest 64 bits.
        h *= 0x1000000001b3ULL;
    }
    // Padded with zeros, so every name has the same length.
    return fmt::format("{:016x}", h);
}

// The same key leads to the same compartment, so storing an attachment again under its name
// replaces the earlier file. Equal file names of different attachments are kept apart by their
// keys.
std::expected<fs::path, std::string> ablagefach_schreiben(const fs::path& ablage,
                                                          std::string_view schluessel,
                                                          std::string_view name,
                                                          std::span<const std::uint8_t> daten) {
    auto ordner = anhang_ablageordner_anlegen(ablage);
    if (!ordner) return std::unexpected(ordner.error());
    const fs::path fach = *ordner / ablagefach_name(schluessel);
    std::error_code e;
    // A directory that already exists is no error here, which lets a compartment be reused.
    // Whether the entry is a link is settled by the opening that follows.
    fs::create_directory(fach, e);
    if (e)
        return std::unexpected(fmt::format("Das Ablagefach „{}“ liess sich nicht anlegen: {}",
                                           text(fach), e.message()));
    // The tray is ours alone (0700); a compartment that is a link is not used.
    auto offen =
        platform::OffenerOrdner::oeffnen(fach, platform::OffenerOrdner::Verweis::nicht_folgen);
    if (!offen)
        return std::unexpected(fmt::format("Das Ablagefach „{}“ liess sich nicht anlegen: {}",
                                           text(fach), offen.error().text()));
    ::fchmod(offen->fd(), 0700);
    const fs::path ziel = fach / std::string(name);
    if (auto r = schreiben(*offen, ziel, daten); !r) return std::unexpected(r.error());
    if (auto r = pruefen_geschrieben(*offen, ziel, daten.size()); !r)
        return std::unexpected(r.error());
    return ziel;
}

// Checks run from the name to the folder to an existing target, and nothing is written until all
// have passed. The prefix "SCHON_DA:" lets a caller tell a taken name, where it can ask and retry
// with `ueberschreiben`, from a real failure.
std::expected<fs::path, std::string> datei_in_ordner_ablegen(const fs::path& ordner,
                                                             std::string_view name,
                                                             std::span<const std::uint8_t> daten,
                                                             bool ueberschreiben) {
    // Only a name that is already safe: one with a separator could leave the folder.
    if (sicherer_dateiname(name) != name)
        return std::unexpected(fmt::format("„{}“ ist kein zulässiger Dateiname.", name));
    // The name itself is checked here; the file behind an existing link is checked further down.
    if (auto gesperrt = ablage_gesperrte_endung(name))
        return std::unexpected(gesperrte_endung_text(name, *gesperrt));
    std::error_code e;
    if (!fs::is_directory(ordner, e))
        return std::unexpected(fmt::format("„{}“ ist kein Ordner.", text(ordner)));
    // Links in the chosen folder's own path are resolved first, so a folder reached through a link
    // is accepted. The canonical path then no longer ends in a link, and the opening below may
    // refuse one.
    const auto echt = fs::canonical(ordner, e);
    if (e)
        return std::unexpected(
            fmt::format("„{}“ liess sich nicht aufloesen: {}", text(ordner), e.message()));
    // Every later step acts on this one folder, whatever is planted in its
    // path meanwhile.
    auto offen =
        platform::OffenerOrdner::oeffnen(echt, platform::OffenerOrdner::Verweis::nicht_folgen);
    if (!offen)
        return std::unexpected(
            fmt::format("„{}“ liess sich nicht aufloesen: {}", text(ordner), offen.error().text()));
    // Built from the folder as the caller named it, so the answer and the messages show the path
    // the user knows; the write goes through the open folder.
    const fs::path ziel = ordner / std::string(name);
    struct stat stand {};
    // The entry itself is examined, so a link whose target is gone also counts as taken.
    if (::fstatat(offen->fd(), ziel.filename().c_str(), &stand, AT_SYMLINK_NOFOLLOW) == 0) {
        std::error_code e2;
        // Follows the entry if it is a link. A plain file resolves to itself and its parent stays
        // `echt`; a link "link.txt" to "../draussen.txt" resolves to a parent outside and is
        // refused, even when overwriting.
        const auto wohin = fs::weakly_canonical(echt / ziel.filename(), e2);
        if (!e2 && wohin.parent_path() != echt)
            return std::unexpected(
                fmt::format("„{}“ zeigt aus „{}“ hinaus — dorthin schreibt Fenra Kelvo nicht.",
                            text(ziel), text(ordner)));
        if (!e2) {
            // Covers a link inside the folder: "liesmich.txt" pointing to "start.sh" passes the
            // check of its own name but is caught by the ending of its target.
            if (auto gesperrt = ablage_gesperrte_endung(wohin.filename().string()))
                return std::unexpected(
                    fmt::format("„{}“ zeigt auf eine Datei mit der Endung {} — die überschreibt "
                                "Fenra Kelvo nicht.",
                                text(ziel), *gesperrt));
        }
        // Stands after the link checks, so the caller is not invited to overwrite a target that
        // would then be refused.
        if (!ueberschreiben) return std::unexpected("SCHON_DA:" + text(ziel));
        // A rename cannot put a file in place of a directory, so this is answered before any
        // temporary file is made.
        if (S_ISDIR(stand.st_mode))
            return std::unexpected(fmt::format("„{}“ liess sich nicht schreiben: {}", text(ziel),
                                               platform::systemfehler_text(EISDIR)));
    }
    if (ueberschreiben) {
        if (auto r = schreiben(*offen, ziel, daten); !r) return std::unexpected(r.error());
    } else {
        // The name may have been taken since the look above: the move itself refuses it.
        const std::string_view inhalt(reinterpret_cast<const char*>(daten.data()), daten.size());
        // Two layers of result: an error means the system refused the write, while a false value
        // means the name is taken.
        auto neu = platform::datei_neu_anlegen(*offen, ziel.filename().native(), inhalt);
        if (!neu)
            return std::unexpected(
                fmt::format("„{}“ liess sich nicht schreiben: {}", text(ziel), neu.error().text()));
        // The same answer as for a target seen earlier, so a name taken in between looks to the
        // caller like any other conflict.
        if (!*neu) return std::unexpected("SCHON_DA:" + text(ziel));
    }
    if (auto r = pruefen_geschrieben(*offen, ziel, daten.size()); !r)
        return std::unexpected(r.error());
    return ziel;
}

std::expected<OrdnerInhaltDto, std::string> ordnerinhalt_lesen(std::string_view pfad) {
    const std::string ordner(pfad);
    // stat follows links, so a link to a folder can be listed.
    struct stat st {};
    if (::stat(ordner.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::unexpected(fmt::format("„{}“ ist kein Ordner — oder nicht erreichbar.", pfad));
    // O_DIRECTORY makes the opening fail if the path has stopped being a folder since the check,
    // and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(fmt::format("„{}“ liess sich nicht lesen: {}", pfad,
                                           platform::systemfehler_text(errno)));
    return ordnerinhalt_aus(fd, pfad);
}

std::expected<OrdnerInhaltDto, std::string> ordnerinhalt_aus(int fd, std::string_view pfad) {
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        // Saved first, because close may overwrite errno.
        const int e = errno;
        ::close(fd);
        return std::unexpected(
            fmt::format("„{}“ liess sich nicht lesen: {}", pfad, platform::systemfehler_text(e)));
    }
    const fs::path ordner{std::string(pfad)};
    OrdnerInhaltDto aus;
    aus.pfad = core::utf8::reparieren(pfad);
    // The entries' paths as `ordner / name` gives them, without a path object per entry.
    std::string vorn = aus.pfad;
    // A path such as "/" or "/tmp/" has no filename part and already ends in a slash; "/tmp" gets
    // one added.
    if (ordner.has_filename()) vorn += '/';
    while (const ::dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // The cut falls in the order readdir delivers, before sorting, so a shortened list is not
        // the alphabetical beginning. A folder with exactly 5000 visible entries and nothing more
        // is not marked.
        if (aus.eintraege.size() == kOrdnerHoechstens) {
            aus.gekuerzt = true;
            break;
        }
        if (name.starts_with('.')) continue;
        // The entry itself: a link counts as a file with its own size, never walked through.
        struct stat st {};
        // An entry deleted since readdir returned it is left out rather than failing the whole
        // listing.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        OrdnerEintragDto eintrag;
        eintrag.name = core::utf8::reparieren(name);
        eintrag.pfad = vorn + eintrag.name;
        eintrag.ordner = S_ISDIR(st.st_mode);
        // Milliseconds since 1970: 5 s and 250,000,000 ns give 5250. Earlier times leave the field
        // unset.
        if (st.st_mtim.tv_sec >= 0)
            eintrag.geaendert = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 +
                                st.st_mtim.tv_nsec / 1'000'000;
        // Folders carry no size. The viewer's rule is asked with the raw name, not the repaired
        // one.
        if (!eintrag.ordner) {
            eintrag.groesse = static_cast<std::uint64_t>(st.st_size);
            eintrag.zeigbar = dokument::datei_ist_anzeigbar(name);
        }
        aus.eintraege.push_back(std::move(eintrag));
    }
    ::closedir(d);
    // Folders first, then by the lower-cased name; each key is made once, not at every
    // comparison.
    std::vector<std::tuple<bool, std::string, std::size_t>> schluessel;
    schluessel.reserve(aus.eintraege.size());
    // The flag is negated because false sorts before true, which puts folders first. The index
    // leads back to the entry.
    for (std::size_t i = 0; i < aus.eintraege.size(); ++i)
        schluessel.emplace_back(!aus.eintraege[i].ordner, core::klein(aus.eintraege[i].name), i);
    // Names that differ only in case, such as "A.txt" and "a.txt", have equal keys and keep their
    // reading order.
    std::ranges::stable_sort(schluessel, [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::vector<OrdnerEintragDto> sortiert;
    sortiert.reserve(aus.eintraege.size());
    // Each index occurs once in the keys, so no entry is moved from twice.
    for (const auto& s : schluessel) sortiert.push_back(std::move(aus.eintraege[std::get<2>(s)]));
    aus.eintraege = std::move(sortiert);
    // The root has no filename part, so its path serves as its name.
    const auto name = ordner.filename().string();
    aus.name = name.empty() ? aus.pfad : core::utf8::reparieren(name);
    // The root has no relative part and gets no way up; "/tmp" gets "/".
    if (ordner.has_relative_path() && ordner.parent_path() != ordner)
        aus.aufwaerts = text(ordner.parent_path());
    return aus;
}

std::string_view mime_fuer_endung(std::string_view name) {
    // The length must match the rows. With a larger number the spare rows would hold empty
    // endings, and a name without a dot would match one and get an empty type. The returned views
    // point into this static table and stay valid.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kArten{{
        {"pdf", "application/pdf"},
        {"txt", "text/plain"},
        {"md", "text/plain"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"bmp", "image/bmp"},
        {"svg", "image/svg+xml"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"mp4", "video/mp4"},
        {"mp3", "audio/mpeg"},
    }};
    const auto e = endung_von(name);
    for (const auto& [endung, art] : kArten)
        if (endung == e) return art;
    return "application/octet-stream";
}

// The file is opened first, and its kind and size are taken from that open file rather than from a
// second look at the path.
std::expected<AnhangVonPlatteDto, std::string> platten_anhang_lesen(
    std::string_view pfad, const std::filesystem::path& datenordner) {
    const fs::path datei{std::string(pfad)};
    auto offen = platform::nutzerdatei_oeffnen(datei, datenordner);
    if (!offen) {
        // No default branch, so the compiler can warn about an unhandled kind. The last two kinds
        // share the message below, which carries the system's error number.
        switch (offen.error().art) {
            case platform::NutzerdateiFehler::Art::eigene_daten:
                return std::unexpected(std::string(kEigeneDatenAnhang));
            case platform::NutzerdateiFehler::Art::ordner:
                return std::unexpected(fmt::format("„{}“ ist ein Ordner, keine Datei.", pfad));
            case platform::NutzerdateiFehler::Art::keine_datei:
                return std::unexpected(fmt::format("„{}“ ist nicht lesbar: {}", pfad,
                                                   platform::systemfehler_text(EINVAL)));
            case platform::NutzerdateiFehler::Art::verknuepfung:
            case platform::NutzerdateiFehler::Art::system:
                break;
        }
        return std::unexpected(
            fmt::format("„{}“ ist nicht lesbar: {}", pfad,
                        platform::systemfehler_text(offen.error().fehlernummer)));
    }
    const auto groesse = offen->groesse();
    const auto name = datei.filename().empty() ? std::string(pfad)
                                               : core::utf8::reparieren(datei.filename().string());
    // Checked before reading, so an oversized file is not loaded. The division drops the fraction:
    // 30,000,000 bytes are shown as 28 MB, the limit of 26,214,400 as 25 MB.
    if (groesse > kPlattenAnhangHoechstens)
        return std::unexpected(
            fmt::format("„{}“ ist {} MB gross — mehr als {} MB nimmt kaum ein Server an.", name,
                        groesse / 1'048'576, kPlattenAnhangHoechstens / 1'048'576));
    auto bytes = offen->lesen();
    if (!bytes)
        return std::unexpected(
            fmt::format("„{}“ liess sich nicht lesen: {}", pfad, std::strerror(bytes.error())));
    // Base64 turns 3 bytes into 4 characters, so a file at the limit becomes about 35 million
    // characters of text.
    return AnhangVonPlatteDto{name, std::string(mime_fuer_endung(name)), groesse,
                              base64_kodieren(*bytes)};
}

// The order of the calls is the order shown. English and German folder names are both tried, since
// either may exist, and both lead to the same label.
std::vector<DateiortDto> dateiorte_sammeln(const std::optional<fs::path>& heim) {
    std::vector<DateiortDto> orte;
    if (heim) {
        const auto& h = *heim;
        dateiort_anfuegen(orte, "Desktop", h / "Desktop");
        dateiort_anfuegen(orte, "Desktop", h / "Schreibtisch");
        dateiort_anfuegen(orte, "Dokumente", h / "Documents");
        dateiort_anfuegen(orte, "Dokumente", h / "Dokumente");
        dateiort_anfuegen(orte, "Downloads", h / "Downloads");
        dateiort_anfuegen(orte, "Bilder", h / "Pictures");
        dateiort_anfuegen(orte, "Bilder", h / "Bilder");
        std::error_code e;
        if (fs::is_directory(h / "OneDrive", e)) {
            dateiort_anfuegen(orte, "OneDrive", h / "OneDrive");
            dateiort_anfuegen(orte, "OneDrive · Dokumente", h / "OneDrive" / "Dokumente");
            dateiort_anfuegen(orte, "OneDrive · Dokumente", h / "OneDrive" / "Documents");
        }
        dateiort_anfuegen(orte, "Persönlicher Ordner", h);
    }
    // Linux has one root where Windows has drive letters.
    std::error_code e;
    if (fs::is_directory("/", e)) orte.push_back(DateiortDto{"/", "/", true});
    return orte;
}

std::vector<DateiortDto> dateiorte_sammeln() {
    const char* heim = std::getenv("HOME");
    // An empty HOME counts as none; otherwise "Desktop" and the rest would be looked up relative
    // to the working directory.
    return dateiorte_sammeln(heim && *heim ? std::optional<fs::path>(heim) : std::nullopt);
}

std::expected<void, std::string> ordner_zeigen(std::string_view pfad) {
    const std::string p(pfad);
    struct stat info {};
    // A NUL inside the text must be refused before stat, which would see only the part in front of
    // it and check another path than the one given.
    if (p.empty() || p.find('\0') != std::string::npos || ::stat(p.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return std::unexpected(std::string("Das ist kein Ordner."));
    // realpath writes up to PATH_MAX bytes into a buffer supplied by the caller.
    char kanonisch[PATH_MAX];
    if (::realpath(p.c_str(), kanonisch) == nullptr)
        return std::unexpected(platform::systemfehler_text(errno));
    // The canonical path is absolute and begins with "/", so the file manager cannot take it for
    // an option.
    auto r = platform::ordner_im_dateimanager_oeffnen(kanonisch);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

}  // namespace kelvo::app
