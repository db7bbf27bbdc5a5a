/*
 * Finds installed plugins on disk, loads their manifests, verifies packages against their checksum
 * list and removes them. Under the plugin root each plugin has a folder named by its id;
 * `aktuell.txt` in it names the version folder in use, and that folder holds `plugin.json`.
 * Loading follows this chain, and both the id and the version text are checked before they become
 * part of a path. To save repeated parsing, a caller can pass in an earlier manifest with its
 * exact bytes, and file stamps tell it whether the two files have changed since. Nothing is cached
 * here between calls except one read buffer per thread.
 */
#include "app/plugins/installiert.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "platform/datenverzeichnis.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

AppError ablage(std::string text) { return AppError::ablage(std::move(text)); }

// The whole file, or the errno of the failure.
std::expected<std::string, int> ganz_lesen(const char* pfad) {
    const int fd = ::open(pfad, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    std::string inhalt;
    char puffer[65536];
    for (;;) {
        const auto n = ::read(fd, puffer, sizeof puffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before `close`, which may overwrite `errno`, so that the caller learns why the
            // read failed.
            const int e = errno;
            ::close(fd);
            return std::unexpected(e);
        }
        // Zero bytes mean the end of the file. An empty file therefore gives an empty string, not
        // an error.
        if (n == 0) break;
        inhalt.append(puffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return inhalt;
}

std::expected<std::string, int> ganz_lesen(const fs::path& pfad) {
    return ganz_lesen(pfad.c_str());
}

// `a` and `b` joined as a path joins a relative part: a tool call builds its few paths as text,
// as a path would split every one into its parts again.
std::string verbunden(std::string_view a, std::string_view b) {
    // `/p` and `demo` give `/p/demo`, and so do `/p/` and `demo`; an empty `a` gives `b` alone.
    // Unlike the `/` of a path, an absolute `b` does not replace `a`: `/p` and `/x` give `/p//x`.
    std::string aus;
    aus.reserve(a.size() + 1 + b.size());
    aus.append(a);
    if (!aus.empty() && !aus.ends_with('/')) aus += '/';
    aus.append(b);
    return aus;
}

// Digests may be written in either case, so `AB` equals `ab`. The sizes are compared first because
// `std::equal` reads as many characters from `b` as `a` has.
bool hex_gleich(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto klein = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return klein(x) == klein(y);
           });
}

// `stat` follows links, so a link to a regular file counts as one. A missing file and a failed
// lookup both give false.
bool ist_datei(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ist_ordner(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The digest of one listed file, read beneath the version folder part by part.
std::expected<core::Sha256, int> datei_hash(const platform::OffenerOrdner& ordner,
                                            std::string_view pfad) {
    // The path is resolved from the already opened version folder, and a link in the last place is
    // not followed. Whatever makes opening fail is reported as ENOENT; only read errors keep their
    // own number.
    auto fd = platform::unterhalb_oeffnen(ordner, pfad, O_RDONLY | O_NOFOLLOW);
    if (!fd) return std::unexpected(ENOENT);
    ::posix_fadvise(*fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    core::Sha256Strom strom;
    // One buffer of 1 MiB per thread, reused for every file of a package. Being thread-local, it
    // cannot be overwritten by a check running on another thread; it stays allocated until its
    // thread ends.
    static thread_local std::string puffer(1 << 20, '\0');
    for (;;) {
        const auto n = ::read(*fd, puffer.data(), puffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(*fd);
            return std::unexpected(e);
        }
        if (n == 0) break;
        strom.dazu(std::string_view(puffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(*fd);
    return strom.fertig();
}

}  // namespace

std::string dateifehler_text(int fehlernummer) { return platform::systemfehler_text(fehlernummer); }

// The environment variable wins only if it names an existing folder; otherwise the result is
// `plugins` in the data directory, which need not exist yet. None is returned only when there is
// no data directory either.
std::optional<fs::path> plugin_verzeichnis() {
    if (const char* wert = std::getenv("TARVEX_PLUGINS"); wert && *wert) {
        fs::path p(wert);
        if (ist_ordner(p)) return p;
    }
    const auto daten = platform::data_dir();
    if (daten.empty()) return std::nullopt;
    return daten / "plugins";
}

// An id becomes a folder name, so the functions here that take one from outside run this before
// joining it to a path.
AppResult<void> kennung_pruefen(std::string_view kennung) {
    return textfeld_pruefen(kennung, kKennungZeichen, 40, "kennung");
}

namespace {

// The files the manifest names must be in the package.
AppResult<void> paketdateien_da(const fs::path& ordner, const Manifest& m) {
    // The `modell` part must be present for this kind of plugin. For a freshly parsed manifest,
    // `manifest_aus` calls `pruefen` before it comes here.
    if (m.art == PluginArt::modell) {
        const std::pair<const std::string*, std::string_view> dateien[] = {
            {&m.modell->gewichte, "gewichte"},
            {&m.modell->wortschatz, "wortschatz"},
            {&m.modell->aufbau, "aufbau"}};
        for (const auto& [pfad_im_paket, was] : dateien)
            if (!ist_datei(verbunden(ordner.native(), *pfad_im_paket)))
                return std::unexpected(
                    ablage(fmt::format("„{}“ nennt {} als {}, aber die Datei fehlt im Paket.",
                                       m.name, *pfad_im_paket, was)));
    } else if (!ist_datei(verbunden(ordner.native(), m.einstieg))) {
        return std::unexpected(ablage(fmt::format(
            "„{}“ nennt {} als Einstieg, aber die Datei fehlt im Paket.", m.name, m.einstieg)));
    }
    return {};
}

AppResult<Manifest> manifest_aus(const fs::path& ordner, const BekanntesManifest& bekannt) {
    const auto pfad = verbunden(ordner.native(), "plugin.json");
    auto text = ganz_lesen(pfad.c_str());
    if (!text)
        return std::unexpected(ablage(
            fmt::format("{} liess sich nicht lesen: {}", pfad, dateifehler_text(text.error()))));
    // The very bytes of a manifest read and checked before give that manifest again.
    if (bekannt.manifest != nullptr && *text == bekannt.text) {
        // Matching bytes save only the parsing and the checks of the manifest. The files it names
        // are looked up again, since they can vanish while `plugin.json` stays the same.
        if (auto r = paketdateien_da(ordner, *bekannt.manifest); !r)
            return std::unexpected(r.error());
        return *bekannt.manifest;
    }
    auto m = manifest_lesen(*text);
    if (!m)
        return std::unexpected(
            ablage(fmt::format("{} ist kein brauchbares Manifest: {}", pfad, m.error())));
    // The manifest's own checks come first, because the next step uses paths from it to look for
    // files.
    if (auto r = pruefen(*m); !r) return std::unexpected(r.error());
    if (auto r = paketdateien_da(ordner, *m); !r) return std::unexpected(r.error());
    return std::move(*m);
}

// Takes the outcome of reading `aktuell.txt` instead of reading it itself, so `plugin_laden` can
// try a root and pass on the text it already has. A failed read arrives here too and becomes the
// message that the plugin is not installed.
AppResult<InstalliertesPlugin> laden_unter(std::string_view wurzel, std::string_view kennung,
                                           std::expected<std::string, int> text,
                                           const BekanntesManifest& bekannt) {
    const auto plugin_ordner = verbunden(wurzel, kennung);
    if (!text)
        return std::unexpected(ablage(
            fmt::format("„{}“ ist nicht installiert ({} liess sich nicht lesen: {}).", kennung,
                        verbunden(plugin_ordner, "aktuell.txt"), dateifehler_text(text.error()))));
    const std::string fassung(core::utf8::trimmen(*text));
    if (auto r = textfeld_pruefen(fassung, kFassungZeichen, 60, "aktuell.txt"); !r)
        return std::unexpected(r.error());
    // Dots are allowed characters, as in `1.0.0`, so these two names need a test of their own: `.`
    // would mean the plugin's folder itself and `..` the root above it.
    if (fassung == "." || fassung == "..")
        return std::unexpected(ablage(fmt::format(
            "Das Plugin-Manifest ist unbrauchbar: „aktuell.txt“ ist kein Pfad im Paket ({}).",
            fassung)));
    fs::path ordner = verbunden(plugin_ordner, fassung);
    auto m = manifest_aus(ordner, bekannt);
    // Every call loads afresh: the version folder is looked at only when its manifest failed.
    if (!m && !ist_ordner(ordner))
        return std::unexpected(
            ablage(fmt::format("„{}“ verweist auf die Fassung {}, aber {} gibt es nicht.", kennung,
                               fassung, ordner.string())));
    if (!m) return std::unexpected(m.error());
    // The folder name and the id in the manifest must agree, or a package could be loaded under
    // the id of another plugin.
    if (m->kennung != kennung)
        return std::unexpected(
            ablage(fmt::format("Das Paket in {} nennt sich „{}“, liegt aber unter „{}“.",
                               ordner.string(), m->kennung, kennung)));
    return InstalliertesPlugin{std::move(ordner), std::move(*m)};
}

std::string aktuell_pfad(std::string_view wurzel, std::string_view kennung) {
    return verbunden(verbunden(wurzel, kennung), "aktuell.txt");
}

}  // namespace

AppResult<Manifest> plugin_manifest_lesen(const fs::path& ordner) {
    return manifest_aus(ordner, {});
}

AppResult<InstalliertesPlugin> plugin_laden(std::string_view kennung) {
    return plugin_laden(kennung, {});
}

namespace {

// A file replaced by renaming gets another inode, and one rewritten in place gets new times. The
// status change time is included because, unlike the modification time, a program cannot simply
// set it back.
std::optional<Dateikennung> dateikennung(const std::string& pfad) {
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) return std::nullopt;
    return Dateikennung{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size),
                        st.st_mtim.tv_sec,
                        st.st_mtim.tv_nsec,
                        st.st_ctim.tv_sec,
                        st.st_ctim.tv_nsec};
}

}  // namespace

std::optional<Manifestkennung> manifestkennung(const InstalliertesPlugin& p) {
    // The clock is read before the files are looked at. A file changed after this moment then
    // carries a stamp near or past `erfasst_ns`, which `manifestkennung_gilt` treats as too fresh.
    timespec jetzt{};
    ::clock_gettime(CLOCK_REALTIME, &jetzt);
    Manifestkennung k{(p.ordner.parent_path() / "aktuell.txt").string(),
                      (p.ordner / "plugin.json").string(),
                      {},
                      {},
                      jetzt.tv_sec * 1'000'000'000LL + jetzt.tv_nsec};
    auto a = dateikennung(k.aktuell_pfad);
    auto m = dateikennung(k.manifest_pfad);
    if (!a || !m) return std::nullopt;
    k.aktuell = *a;
    k.manifest = *m;
    return k;
}

bool manifestkennung_gilt(const Manifestkennung& k) {
    constexpr std::int64_t kTakt = 50'000'000;  // well above the kernel's coarse file clock
    // Two writes within one clock tick can leave the same stamp, so a file changed shortly before
    // the capture proves nothing. With a capture at 10.00 s, a change at 9.96 s is fresh (the
    // bound is 9.95 s) and one at 9.90 s is not. Both values are stored, so waiting does not help:
    // only a new capture can become valid.
    const auto frisch = [&](const Dateikennung& d) {
        return d.status_s * 1'000'000'000LL + d.status_ns >= k.erfasst_ns - kTakt;
    };
    if (frisch(k.aktuell) || frisch(k.manifest)) return false;
    // A file that is gone gives an empty optional, which never equals a stored stamp, so the
    // result is false.
    return dateikennung(k.aktuell_pfad) == k.aktuell && dateikennung(k.manifest_pfad) == k.manifest;
}

std::string manifesttext_lesen(const InstalliertesPlugin& p) {
    auto text = ganz_lesen(p.ordner / "plugin.json");
    if (!text) return {};
    // Changed since it was loaded: then these bytes never stand for that manifest.
    const auto m = manifest_lesen(*text);
    // The bytes are returned only if they parse to the manifest that was loaded; an empty string
    // means there is nothing to reuse.
    return m && *m == p.manifest ? std::move(*text) : std::string();
}

AppResult<InstalliertesPlugin> plugin_laden(std::string_view kennung,
                                            const BekanntesManifest& bekannt) {
    // A named plugin folder is read straight away; only when that fails is it asked whether the
    // folder is one at all, which decides between it and the data directory.
    if (const char* wert = std::getenv("TARVEX_PLUGINS"); wert && *wert && kennung_pruefen(kennung))
        if (auto text = ganz_lesen(aktuell_pfad(wert, kennung).c_str()))
            return laden_unter(wert, kennung, std::move(text), bekannt);
    // If the variable names a real folder, this is that same folder again, and the second read
    // supplies the error text. A plugin missing there is thus not searched for in the data
    // directory, which comes into play only when the variable is unset, empty or names no folder.
    const auto wurzel = plugin_verzeichnis();
    if (!wurzel) return std::unexpected(ablage(std::string(kKeinPluginOrt)));
    // The id names a folder: one that could climb out is never installed.
    if (auto r = kennung_pruefen(kennung); !r) return std::unexpected(r.error());
    return laden_unter(wurzel->native(), kennung,
                       ganz_lesen(aktuell_pfad(wurzel->native(), kennung).c_str()), bekannt);
}

// A plugin that cannot be loaded stays in the list as its error text, so one broken package does
// not hide the others. Without a plugin folder the list is empty. The order is that of the
// directory, which is unspecified.
std::vector<PluginLadung> plugins_auflisten() {
    std::vector<PluginLadung> liste;
    const auto wurzel = plugin_verzeichnis();
    if (!wurzel) return liste;
    std::error_code ec;
    fs::directory_iterator it(*wurzel, ec), ende;
    for (; !ec && it != ende; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_directory(ec2) || ec2) continue;
        const auto name = core::utf8::reparieren(it->path().filename().string());
        auto p = plugin_laden(name);
        if (p)
            liste.emplace_back(std::move(*p));
        else
            liste.emplace_back(appfehler_text(p.error()));
    }
    return liste;
}

// Works as a chain: the manifest holds the digest of `dateien.sha256`, and that list holds the
// digest of each file. The first mismatch ends the check. The result is the number of lines
// verified, so an empty list gives 0 and a path listed twice counts twice.
AppResult<std::uint64_t> paket_pruefen(const fs::path& ordner, const Manifest& manifest) {
    const auto liste_pfad = ordner / "dateien.sha256";
    auto liste = ganz_lesen(liste_pfad);
    if (!liste)
        return std::unexpected(
            ablage(fmt::format("{} liess sich nicht lesen: {}", liste_pfad.string(),
                               dateifehler_text(liste.error()))));
    const std::string_view vorsatz = "sha256:";
    if (manifest.pruefsumme.size() < vorsatz.size() || !manifest.pruefsumme.starts_with(vorsatz))
        return std::unexpected(ablage("Das Manifest nennt keine Prüfsumme der Form „sha256:…“."));
    const auto erwartet = std::string_view(manifest.pruefsumme).substr(vorsatz.size());
    // Taken over the raw bytes, before any repair or trimming, so even a changed line ending
    // shows.
    const auto gefunden = core::sha256_hex(*liste);
    if (!hex_gleich(erwartet, gefunden))
        return std::unexpected(
            ablage(fmt::format("Die Prüfliste von „{}“ passt nicht zum Manifest (erwartet {}, "
                               "gefunden {}). Das Paket ist "
                               "unterwegs verändert worden — bitte neu holen.",
                               manifest.name, erwartet, gefunden)));
    auto offen = platform::OffenerOrdner::oeffnen(ordner);
    if (!offen)
        return std::unexpected(ablage(
            fmt::format("{} liess sich nicht lesen: {}", ordner.string(), offen.error().text())));
    const auto text = core::utf8::reparieren(*liste);
    std::uint64_t zahl = 0;
    for (std::size_t anfang = 0; anfang < text.size();) {
        auto ende = text.find('\n', anfang);
        if (ende == std::string::npos) ende = text.size();
        std::string_view zeile(text.data() + anfang, ende - anfang);
        // Moved past the newline before the `continue` below, or a blank line would be read for
        // ever. A last line without a newline sets this beyond the end and finishes the loop.
        anfang = ende + 1;
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        zeile = core::utf8::trimmen(zeile);
        if (zeile.empty()) continue;
        // The digest ends at the first double space: in `ab12  index.html` it is found at 4, and
        // the path starts at 6. Later double spaces belong to the path.
        const auto trenner = zeile.find("  ");
        if (trenner == std::string_view::npos)
            return std::unexpected(
                ablage(fmt::format("Unbrauchbare Zeile in dateien.sha256: {}", zeile)));
        const auto digest = zeile.substr(0, trenner);
        const auto pfad = zeile.substr(trenner + 2);
        // The path comes from the package, so it is checked before any file is opened by it.
        if (auto r = paketpfad_pruefen(pfad, "dateien.sha256"); !r)
            return std::unexpected(r.error());
        auto hash = datei_hash(*offen, pfad);
        if (!hash)
            return std::unexpected(ablage(fmt::format("{} fehlt im Paket oder ist unlesbar: {}",
                                                      pfad, dateifehler_text(hash.error()))));
        if (!hex_gleich(digest, core::sha256_hex(*hash)))
            return std::unexpected(ablage(fmt::format(
                "{} stimmt nicht mit der Prüfliste überein — das Paket ist beschädigt.", pfad)));
        ++zahl;
    }
    return zahl;
}

// Adds up file lengths, not the blocks they take on disk. Entries that cannot be read are left
// out, so the sum can be too low, and a missing folder gives 0.
std::uint64_t ordner_groesse(const fs::path& ordner) {
    std::uint64_t summe = 0;
    std::error_code ec;
    fs::directory_iterator it(ordner, ec), ende;
    for (; !ec && it != ende; it.increment(ec)) {
        std::error_code ec2;
        if (it->is_symlink(ec2)) {
            // A link counts as itself; following it could count the same files twice or loop.
            continue;
        }
        if (it->is_directory(ec2)) {
            summe += ordner_groesse(it->path());
        } else {
            const auto g = it->file_size(ec2);
            if (!ec2) summe += g;
        }
    }
    return summe;
}

AppResult<PluginEntferntDto> plugin_paket_entfernen(std::string_view kennung) {
    const auto wurzel = plugin_verzeichnis();
    if (!wurzel) return std::unexpected(ablage(std::string(kKeinPluginOrt)));
    if (auto r = kennung_pruefen(kennung); !r) return std::unexpected(r.error());
    const auto ordner = *wurzel / std::string(kennung);
    std::error_code ec;
    // The link test is needed besides `ist_ordner`, which follows links and would accept one that
    // points to a folder.
    if (fs::is_symlink(ordner, ec) || !ist_ordner(ordner))
        return std::unexpected(ablage(fmt::format("„{}“ ist nicht installiert.", kennung)));
    PluginEntferntDto ergebnis;
    ergebnis.kennung = std::string(kennung);
    fs::directory_iterator it(ordner, ec), ende;
    for (; !ec && it != ende; it.increment(ec)) {
        std::error_code ec2;
        // Taking only folders keeps `aktuell.txt` out of the list of versions.
        if (it->is_directory(ec2) && !ec2)
            ergebnis.fassungen.push_back(it->path().filename().string());
    }
    // Sorted as text, so `10.0` comes before `9.0`. The versions and the size are gathered now
    // because the removal below leaves nothing to count.
    std::sort(ergebnis.fassungen.begin(), ergebnis.fassungen.end());
    ergebnis.bytes = ordner_groesse(ordner);
    // Deletes entry by entry, so after an error part of the folder may already be gone.
    fs::remove_all(ordner, ec);
    if (ec)
        return std::unexpected(ablage(
            fmt::format("„{}“ liess sich nicht entfernen ({}). Wahrscheinlich benutzt Fenra Kelvo "
                        "das Paket gerade — "
                        "bitte neu starten und noch einmal versuchen. Der Ordner liegt unter {}.",
                        kennung, dateifehler_text(ec.value()), ordner.string())));
    return ergebnis;
}

AppResult<std::string> plugin_lizenzdatei_lesen(std::string_view kennung, std::string_view datei) {
    // The name is joined to a path below, so just these two exact names are let through.
    if (datei != "LIZENZEN.md" && datei != "LIZENZ.txt")
        return std::unexpected(
            ablage(fmt::format("„{}“ ist keine Lizenzdatei eines Plugins.", datei)));
    auto p = plugin_laden(kennung);
    if (!p) return std::unexpected(p.error());
    auto text = ganz_lesen(p->ordner / std::string(datei));
    if (!text)
        return std::unexpected(ablage(fmt::format("„{}“ legt {} nicht bei ({}).", p->manifest.name,
                                                  datei, dateifehler_text(text.error()))));
    // Repairing changes only invalid UTF-8, so a difference means the file is not valid. It is
    // then refused, not shown with altered characters.
    if (core::utf8::reparieren(*text) != *text)
        return std::unexpected(ablage(fmt::format("„{}“ legt {} nicht bei ({}).", p->manifest.name,
                                                  datei, "kein gültiges UTF-8")));
    return std::move(*text);
}

}  // namespace kelvo::app
