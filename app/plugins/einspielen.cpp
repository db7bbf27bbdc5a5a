/*
 * Turns a signed ZIP archive into an installed plugin version in two phases and repairs
 * interrupted installations at start. Preparing opens the archive once, checks signature, manifest
 * and installed version, and unpacks into a staging folder beside the versions; its result carries
 * all that the second phase needs. Putting in place works by renames inside the plugin's folder
 * and then writes aktuell.txt. The start-up pass reads the folder names `.neu-` and `.alt-` that
 * these renames leave behind, so both sides must agree on them. It has to run before an
 * installation begins, since it deletes staging folders.
 */
#include "app/plugins/einspielen.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "app/plugins/installiert.hpp"
#include "app/plugins/signatur.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/utf8.hpp"
#include "platform/dauerhaft.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

// plugin.json is the one entry held in memory.
constexpr std::uint64_t kManifestHoechstens = 1 << 20;
// 256 KiB for each read from an entry.
constexpr std::size_t kKopierpuffer = 1 << 18;

std::unexpected<AppError> ablage(std::string text) {
    return std::unexpected(AppError::ablage(std::move(text)));
}

// zip_discard closes the archive without writing anything back, which suits one opened read-only.
// It also closes the descriptor the archive has taken over.
struct ZipSchliessen {
    void operator()(zip_t* z) const { zip_discard(z); }
};
// Every Eintrag in this file lives in a narrower scope than the Zip it came from, so entries are
// closed before their archive.
struct EintragSchliessen {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, ZipSchliessen>;
using Eintrag = std::unique_ptr<zip_file_t, EintragSchliessen>;

// For a failed open, where only an error code exists and no archive to ask. The text is copied out
// before zip_error_fini frees what it may point into.
std::string zipfehler(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// The message belongs to the archive or entry; returning a std::string copies it, so it outlives a
// handle closed on the way out.
std::string zipfehler(zip_t* z) { return zip_error_strerror(zip_get_error(z)); }
std::string zipfehler(zip_file_t* f) { return zip_error_strerror(zip_file_get_error(f)); }

// Best effort: a path that does not exist is no error, and a failure is dropped because the
// callers have nothing better to report.
void weg(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// The staging folder goes, and the plugin's folder with it when nothing else lies there: an
// empty folder would show in the list as a broken package.
void staging_weg(const VorbereitetesPaket& p) {
    // The order matters: the plugin's folder can only be empty once the staging folder has gone.
    // With an installed version or a key file in it, the second call fails and changes nothing.
    weg(p.staging);
    std::error_code ec;
    fs::remove(p.plugin_ordner, ec);  // removes only an empty folder
}

// Creates a folder 0700; one that is there already is no failure.
std::expected<void, int> ordner_anlegen(const fs::path& p) {
    if (::mkdir(p.c_str(), 0700) == 0 || errno == EEXIST) {
        std::error_code ec;
        // symlink_status does not follow links, so a symbolic link under this name, even one to a
        // folder, gives ENOTDIR just as a plain file does.
        if (fs::is_directory(fs::symlink_status(p, ec))) return {};
        return std::unexpected(ENOTDIR);
    }
    return std::unexpected(errno);
}

// Reads plugin.json into memory with the limit applied twice: to the declared size, when the
// archive states one, and to the bytes that really come out. The second check runs after each
// read, so at most one buffer of 8,192 bytes goes beyond the limit before the refusal.
std::expected<std::string, std::string> manifest_aus_archiv(zip_t* z, zip_int64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return std::unexpected(zipfehler(z));
    if ((st.valid & ZIP_STAT_SIZE) && st.size > kManifestHoechstens)
        return std::unexpected(std::string("zu gross"));
    Eintrag f(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0));
    if (!f) return std::unexpected(zipfehler(z));
    std::string text;
    char puffer[8192];
    for (;;) {
        const auto n = zip_fread(f.get(), puffer, sizeof puffer);
        if (n < 0) return std::unexpected(zipfehler(f.get()));
        if (n == 0) break;
        text.append(puffer, static_cast<std::size_t>(n));
        if (text.size() > kManifestHoechstens) return std::unexpected(std::string("zu gross"));
    }
    return text;
}

// Copies one entry into an open file, never more than the archive declares.
std::expected<void, std::string> eintrag_kopieren(zip_file_t* f, int ziel,
                                                  std::uint64_t angegeben) {
    // Allocated once per thread and reused for every entry, instead of 256 KiB anew for each file.
    static thread_local std::string puffer(kKopierpuffer, '\0');
    std::uint64_t geschrieben = 0;
    for (;;) {
        const auto n = zip_fread(f, puffer.data(), puffer.size());
        if (n < 0) return std::unexpected(zipfehler(f));
        if (n == 0) break;
        const auto laenge = static_cast<std::uint64_t>(n);
        // Checked before the write, so the file never grows past the declared size. With 300,000
        // declared and a full first read of 262,144, a second read of 37,856 fits exactly; one
        // byte more is refused with nothing of that second read written.
        if (geschrieben + laenge > angegeben)
            return std::unexpected(std::string("Der Eintrag ist grösser, als das Archiv angibt."));
        // write may take fewer bytes than offered, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        for (std::size_t pos = 0; pos < laenge;) {
            const auto w = ::write(ziel, puffer.data() + pos, laenge - pos);
            if (w < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(dateifehler_text(errno));
            }
            pos += static_cast<std::size_t>(w);
        }
        geschrieben += laenge;
    }
    // Too few bytes are a failure as well, which keeps the declared sizes summed in entpacken
    // equal to what was written.
    if (geschrieben != angegeben)
        return std::unexpected(std::string("Der Eintrag ist kleiner, als das Archiv angibt."));
    return {};
}

// Counts files only: folder entries add neither to the number nor to the bytes.
struct Entpackt {
    std::uint64_t dateien = 0;
    std::uint64_t bytes = 0;
};

// Unpacks every entry beneath the staging folder, which must exist already. The first failure ends
// the run and leaves the files written so far; the caller removes the whole folder.
AppResult<Entpackt> entpacken(zip_t* z, const fs::path& staging) {
    auto ordner =
        platform::OffenerOrdner::oeffnen(staging, platform::OffenerOrdner::Verweis::nicht_folgen);
    if (!ordner)
        return ablage(fmt::format("{} liess sich nicht anlegen: {}", staging.string(),
                                  ordner.error().text()));
    Entpackt e;
    const auto zahl = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < zahl; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // Opened before its name is looked at, so an entry that cannot be opened, even a folder,
        // fails the whole package instead of being left out.
        Eintrag f(zip_fopen_index(z, index, 0));
        if (!f)
            return ablage(fmt::format("Eintrag {} im Archiv ist unlesbar: {}", i, zipfehler(z)));
        zip_stat_t st;
        zip_stat_init(&st);
        const char* roh = zip_get_name(z, index, ZIP_FL_ENC_GUESS);
        // Without a declared size neither the sum below nor the comparison in eintrag_kopieren
        // would have a figure to work with.
        if (!roh || zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return ablage(fmt::format("Eintrag {} im Archiv ist unlesbar: {}", i, zipfehler(z)));
        const std::string_view roher_name(roh);
        std::string name(roher_name);
        // Brought to one form before the check, so that paketpfad_pruefen judges the same text the
        // paths are built from: `ui\js\` becomes `ui/js`. A name of slashes alone ends up empty
        // and is skipped.
        std::replace(name.begin(), name.end(), '\\', '/');
        while (name.ends_with('/')) name.pop_back();
        if (name.empty()) continue;
        if (auto r = paketpfad_pruefen(name, "Archiveintrag"); !r)
            return std::unexpected(r.error());
        const auto ziel = staging / name;
        // Splits at the last slash: `ui/js/app.js` gives the parent `ui/js` and the file `app.js`,
        // while `plugin.json` has an empty parent.
        const auto schnitt = name.rfind('/');
        const std::string eltern =
            schnitt == std::string::npos ? std::string() : name.substr(0, schnitt);
        // Asks the raw name, because the trailing slash that marks a folder has been cut from
        // `name` by now.
        const bool ist_ordner = roher_name.ends_with('/') || roher_name.ends_with('\\');
        if (ist_ordner) {
            if (auto o = platform::unterhalb_ordner_anlegen(*ordner, name); !o)
                return ablage(fmt::format("{} liess sich nicht anlegen: {}", ziel.string(),
                                          o.error().text()));
            continue;
        }
        // Added up before the file is created. With 3,900,000,000 bytes counted, an entry
        // declaring 200,000,000 is refused; a sum of exactly 4,000,000,000 still passes. The 3814
        // in the message is that limit divided by 1,048,576, so the two change together.
        e.bytes += st.size;
        if (e.bytes > kEntpacktHoechstens)
            return ablage(
                "Das Archiv ist entpackt grösser als 3814 MB — das nimmt Fenra Kelvo nicht an.");
        // An archive need not list a folder before the files in it, so the parent is made here for
        // every file.
        auto elternordner = platform::unterhalb_ordner_anlegen(*ordner, eltern);
        if (!elternordner)
            return ablage(fmt::format("{} liess sich nicht anlegen: {}",
                                      (staging / eltern).string(), elternordner.error().text()));
        const auto datei = schnitt == std::string::npos ? name : name.substr(schnitt + 1);
        // With O_TRUNC a later entry of the same normalised name replaces the contents of the
        // earlier one, and both are counted. O_NOFOLLOW refuses a symbolic link in the file's
        // place.
        auto fd = platform::unterhalb_oeffnen(*elternordner, datei,
                                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (!fd)
            return ablage(
                fmt::format("{} liess sich nicht schreiben: {}", ziel.string(), fd.error().text()));
        auto kopiert = eintrag_kopieren(f.get(), *fd, st.size);
        // The descriptor is closed whether or not the copy worked. An error from close counts only
        // after a good copy, so the first failure is the one reported.
        if (::close(*fd) != 0 && kopiert) kopiert = std::unexpected(dateifehler_text(errno));
        if (!kopiert)
            return ablage(fmt::format("{} liess sich nicht entpacken: {}", name, kopiert.error()));
        ++e.dateien;
    }
    return e;
}

// Checks that the files the manifest names as its start are really there: three for a model, one
// page for any other kind. Symbolic links do not count as files here. A manifest of kind modell
// must have its `modell` part set, since it is dereferenced without a test.
AppResult<void> startpunkt_pruefen(const Manifest& m, const fs::path& staging) {
    std::vector<std::pair<std::string_view, const std::string*>> noetig;
    if (m.art == PluginArt::modell) {
        noetig = {{"Gewichte", &m.modell->gewichte},
                  {"Wortschatz", &m.modell->wortschatz},
                  {"Aufbau", &m.modell->aufbau}};
    } else {
        noetig = {{"Einstiegsseite", &m.einstieg}};
    }
    for (const auto& [was, pfad] : noetig) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(staging / *pfad, ec)))
            return ablage(
                fmt::format("Im Archiv fehlt {} ({}) — das Paket ist unvollständig.", was, *pfad));
    }
    return {};
}

// A small file of ours whole; none when it cannot be read.
std::optional<std::string> klein_lesen(const fs::path& pfad) {
    // An empty file gives an empty string; only a file that cannot be opened gives none.
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream text;
    text << ein.rdbuf();
    return std::move(text).str();
}

std::vector<std::string> rechtnamen(const Manifest& m) {
    std::vector<std::string> aus;
    for (const auto r : plugin_rechte(m)) aus.emplace_back(werkzeugruf::recht_name(r));
    return aus;
}

// An installed plugin changes only with the key of its installed version, and to an older
// version only when the user chose that one; the rights it did not ask for before are named.
AppResult<std::vector<std::string>> gegen_installierte_pruefen(
    const Manifest& neu, const fs::path& plugin_ordner, const Pluginschluessel& signierer,
    const std::optional<std::string>& gewaehlt, std::optional<std::string>& ersetzt_neuere) {
    // Comes before plugin_laden, so the key still binds when the installed version no longer
    // loads. At a first installation there is no such file and the step falls away.
    if (auto text = klein_lesen(plugin_ordner / kHerausgeberDatei)) {
        const auto bekannt = schluessel_lesen(*text);
        if (!bekannt.empty() && !(bekannt.front() == signierer))
            return ablage(fmt::format(
                "„{}“ ist mit dem Schlüssel {} eingespielt, dieses Paket aber mit dem Schlüssel {} "
                "signiert. Ein Paket eines anderen Herausgebers spielt Fenra Kelvo nicht über das "
                "installierte — wer wechseln will, entfernt das Plugin zuerst.",
                neu.kennung, schluessel_id_text(bekannt.front().id),
                schluessel_id_text(signierer.id)));
    }
    auto installiert = plugin_laden(neu.kennung);
    // With no version that loads there is nothing to compare, so neither an older version nor new
    // rights are reported.
    if (!installiert) return std::vector<std::string>{};
    const auto& alt = installiert->manifest;
    // An empty `gewaehlt` differs from every version. With 2.1.0 installed, a package 2.0.0 is
    // refused when nothing or 1.9.0 was chosen and goes on only when 2.0.0 was.
    if (fassungen_vergleichen(neu.fassung, alt.fassung) < 0 && gewaehlt != neu.fassung)
        return ablage(fmt::format(
            "„{}“ {} ist älter als die installierte Fassung {}. Eine ältere Fassung spielt Fenra "
            "Kelvo nur ein, wenn du genau diese Fassung beim Plugin ausgewählt hast.",
            neu.kennung, neu.fassung, alt.fassung));
    // Reached for an older version only after the user chose it. zustimmungstext takes its wording
    // from this value.
    if (fassungen_vergleichen(neu.fassung, alt.fassung) < 0) ersetzt_neuere = alt.fassung;
    const auto vorher = rechtnamen(alt);
    std::vector<std::string> dazu;
    // Keeps the manifest's order and names each right once: with A before and A, B, B now, the
    // result is B alone. The string is moved only after both searches have read it.
    for (auto& r : rechtnamen(neu))
        if (std::find(vorher.begin(), vorher.end(), r) == vorher.end() &&
            std::find(dazu.begin(), dazu.end(), r) == dazu.end())
            dazu.push_back(std::move(r));
    return dazu;
}

}  // namespace

std::string zustimmungstext(const VorbereitetesPaket& p) {
    const auto& m = p.manifest;
    if (p.ersetzt_neuere)
        return fmt::format(
            "„{}“ {} ist geprüft und älter als die installierte Fassung {}, die es ersetzt. Es "
            "wartet auf deine Zustimmung.",
            m.name, m.fassung, *p.ersetzt_neuere);
    return fmt::format("„{}“ {} ist geprüft und wartet auf deine Zustimmung.", m.name, m.fassung);
}

AppError signatur_fehlt(std::string_view quelle) {
    return AppError::ablage(
        fmt::format("Zu {0} fehlt die Signatur {0}.minisig — Fenra Kelvo spielt nur "
                    "Pakete ein, die ein vertrauenswürdiger Herausgeber signiert hat.",
                    quelle));
}

// Appends to the file name, so `uhr.zip` leads to `uhr.zip.minisig`. None means the file could not
// be opened; an empty file gives an empty text, which signatur_lesen then has to judge.
std::optional<std::string> signatur_neben(const fs::path& pfad) {
    fs::path sig = pfad;
    sig += ".minisig";
    const int fd = ::open(sig.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    // One byte above the limit, so that a longer file can be told by its length from one that
    // fills the limit exactly.
    std::string text(kSignaturHoechstens + 1, '\0');
    std::size_t gelesen = 0;
    while (gelesen < text.size()) {
        const auto n = ::read(fd, text.data() + gelesen, text.size() - gelesen);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both stop here, and the text read up to then is returned.
        if (n <= 0) break;
        gelesen += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(gelesen);
    return text;
}

// Runs from the cheap refusals to the costly work: signature, archive structure, manifest,
// installed version, and only then the disk. No folder is created before all of these have passed.
// The caller must hand the result to plugin_paket_einsetzen or plugin_paket_verwerfen, or the
// staging folder stays until it is tidied.
AppResult<VorbereitetesPaket> plugin_paket_vorbereiten(const fs::path& archiv,
                                                       std::string_view quelle,
                                                       const std::optional<std::string>& signatur,
                                                       const std::optional<std::string>& gewaehlt) {
    const auto wurzel = plugin_verzeichnis();
    if (!wurzel) return ablage(std::string(kKeinPluginOrt));
    const int fd = ::open(archiv.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ablage(
            fmt::format("{} liess sich nicht öffnen: {}", quelle, dateifehler_text(errno)));
    // Checked and unpacked through this one descriptor: a file swapped under the path meanwhile
    // is never the one unpacked.
    bool fd_frei = true;
    // Closes the descriptor on each return before the archive takes it over. It refers to the flag
    // rather than copying it, so clearing the flag later prevents a second close.
    struct Schliessen {
        const int& fd;
        bool& frei;
        ~Schliessen() {
            if (frei) ::close(fd);
        }
    } schliessen{fd, fd_frei};

    // A signature that cannot be parsed and one that does not match get the same answer.
    const auto veraendert = [&] {
        return ablage(
            fmt::format("Die Signatur passt nicht zu {} — das Archiv ist verändert worden oder "
                        "stammt nicht vom "
                        "Herausgeber.",
                        quelle));
    };
    if (!signatur) return std::unexpected(signatur_fehlt(quelle));
    auto sig = signatur_lesen(*signatur);
    if (!sig) return veraendert();
    auto hashes = archiv_hashen(fd);
    if (!hashes)
        return ablage(fmt::format("{} liess sich nicht öffnen: {}", quelle,
                                  dateifehler_text(hashes.error())));
    // Kept for the rest of the function: the key stored in the package must come from the same
    // list the signature was checked against.
    const auto vertraut = vertraute_schluessel();
    switch (signatur_pruefen(*sig, hashes->blake2b, vertraut)) {
        case Signaturbefund::gut:
            break;
        case Signaturbefund::fremder_schluessel:
            return ablage(
                fmt::format("Die Signatur von {} stammt von keinem vertrauenswürdigen Schlüssel "
                            "(Schlüssel {}).",
                            quelle, schluessel_id_text(sig->id)));
        case Signaturbefund::passt_nicht:
            return veraendert();
    }

    int fehler = 0;
    // Only now does libzip see the bytes, after the signature has held. ZIP_CHECKCONS adds
    // stricter consistency checks. On failure the descriptor stays ours and the guard above closes
    // it.
    Zip z(zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &fehler));
    if (!z)
        return ablage(fmt::format("{} ist kein brauchbares Archiv: {}", quelle, zipfehler(fehler)));
    fd_frei = false;  // the archive owns it now

    // Matches the full name, so a plugin.json inside a subfolder does not count.
    const auto index = zip_name_locate(z.get(), "plugin.json", 0);
    if (index < 0) return ablage("Im Archiv fehlt plugin.json — das ist kein Fenra Kelvo-Plugin.");
    {
        // An entry that cannot be opened (encrypted, say) counts as missing.
        Eintrag probe(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(index), 0));
        if (!probe) return ablage("Im Archiv fehlt plugin.json — das ist kein Fenra Kelvo-Plugin.");
    }
    auto text = manifest_aus_archiv(z.get(), index);
    if (!text)
        return ablage(
            fmt::format("plugin.json im Archiv liess sich nicht lesen: {}", text.error()));
    auto m = manifest_lesen(*text);
    if (!m) return ablage(fmt::format("plugin.json im Archiv ist unbrauchbar: {}", m.error()));
    if (auto r = pruefen(*m); !r) return std::unexpected(r.error());
    // The version becomes a folder name: `.` would mean the plugin's own folder and `..` the
    // folder of all plugins, and the renames would then aim at those.
    if (m->fassung == "." || m->fassung == "..")
        return ablage(fmt::format(
            "Das Plugin-Manifest ist unbrauchbar: „fassung“ ist kein Pfad im Paket ({}).",
            m->fassung));

    VorbereitetesPaket p;
    p.plugin_ordner = *wurzel / m->kennung;
    // For the plugin `uhr` in version 1.2.0 this is `uhr/.neu-1.2.0`. Lying beside its later
    // place, it can be moved there by a rename without copying.
    p.staging = p.plugin_ordner / (".neu-" + m->fassung);
    p.schluessel = schluessel_id_text(sig->id);
    p.sha256 = core::sha256_hex(hashes->sha256);
    // The dereference relies on the result `gut` above, reached with the same signature and the
    // same keys.
    p.herausgeber = *signaturschluessel(*sig, vertraut);
    auto neue_rechte =
        gegen_installierte_pruefen(*m, p.plugin_ordner, p.herausgeber, gewaehlt, p.ersetzt_neuere);
    if (!neue_rechte) return std::unexpected(neue_rechte.error());
    p.neue_rechte = std::move(*neue_rechte);
    for (const auto& o : {*wurzel, p.plugin_ordner}) {
        std::error_code ec;
        // The error is not looked at, because a missing parent makes the mkdir that follows fail,
        // and that one is reported.
        if (o == *wurzel) fs::create_directories(o.parent_path(), ec);
        if (auto r = ordner_anlegen(o); !r)
            return ablage(fmt::format("{} liess sich nicht anlegen: {}", o.string(),
                                      dateifehler_text(r.error())));
    }
    // ordner_anlegen accepts an existing folder, so without this the files of an earlier attempt
    // would mix with the new ones.
    weg(p.staging);
    if (auto r = ordner_anlegen(p.staging); !r)
        return ablage(fmt::format("{} liess sich nicht anlegen: {}", p.staging.string(),
                                  dateifehler_text(r.error())));
    // From here every failure takes the staging folder with it: nothing half-written stays.
    auto entpackt = entpacken(z.get(), p.staging);
    if (!entpackt) {
        staging_weg(p);
        return std::unexpected(entpackt.error());
    }
    p.dateien = entpackt->dateien;
    p.bytes = entpackt->bytes;
    auto geprueft = paket_pruefen(p.staging, *m);
    if (!geprueft) {
        staging_weg(p);
        return std::unexpected(geprueft.error());
    }
    p.geprueft = *geprueft;
    if (auto r = startpunkt_pruefen(*m, p.staging); !r) {
        staging_weg(p);
        return std::unexpected(r.error());
    }
    // Moved last, since the checks above still read the manifest through `m`.
    p.manifest = std::move(*m);
    return p;
}

// Expects a package fresh from plugin_paket_vorbereiten whose staging folder still exists. A
// failure does not remove that folder here.
AppResult<PluginEingespielt> plugin_paket_einsetzen(const VorbereitetesPaket& p) {
    const auto& fassung = p.manifest.fassung;
    const auto ziel = p.plugin_ordner / fassung;
    const auto staging_name = p.staging.filename().string();
    auto ordner = platform::OffenerOrdner::oeffnen(p.plugin_ordner,
                                                   platform::OffenerOrdner::Verweis::nicht_folgen);
    if (!ordner)
        return ablage(fmt::format("{} liess sich nicht öffnen: {}", p.plugin_ordner.string(),
                                  ordner.error().text()));
    // Every unpacked file is on the disk before a name the loader follows points at it.
    {
        auto baum = platform::OffenerOrdner::oeffnen(
            p.staging, platform::OffenerOrdner::Verweis::nicht_folgen);
        // syncfs writes out the whole file system holding the folder, in place of one fsync for
        // each unpacked file.
        if (!baum || ::syncfs(baum->fd()) != 0)
            return ablage(fmt::format("{} liess sich nicht sichern: {}", p.staging.string(),
                                      baum ? dateifehler_text(errno) : baum.error().text()));
    }
    // The next package for this plugin is compared with this key in gegen_installierte_pruefen. It
    // is written before the rename, so a version put in place already has its key beside it.
    const auto schluessel = "untrusted comment: Schlüssel der installierten Fassung\n" +
                            schluessel_zeile(p.herausgeber) + "\n";
    if (auto r = platform::datei_ersetzen(*ordner, kHerausgeberDatei, schluessel, 0600); !r)
        return ablage(
            fmt::format("{} liess sich nicht schreiben: {}", kHerausgeberDatei, r.error().text()));
    std::error_code ec;
    const bool ersetzen = fs::exists(fs::symlink_status(ziel, ec));
    // The same version again trades places with the installed one in one step; the old tree,
    // now under the staging name, goes afterwards. Where the file system cannot swap, the old one
    // is moved aside first, and the start puts it back should the program die in between.
    int r = 0;
    std::string beiseite;
    if (ersetzen) {
        r = ::renameat2(ordner->fd(), staging_name.c_str(), ordner->fd(), fassung.c_str(),
                        RENAME_EXCHANGE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            beiseite = ".alt-" + fassung;
            // A rename onto a folder with contents fails, so an older leftover of this name has to
            // go first.
            weg(p.plugin_ordner / beiseite);
            r = ::renameat(ordner->fd(), fassung.c_str(), ordner->fd(), beiseite.c_str());
            if (r == 0)
                r = ::renameat(ordner->fd(), staging_name.c_str(), ordner->fd(), fassung.c_str());
        }
    } else {
        r = ::renameat(ordner->fd(), staging_name.c_str(), ordner->fd(), fassung.c_str());
    }
    if (r != 0)
        return ablage(fmt::format("{} liess sich nicht an seinen Platz legen: {}",
                                  p.staging.string(), dateifehler_text(errno)));
    // Makes the renames durable before the old tree is deleted and before aktuell.txt names the
    // new version.
    if (::fsync(ordner->fd()) != 0)
        return ablage(fmt::format("{} liess sich nicht sichern: {}", p.plugin_ordner.string(),
                                  dateifehler_text(errno)));
    // Set only when the swap was not available. After a swap the old tree lies under the `.neu-`
    // name and the loop below removes it.
    if (!beiseite.empty()) weg(p.plugin_ordner / beiseite);
    if (auto a = platform::datei_ersetzen(p.plugin_ordner / "aktuell.txt", fassung + "\n", 0600);
        !a)
        return ablage(fmt::format("aktuell.txt liess sich nicht schreiben: {}", a.error().text()));
    PluginEingespielt e{p.manifest, {}, p.dateien, p.bytes, p.geprueft};
    // The version is in place by now, so errors while tidying are ignored. All staging folders of
    // this plugin go, including those of other versions, so only one package per plugin may be
    // waiting at a time.
    fs::directory_iterator it(p.plugin_ordner, ec), ende;
    for (; !ec && it != ende; it.increment(ec)) {
        const auto name = it->path().filename().string();
        std::error_code ec2;
        if (name.starts_with(".neu-") || name.starts_with(".alt-")) {
            fs::remove_all(it->path(), ec2);
        } else if (it->is_directory(ec2) && name != fassung && !name.starts_with('.')) {
            e.andere_fassungen.push_back(name);
        }
    }
    // Sorted as text, not by version: 1.10.0 comes before 1.9.0.
    std::sort(e.andere_fassungen.begin(), e.andere_fassungen.end());
    return e;
}

void plugin_paket_verwerfen(const VorbereitetesPaket& p) { staging_weg(p); }

namespace {

// A version folder that loads as this plugin's `fassung` and matches its integrity list.
bool fassung_brauchbar(const fs::path& ordner, std::string_view kennung, std::string_view fassung) {
    // The checks stop at the first that fails, so the files are compared with the integrity list
    // only when the manifest already names the right plugin and version.
    auto m = plugin_manifest_lesen(ordner);
    return m && m->kennung == kennung && m->fassung == fassung && paket_pruefen(ordner, *m) &&
           startpunkt_pruefen(*m, ordner);
}

void reste_eines_plugins(const fs::path& ordner, const std::string& kennung) {
    // Names are collected first, because the renames below would change the folder while it is
    // being read. Both prefixes have five characters, so `.neu-1.2.0` yields `1.2.0`.
    std::vector<std::string> neu, alt;
    std::error_code ec;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(".neu-")) neu.push_back(name.substr(5));
        if (name.starts_with(".alt-")) alt.push_back(name.substr(5));
    }
    if (neu.empty() && alt.empty()) return;
    auto offen =
        platform::OffenerOrdner::oeffnen(ordner, platform::OffenerOrdner::Verweis::nicht_folgen);
    if (!offen) return;
    const int fd = offen->fd();
    // Moved aside and its place still empty: the program died between the two renames.
    for (const auto& v : alt) {
        const auto beiseite = ".alt-" + v;
        if (!fs::exists(fs::symlink_status(ordner / v, ec)))
            (void)::renameat(fd, beiseite.c_str(), fd, v.c_str());
        else
            weg(ordner / beiseite);
    }
    const auto aktuell_text = klein_lesen(ordner / "aktuell.txt");
    // Trimmed because the file is written with a line break after the version.
    const std::string aktuell(aktuell_text ? core::utf8::trimmen(*aktuell_text) : "");
    for (const auto& v : neu) {
        const auto staging = ".neu-" + v;
        // Only the current version is finished, and only when its own folder is gone or broken:
        // that package was agreed to and its swap cut short. Any other is an unfinished
        // installation and goes.
        if (v == aktuell && !fassung_brauchbar(ordner / v, kennung, v) &&
            fassung_brauchbar(ordner / staging, kennung, v)) {
            // A damaged folder in the way is swapped out and then lies under the staging name,
            // where the removal below takes it. With nothing there, a plain rename will do.
            const bool da = fs::exists(fs::symlink_status(ordner / v, ec));
            const int r = da ? ::renameat2(fd, staging.c_str(), fd, v.c_str(), RENAME_EXCHANGE)
                             : ::renameat(fd, staging.c_str(), fd, v.c_str());
            if (r == 0) (void)::fsync(fd);
        }
        weg(ordner / staging);
    }
    (void)::fsync(fd);
}

}  // namespace

void plugin_reste_aufraeumen() {
    const auto wurzel = plugin_verzeichnis();
    if (!wurzel) return;
    // Held for the whole run: a second program started meanwhile never touches the folders of
    // an installation the first one is in the middle of.
    static int sperre = -1;
    // The descriptor stays open on purpose: closing it would release the lock. A later call in the
    // same process finds it set and goes straight to tidying.
    if (sperre < 0) {
        const auto pfad = *wurzel / ".sperre";
        const int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        // Does not wait: if another program holds the lock, this one leaves without tidying.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        sperre = fd;
    }
    std::error_code ec;
    for (fs::directory_iterator it(*wurzel, ec), ende; !ec && it != ende; it.increment(ec)) {
        std::error_code ec2;
        // Links are skipped so that tidying never works in a folder outside this one; plain files
        // such as `.sperre` drop out too.
        if (it->is_symlink(ec2) || !it->is_directory(ec2)) continue;
        const auto kennung = it->path().filename().string();
        if (!kennung_pruefen(kennung)) continue;
        reste_eines_plugins(it->path(), kennung);
    }
}

// Passes no chosen version, so an older package than the installed one is refused. If putting in
// place fails, the staging folder remains until the same version is prepared again or the next
// start tidies it.
AppResult<PluginEingespielt> plugin_install_archive(const fs::path& quelle) {
    auto p = plugin_paket_vorbereiten(quelle, quelle.string(), signatur_neben(quelle));
    if (!p) return std::unexpected(p.error());
    return plugin_paket_einsetzen(*p);
}

}  // namespace kelvo::app
