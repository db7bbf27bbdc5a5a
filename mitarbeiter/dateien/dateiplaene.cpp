#include "mitarbeiter/dateien/dateiplaene.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/sha256.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateihilfen.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/dokumente/dateibereiche.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/nutzerdatei.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::mitarbeiter {

namespace {

namespace fs = std::filesystem;
using app::Change;
using app::Fingerprint;
using nlohmann::json;

constexpr std::uint64_t kInhaltHoechstens = 26'214'400;
constexpr std::uint64_t kAblageHoechstens = 524'288'000;
constexpr std::int64_t kAenderungenHoechstens = 1'000;
constexpr std::int64_t kAbschnittHoechstens = 50;
constexpr std::uint64_t kAbschnittVorgabe = 20;
constexpr std::size_t kBlock = 65'536;

constexpr std::string_view kAnwenden = "files.apply_changes";
constexpr std::string_view kZuruecknehmen = "files.undo";

constexpr std::string_view kQuelleGeaendert =
    "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.";
constexpr std::string_view kEindeutig =
    "Quellen und Ziele müssen eindeutig sein und dürfen sich nicht überschneiden.";
constexpr std::string_view kKette =
    "Ein Ziel ist gleichzeitig Quelle dieses Auftrags. Bitte getrennte Schritte planen.";
constexpr std::string_view kDurchDatei = "Ein Zielpfad führt durch eine Datei.";
constexpr std::string_view kAbbruchbezug = "Abbruchbezug der Vorschau fehlt.";
constexpr std::string_view kBeideNamen = "Unklarer Ausgang: Beide Dateinamen bleiben erhalten. ";
constexpr std::string_view kStandHinweis =
    "Nur Einträge mit completed sind ausgeführt. planComplete=false bedeutet, dass der "
    "Gesamtauftrag noch offen ist. Fortsetzen verwendet dieselbe planId. Weitere Einträge mit "
    "files.status und nextOffset lesen. Geänderte oder fehlgeschlagene Quellen benötigen eine "
    "neue Vorschau. Unklare Ausgänge werden nicht automatisch wiederholt.";

// ---- Arguments
//
// Read group by group in the order the tools check them, so that the first bad argument named
// stays the one named before: the working folder first (its reader loads it), then what the
// tool checks against it. A page or batch size outside its bounds takes the nearer bound, one
// that is no non-negative integer the default.

namespace j = core::json;

struct Planwahl {
    std::string planId;
    static constexpr auto json_fields() {
        return j::record("Planwahl",
                         j::field("planId", &Planwahl::planId, j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Abschnittswahl {
    std::uint64_t batchSize = kAbschnittVorgabe;
    static constexpr auto json_fields() {
        return j::record("Abschnittswahl", j::field("batchSize", &Abschnittswahl::batchSize,
                                                    j::clamped(1, kAbschnittHoechstens)))
            .lenient();
    }
};
// What the approval step wrote into the arguments; anything else there counts as stale.
struct Freigabestempel {
    std::optional<std::string> tool;
    std::optional<std::string> digest;
    std::optional<std::vector<std::int64_t>> indexes;
    std::optional<std::uint64_t> cancelGeneration;
    static constexpr auto json_fields() {
        return j::record("Freigabestempel", j::field("tool", &Freigabestempel::tool),
                         j::field("digest", &Freigabestempel::digest),
                         j::field("indexes", &Freigabestempel::indexes),
                         j::field("cancelGeneration", &Freigabestempel::cancelGeneration))
            .lenient();
    }
};
struct Freigabeangaben {
    Freigabestempel stempel;
    static constexpr auto json_fields() {
        return j::record("Freigabeangaben",
                         j::field(kFreigabeschluessel, &Freigabeangaben::stempel))
            .lenient();
    }
};
// What applying and undoing take from their arguments, read at once; arguments this fails on
// are read again group by group, so that the failure named stays the one named before.
struct Schrittangaben {
    std::string planId;
    std::uint64_t batchSize = kAbschnittVorgabe;
    Freigabestempel stempel;
    static constexpr auto json_fields() {
        return j::record("Schrittangaben",
                         j::field("planId", &Schrittangaben::planId, j::required(kAngabeFehlt)),
                         j::field("batchSize", &Schrittangaben::batchSize,
                                  j::clamped(1, kAbschnittHoechstens)),
                         j::field(kFreigabeschluessel, &Schrittangaben::stempel))
            .lenient();
    }
};
struct Standseite {
    std::uint64_t offset = 0;
    std::uint64_t limit = 100;
    static constexpr auto json_fields() {
        return j::record("Standseite", j::field("offset", &Standseite::offset),
                         j::field("limit", &Standseite::limit, j::clamped(1, 100)))
            .lenient();
    }
};
struct Verlaufswahl {
    std::optional<std::string> scopeId;  // none: every folder of the conversation
    std::uint64_t limit = 20;
    static constexpr auto json_fields() {
        return j::record("Verlaufswahl", j::field("scopeId", &Verlaufswahl::scopeId),
                         j::field("limit", &Verlaufswahl::limit, j::clamped(1, 100)))
            .lenient();
    }
};
struct Dateiauswahl {
    std::optional<std::vector<json>> changes;  // each entry read in turn
    static constexpr auto json_fields() {
        return j::record("Dateiauswahl",
                         j::field("changes", &Dateiauswahl::changes,
                                  j::required("Die Dateiauswahl fehlt."),
                                  j::within(1, kAenderungenHoechstens,
                                            "Ein Dateiauftrag umfasst 1 bis 1.000 Dateien.")))
            .lenient();
    }
};
// An entry's action, checked before its paths are read.
struct Aenderungsart {
    std::string action;
    static constexpr auto json_fields() {
        return j::record("Aenderungsart",
                         j::field("action", &Aenderungsart::action, j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Aenderungspfade {
    std::string source;
    std::string destination;
    static constexpr auto json_fields() {
        return j::record("Aenderungspfade",
                         j::field("source", &Aenderungspfade::source, j::required(kAngabeFehlt)),
                         j::field("destination", &Aenderungspfade::destination,
                                  j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Archivziel {
    std::string archiveFolder;
    static constexpr auto json_fields() {
        return j::record("Archivziel", j::field("archiveFolder", &Archivziel::archiveFolder,
                                                j::required(kAngabeFehlt)))
            .lenient();
    }
};
// The cut-off and the files it looks at, once the archive folder is checked.
struct Archivauswahl {
    std::optional<std::int64_t> modifiedBeforeMs;
    std::string folder;  // empty: the root
    bool recursive = false;
    static constexpr auto json_fields() {
        return j::record("Archivauswahl",
                         j::field("modifiedBeforeMs", &Archivauswahl::modifiedBeforeMs,
                                  j::required("Der genaue Stichtag für das Änderungsdatum fehlt.")),
                         j::field("folder", &Archivauswahl::folder),
                         j::field("recursive", &Archivauswahl::recursive))
            .lenient();
    }
};
struct Zielwahl {
    std::string destination;
    static constexpr auto json_fields() {
        return j::record("Zielwahl",
                         j::field("destination", &Zielwahl::destination, j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Versionswahl {
    std::string versionId;
    static constexpr auto json_fields() {
        return j::record("Versionswahl",
                         j::field("versionId", &Versionswahl::versionId, j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Exportwahl {
    std::int64_t documentId = 0;
    static constexpr auto json_fields() {
        return j::record("Exportwahl", j::field("documentId", &Exportwahl::documentId,
                                                j::required("Dokumentkennung fehlt.")))
            .lenient();
    }
};

std::string systemtext(int fehlernummer) { return platform::systemfehler_text(fehlernummer); }

std::int64_t jetzt() { return std::max<std::int64_t>(core::jetzt_ms(), 0); }

// An owned descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

bool unklar(std::string_view status) {
    return status == "started" || status == "uncertain" || status == "undo_started";
}

bool inhalt_gleich(const Fingerprint& a, const Fingerprint& b) {
    return a.bytes == b.bytes && a.sha256 == b.sha256;
}

bool gleiche_datei(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Folder and last name of a checked relative path: "a/b" gives "a" and "b", "b" gives ".".
std::pair<std::string, std::string> teilen(const std::string& rel) {
    const auto p = rel.rfind('/');
    if (p == std::string::npos) return {".", rel};
    return {rel.substr(0, p), rel.substr(p + 1)};
}

// The staging file of a copy: written and synced in full before it gets the destination's name.
std::string stufenname(std::string_view plan, std::int64_t i) {
    return ".kel-stage-" + std::string(plan) + "-" + std::to_string(i);
}

// A folder below the root, opened through the beneath-root helper; `art` O_PATH for a folder
// that is only named or compared.
Ergebnis<Fd> ordner_oeffnen(const Arbeitsordner& a, const std::string& rel, int art = O_RDONLY) {
    auto fd = platform::darunter_oeffnen(a.ordner.fd(), rel, art | O_DIRECTORY);
    if (!fd) return std::unexpected(oeffnungsfehler_text(a, rel, fd.error()));
    return Fd(*fd);
}

// The entry of `name` in the open folder, not followed; none when it is missing.
std::optional<struct stat> eintrag_lesen(int ordner, const std::string& name) {
    struct stat s {};
    if (::fstatat(ordner, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return s;
}

// Whether something is at `rel` now; a link or mount on the way leaves it unclear, so it counts.
bool ziel_vorhanden(const Arbeitsordner& a, const std::string& rel) {
    auto fd = platform::darunter_oeffnen(a.ordner.fd(), rel, O_PATH);
    if (fd) {
        ::close(*fd);
        return true;
    }
    return fd.error() != ENOENT && fd.error() != ENOTDIR;
}

// Folders that checks of one request found to be folders: the next destination in one of them
// needs only its own lookup. A check only; the step opens the folder again.
using Zielordner = std::set<std::string, std::less<>>;

// A free destination inside the folder: its checked relative path. Nothing is created.
Ergebnis<std::string> ziel_pruefen(const Arbeitsordner& a, const std::string& ziel,
                                   Zielordner* gesehen = nullptr) {
    auto rel = pfad_im_arbeitsordner(ziel, false);
    if (!rel) return std::unexpected(rel.error());
    auto fd = platform::darunter_oeffnen(a.ordner.fd(), *rel, O_PATH);
    if (fd) {
        ::close(*fd);
        return std::unexpected("Die Zieldatei existiert bereits: " + ziel +
                               ". Es wird nichts überschrieben.");
    }
    if (fd.error() == ENOTDIR) return std::unexpected(std::string(kDurchDatei));
    if (fd.error() != ENOENT) return std::unexpected(oeffnungsfehler_text(a, *rel, fd.error()));
    // The first folder above that exists must be a folder.
    std::string oben = *rel;
    for (auto p = oben.rfind('/'); p != std::string::npos; p = oben.rfind('/')) {
        oben.resize(p);
        if (gesehen && gesehen->contains(oben)) break;
        auto o = platform::darunter_oeffnen(a.ordner.fd(), oben, O_PATH);
        if (!o) {
            if (o.error() == ENOENT) continue;
            if (o.error() == ENOTDIR) return std::unexpected(std::string(kDurchDatei));
            return std::unexpected(oeffnungsfehler_text(a, oben, o.error()));
        }
        struct stat s {};
        const bool ordner = ::fstat(*o, &s) == 0 && S_ISDIR(s.st_mode);
        ::close(*o);
        if (!ordner) return std::unexpected(std::string(kDurchDatei));
        if (gesehen) gesehen->insert(oben);
        break;
    }
    return *rel;
}

// The folder of `rel`, missing folders created one by one in the folder opened above them, so
// that a link planted meanwhile is never followed. A new folder's entry is synced. `art` as for
// `ordner_oeffnen`, for a folder that is there; one made by the walk is open for reading.
Ergebnis<Fd> zielordner_anlegen(const Arbeitsordner& a, const std::string& rel,
                                int art = O_RDONLY) {
    const auto eltern = teilen(rel).first;
    // Mostly the folder is there: opened at once. Anything else takes the walk, which names
    // the component that failed.
    if (eltern != ".")
        if (auto da = platform::darunter_oeffnen(a.ordner.fd(), eltern, art | O_DIRECTORY))
            return Fd(*da);
    if (eltern == ".") return ordner_oeffnen(a, ".", art);
    auto aktuell = ordner_oeffnen(a, ".");
    if (!aktuell) return aktuell;
    std::size_t pos = 0;
    while (true) {
        const auto ende = eltern.find('/', pos);
        const std::string weg = eltern.substr(0, ende);
        const std::string name = eltern.substr(pos, ende == std::string::npos ? ende : ende - pos);
        auto fd = platform::darunter_oeffnen(a.ordner.fd(), weg, O_RDONLY | O_DIRECTORY);
        if (!fd && fd.error() == ENOENT) {
            if (::mkdirat(aktuell->get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return std::unexpected(systemtext(errno));
            if (::fsync(aktuell->get()) != 0) return std::unexpected(systemtext(errno));
            fd = platform::darunter_oeffnen(a.ordner.fd(), weg, O_RDONLY | O_DIRECTORY);
        }
        if (!fd) {
            if (fd.error() == ENOTDIR) return std::unexpected(std::string(kDurchDatei));
            return std::unexpected(oeffnungsfehler_text(a, weg, fd.error()));
        }
        *aktuell = Fd(*fd);
        if (ende == std::string::npos) break;
        pos = ende + 1;
    }
    return aktuell;
}

// A source checked against its fingerprint: the open file (for a move whose identity stood
// for its content, only its place: the move names the file and never reads it), its path and
// its metadata from before the reading, which a later step compares instead of reading it again.
struct Quelle {
    std::variant<platform::Nutzerdatei, platform::Nutzerort> offen;
    std::string rel;
    struct stat gesehen {};
    [[nodiscard]] int fd() const {
        return std::visit([](const auto& o) { return o.fd(); }, offen);
    }
};

// Whether a file's metadata now shows it unwritten since `gesehen`: same size, same write time.
bool ungeschrieben(const struct stat& jetzt, const struct stat& gesehen) {
    return jetzt.st_size == gesehen.st_size && jetzt.st_mtim.tv_sec == gesehen.st_mtim.tv_sec &&
           jetzt.st_mtim.tv_nsec == gesehen.st_mtim.tv_nsec;
}

// Whether the open file is unchanged since it was checked. `jetzt` gets what it is now.
bool unveraendert(const Quelle& q, struct stat& jetzt) {
    return ::fstat(q.fd(), &jetzt) == 0 && ungeschrieben(jetzt, q.gesehen);
}
bool unveraendert(const Quelle& q) {
    struct stat jetzt {};
    return unveraendert(q, jetzt);
}

// A file below the folder opened and fingerprinted once.
struct Gelesen {
    Quelle quelle;
    Fingerprint abdruck;
};
Ergebnis<Gelesen> quelle_lesen(const Arbeitsordner& a, std::string rel) {
    auto datei = datei_im_ordner_oeffnen(a, rel);
    if (!datei) return std::unexpected(datei.error());
    struct stat vorher {};
    if (::fstat(datei->fd(), &vorher) != 0) return std::unexpected(systemtext(errno));
    auto abdruck = deskriptor_abdruck(datei->fd());
    if (!abdruck) return std::unexpected(abdruck.error());
    return Gelesen{{std::move(*datei), std::move(rel), vorher}, std::move(*abdruck)};
}

// Device, inode, size, write and change time of a file as one text.
std::string kennung_text(const struct stat& s) {
    return std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino) + ":" +
           std::to_string(s.st_size) + ":" + std::to_string(s.st_mtim.tv_sec) + "." +
           std::to_string(s.st_mtim.tv_nsec) + ":" + std::to_string(s.st_ctim.tv_sec) + "." +
           std::to_string(s.st_ctim.tv_nsec);
}

// The identity that stands for the content just read from the checked source: the kernel sets
// the change time on every write and no program can set it back, so while the identity stays
// the same the content does. Only on file systems that keep times to the nanosecond, and only
// for a file last changed well before now: a write within the clock tick of the last change
// would leave the times as they were.
std::optional<std::string> inhaltskennung(const Quelle& q) {
    constexpr std::int64_t kTakt = 50'000'000;  // well above the kernel's coarse file clock
    struct statfs fs {};
    if (::fstatfs(q.fd(), &fs) != 0) return std::nullopt;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            break;
        default:
            return std::nullopt;
    }
    struct stat jetzt {};
    if (::fstat(q.fd(), &jetzt) != 0) return std::nullopt;
    const auto text = kennung_text(jetzt);
    if (text != kennung_text(q.gesehen)) return std::nullopt;
    timespec uhr{};
    ::clock_gettime(CLOCK_REALTIME, &uhr);
    const auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    if (ns(jetzt.st_ctim) >= ns(uhr) - kTakt) return std::nullopt;
    return text;
}

// The source checked below the folder, its content as the fingerprint says: unread while its
// identity is the one its preview recorded, else read and hashed. `nur_ort`: a move, which
// needs the file open for reading only when it has to be read.
Ergebnis<Quelle> quelle_unveraendert_pruefen(const Arbeitsordner& a, std::string rel,
                                             const Fingerprint& soll,
                                             const std::optional<std::string>& kennung,
                                             bool nur_ort) {
    if (kennung && nur_ort) {
        auto ort = ort_im_ordner_pruefen(a, rel);
        if (!ort) return std::unexpected(ort.error());
        const auto stand = ort->stand();
        if (kennung_text(stand) == *kennung) return Quelle{std::move(*ort), std::move(rel), stand};
    } else if (kennung) {
        auto datei = datei_im_ordner_oeffnen(a, rel);
        if (!datei) return std::unexpected(datei.error());
        struct stat jetzt {};
        if (::fstat(datei->fd(), &jetzt) != 0) return std::unexpected(systemtext(errno));
        if (kennung_text(jetzt) == *kennung)
            return Quelle{std::move(*datei), std::move(rel), jetzt};
    }
    auto g = quelle_lesen(a, std::move(rel));
    if (!g) return std::unexpected(g.error());
    if (!(g->abdruck == soll)) return std::unexpected(std::string(kQuelleGeaendert));
    return std::move(g->quelle);
}

Ergebnis<void> alles_schreiben(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(systemtext(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Copies the open source into `nach`, hashing what was read: the copy is of the previewed
// content or it fails.
Ergebnis<void> kopieren(int von, int nach, const Fingerprint& soll) {
    struct stat vorher {};
    if (::fstat(von, &vorher) != 0) return std::unexpected(systemtext(errno));
    core::Sha256Strom strom;
    std::string block(kBlock, '\0');
    std::uint64_t gelesen = 0;
    while (true) {
        const auto n = ::pread(von, block.data(), block.size(), static_cast<off_t>(gelesen));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(systemtext(errno));
        if (n == 0) break;
        gelesen += static_cast<std::uint64_t>(n);
        if (gelesen > soll.bytes) return std::unexpected(std::string(kQuelleGeaendert));
        const std::string_view stueck(block.data(), static_cast<std::size_t>(n));
        strom.dazu(stueck);
        if (auto w = alles_schreiben(nach, stueck); !w) return w;
    }
    struct stat nachher {};
    if (::fstat(von, &nachher) != 0) return std::unexpected(systemtext(errno));
    const Fingerprint kopiert{gelesen, aenderungszeit_ms(nachher),
                              core::sha256_hex(strom.fertig())};
    if (vorher.st_size != nachher.st_size || !(kopiert == soll))
        return std::unexpected(std::string(kQuelleGeaendert));
    return {};
}

// The folders a batch uses, each resolved below the root and opened once, the first time one
// of its changes names it: the later changes in it act through that descriptor, so a link
// planted on its path meanwhile is never followed, and it is synced once for all the changes
// in it before their outcome is saved.
class Batchordner {
  public:
    // The index of the folder at the checked relative path `rel`, opened for reading by
    // `oeffnen` when the batch has not named it before.
    template <class Oeffnen>
    Ergebnis<std::size_t> ordner(const std::string& rel, Oeffnen&& oeffnen) {
        if (const auto it = namen_.find(rel); it != namen_.end()) return it->second;
        auto fd = oeffnen();
        if (!fd) return std::unexpected(fd.error());
        struct stat s {};
        if (::fstat(fd->get(), &s) != 0) return std::unexpected(systemtext(errno));
        auto k = finden(s);
        if (!k) {
            ordner_.push_back({std::move(*fd), rel, s.st_dev, s.st_ino, false, std::nullopt, {}});
            k = ordner_.size() - 1;
        }
        namen_.emplace(rel, *k);
        return *k;
    }
    [[nodiscard]] int fd(std::size_t k) const { return ordner_[k].fd.get(); }
    void geaendert(std::size_t k) { ordner_[k].geaendert = true; }
    // A folder whose sync failed leaves every change in it unclear, and is not synced again.
    [[nodiscard]] const std::optional<std::string>& fehler(std::size_t k) const {
        return ordner_[k].fehler;
    }
    // Syncs every folder changed since the last time.
    void sichern() {
        for (auto& o : ordner_) {
            if (!o.geaendert || o.fehler) continue;
            o.geaendert = false;
            if (::fsync(o.fd.get()) != 0) o.fehler = systemtext(errno);
        }
    }
    // Whether the root still resolves the folder's path to the folder that was opened: then a
    // name in it stands at that path too. Asked once per folder, after the batch's changes.
    [[nodiscard]] bool noch_dort(const Arbeitsordner& a, std::size_t k) {
        auto& o = ordner_[k];
        if (!o.dort) {
            o.dort = false;
            if (auto pd = platform::darunter_oeffnen(a.ordner.fd(), o.rel, O_PATH | O_DIRECTORY)) {
                struct stat s {};
                o.dort = ::fstat(*pd, &s) == 0 && s.st_dev == o.dev && s.st_ino == o.ino;
                ::close(*pd);
            }
        }
        return *o.dort;
    }

  private:
    struct Ordner {
        Fd fd;
        std::string rel;
        dev_t dev;
        ino_t ino;
        bool geaendert;
        std::optional<std::string> fehler;
        std::optional<bool> dort;
    };
    [[nodiscard]] std::optional<std::size_t> finden(const struct stat& s) const {
        for (std::size_t k = 0; k < ordner_.size(); ++k)
            if (ordner_[k].dev == s.st_dev && ordner_[k].ino == s.st_ino) return k;
        return std::nullopt;
    }
    std::vector<Ordner> ordner_;
    std::map<std::string, std::size_t, std::less<>> namen_;
};

// A change whose new name stands, and what the batch still does for it.
struct Gemacht {
    std::size_t k = 0;       // its place in the batch
    std::string ziel;        // the checked relative path
    struct stat traeger {};  // the file that now carries the content
    std::size_t ziel_ordner = 0;
    std::optional<std::size_t> quell_ordner;  // a move's, the folder of its old name
    std::string quell_name;
    bool umbenannt = false;  // the old name went with the rename
};

// Makes the new name of the entry at place k of the batch; every step acts through descriptors
// opened below the root, and the only ways a name appears are an exclusive create, a hard link
// and a rename that keeps an existing name, all failing on an existing name. A move renames,
// which takes the old name in the same atomic step; where the file system has no such rename it
// links (across file systems both fail alike). The folders' syncs and a linked move's removal
// of its old name are the batch's.
Ergebnis<Gemacht> neuen_namen_anlegen(const Arbeitsordner& a, std::string_view plan_id,
                                      std::size_t k, const Dateiplaneintrag& e,
                                      const std::optional<Quelle>& quelle,
                                      const std::optional<std::string>& inhalt,
                                      Batchordner& ordner) {
    const Change& c = e.change;
    // The batch's check found the destination free; a name that appeared since makes the
    // exclusive create or the link fail.
    auto p = pfad_im_arbeitsordner(c.destination, false);
    if (!p) return std::unexpected(p.error());
    // What the source is now: for a move the file that will carry the content.
    struct stat jetzt {};
    if (quelle && !unveraendert(*quelle, jetzt))
        return std::unexpected(std::string(kQuelleGeaendert));
    // The folders as the batch opened them the first time one of its changes named them.
    const auto [eltern, name] = teilen(*p);
    auto zk = ordner.ordner(eltern, [&] { return zielordner_anlegen(a, *p); });
    if (!zk) return std::unexpected(zk.error());
    const int z = ordner.fd(*zk);
    Gemacht g{k, *p, {}, *zk, std::nullopt, {}};
    if (c.action == "move") {
        if (!quelle) return std::unexpected("Quelldatei fehlt.");
        auto [s_eltern, s_name] = teilen(quelle->rel);
        auto sk = ordner.ordner(s_eltern, [&] { return ordner_oeffnen(a, s_eltern); });
        if (!sk) return std::unexpected(sk.error());
        const int so = ordner.fd(*sk);
        g.traeger = jetzt;
        // The name must still be the file that was checked.
        const auto vorher = eintrag_lesen(so, s_name);
        if (!vorher || !gleiche_datei(*vorher, g.traeger))
            return std::unexpected(std::string(kQuelleGeaendert));
        if (::renameat2(so, s_name.c_str(), z, name.c_str(), RENAME_NOREPLACE) == 0) {
            ordner.geaendert(*zk);
            ordner.geaendert(*sk);
            g.quell_ordner = *sk;
            // The new name's entry is the file itself: its metadata tell whether it was written.
            const auto neu = eintrag_lesen(z, name);
            if (neu && gleiche_datei(*neu, g.traeger) && ungeschrieben(*neu, quelle->gesehen)) {
                g.umbenannt = true;
                return g;
            }
            // Swapped or written between the check and the rename: it goes back, so only
            // when that fails do both names stand.
            if (::renameat2(z, name.c_str(), so, s_name.c_str(), RENAME_NOREPLACE) == 0)
                return std::unexpected(std::string(kQuelleGeaendert));
            return std::unexpected(std::string(kBeideNamen) + std::string(kQuelleGeaendert));
        }
        // Another file system (the link fails alike) or one without a rename that keeps names.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return std::unexpected("Datei konnte nicht ohne Überschreiben verknüpft werden: " +
                                   systemtext(errno));
        if (::linkat(so, s_name.c_str(), z, name.c_str(), 0) != 0)
            return std::unexpected("Datei konnte nicht ohne Überschreiben verknüpft werden: " +
                                   systemtext(errno));
        ordner.geaendert(*zk);
        const auto neu = eintrag_lesen(z, name);
        if (!neu || !gleiche_datei(*neu, g.traeger))
            return std::unexpected(std::string(kBeideNamen) + std::string(kQuelleGeaendert));
        // Written meanwhile through the old name shows in its size or write time.
        if (!ungeschrieben(*neu, quelle->gesehen))
            return std::unexpected(std::string(kBeideNamen) + std::string(kQuelleGeaendert));
        g.quell_ordner = *sk;
        g.quell_name = std::move(s_name);
        return g;
    }
    const auto stufe = stufenname(plan_id, e.index);
    Fd t(::openat(z, stufe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (t.get() < 0) return std::unexpected(systemtext(errno));
    auto geschrieben = [&]() -> Ergebnis<void> {
        if (quelle) {
            if (auto k = kopieren(quelle->fd(), t.get(), c.fingerprint); !k) return k;
        } else {
            if (!inhalt) return std::unexpected("Gespeicherter Dateiinhalt fehlt.");
            if (auto w = alles_schreiben(t.get(), *inhalt); !w) return w;
        }
        if (::fsync(t.get()) != 0) return std::unexpected(systemtext(errno));
        auto f = deskriptor_abdruck(t.get());
        if (!f) return std::unexpected(f.error());
        if (!inhalt_gleich(*f, c.fingerprint))
            return std::unexpected("Die erzeugte Datei stimmt nicht mit der Vorschau überein.");
        if (::fstat(t.get(), &g.traeger) != 0) return std::unexpected(systemtext(errno));
        if (::linkat(z, stufe.c_str(), z, name.c_str(), 0) != 0)
            return std::unexpected("Zieldatei konnte nicht ohne Überschreiben angelegt werden: " +
                                   systemtext(errno));
        return {};
    }();
    (void)::unlinkat(z, stufe.c_str(), 0);
    if (!geschrieben) return std::unexpected(geschrieben.error());
    ordner.geaendert(*zk);
    return g;
}

// Whether `t` is the file of `jetzt`, unwritten since.
bool dieselbe_ungeschrieben(const struct stat& jetzt, const struct stat& t) {
    return gleiche_datei(jetzt, t) && jetzt.st_size == t.st_size &&
           jetzt.st_mtim.tv_sec == t.st_mtim.tv_sec && jetzt.st_mtim.tv_nsec == t.st_mtim.tv_nsec;
}

// The entry `name` of the open folder, not followed, as a path through the root would find
// it; none when it is missing, when a mount stands on it (the path would not cross it) or
// when the kernel cannot tell.
std::optional<struct stat> eintrag_ohne_einhaengung(int ordner, const std::string& name) {
    struct statx x {};
    if (::statx(ordner, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) != 0)
        return std::nullopt;
    if ((x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
        (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return std::nullopt;
    struct stat s {};
    s.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    s.st_ino = x.stx_ino;
    s.st_mode = x.stx_mode;
    s.st_size = static_cast<off_t>(x.stx_size);
    s.st_mtim.tv_sec = x.stx_mtime.tv_sec;
    s.st_mtim.tv_nsec = x.stx_mtime.tv_nsec;
    return s;
}

// The destination as the root resolves it now: a folder swapped for a link meanwhile shows.
// While the root still resolves its folder to the one the batch opened, the name in that
// folder is the path's last step: it alone is looked at.
Ergebnis<void> ziel_bestaetigen(const Arbeitsordner& a, const Change& c, const Gemacht& g,
                                Batchordner& ordner) {
    if (ordner.noch_dort(a, g.ziel_ordner))
        if (const auto jetzt =
                eintrag_ohne_einhaengung(ordner.fd(g.ziel_ordner), teilen(g.ziel).second);
            jetzt && dieselbe_ungeschrieben(*jetzt, g.traeger))
            return {};
    auto oeffnen = [&](int art) -> Ergebnis<Fd> {
        auto pd = platform::darunter_oeffnen(a.ordner.fd(), g.ziel, art);
        if (!pd) return std::unexpected(oeffnungsfehler_text(a, g.ziel, pd.error()));
        return Fd(*pd);
    };
    // Its place first: mostly the comparison below settles it and nothing is read.
    auto ort = oeffnen(O_PATH);
    if (!ort) return std::unexpected(ort.error());
    struct stat jetzt {};
    if (::fstat(ort->get(), &jetzt) != 0) return std::unexpected(systemtext(errno));
    // The very file whose content was checked above, untouched since: no second reading.
    if (dieselbe_ungeschrieben(jetzt, g.traeger)) return {};
    auto ziel = oeffnen(O_RDONLY | O_NONBLOCK);
    if (!ziel) return std::unexpected(ziel.error());
    auto f = deskriptor_abdruck(ziel->get());
    if (!f) return std::unexpected(f.error());
    if (!inhalt_gleich(*f, c.fingerprint))
        return std::unexpected(
            "Unklarer Ausgang: Die Zieldatei hat nach der Übertragung einen abweichenden Inhalt.");
    return {};
}

// ---- Plans in the database

// A plan's header (its `changes` empty: the entries stay in their rows) with its folder.
struct Geladen {
    Plan plan;
    Arbeitsordner ordner;
};

Ergebnis<Plan> plan_lesen(std::string_view text) {
    auto plan = core::json::from_json<Plan>(text);
    if (!plan) return std::unexpected(plan.error().text());
    return std::move(*plan);
}

// The header of a stored plan. A plan whose entries still stand in the text, as it was stored
// before they had rows, gets its rows now.
Ergebnis<Plan> kopf_aus_ablage(MitarbeiterDb& db, std::string_view text) {
    auto plan = plan_lesen(text);
    if (!plan || plan->changes.empty()) return plan;
    if (auto r = dateiplan_speichern(db, *plan); !r) return std::unexpected(r.error());
    plan->changes.clear();
    return plan;
}

// A stored plan: the header with all its entries' rows.
Ergebnis<Plan> plan_aus_ablage(MitarbeiterDb& db, std::string_view text) {
    auto plan = kopf_aus_ablage(db, text);
    if (!plan) return plan;
    auto eintraege = dateiplaneintraege_laden(db.verbindung, plan->id);
    if (!eintraege) return std::unexpected(eintraege.error());
    plan->changes = std::move(*eintraege);
    return plan;
}

// ---- The states and the first page, kept
//
// Every step answers the plan's counts and its first page. They are kept for the connection
// with the state of the database they hold for; a step's own write carries them over with the
// rows it wrote, and any other write, on this connection or another, changes that state, so
// they are read again.

constexpr std::size_t kSeitenlaenge = 100;

// The kept states and page of `plan`, taken out of `db`; none when the database changed since.
// Inside a write's lock nobody else can change it until that commits.
Ergebnis<std::shared_ptr<GemerkteDateiplanseite>> seite_nehmen(MitarbeiterDb& db,
                                                               std::string_view plan) {
    auto m = std::exchange(db.dateiplanseite, nullptr);
    if (!m || m->plan != plan) return nullptr;
    auto stand = datenbankstand_lesen(db.verbindung);
    if (!stand) return std::unexpected(stand.error());
    if (*stand != m->stand) return nullptr;
    return m;
}

// `m` with what the committed write of the entries at `welche` changed, kept again.
void seite_fortschreiben(MitarbeiterDb& db, std::shared_ptr<GemerkteDateiplanseite> m,
                         std::span<const Dateiplaneintrag> eintraege,
                         const std::vector<std::size_t>& welche) {
    for (const auto k : welche) {
        const auto& e = eintraege[k];
        const auto i = static_cast<std::size_t>(e.index);
        if (e.index < 0 || i >= m->status.size()) return;  // no such row: read again
        m->status[i] = e.change.status;
        if (i >= m->seite.size()) continue;
        auto& c = m->seite[i];
        c.status = e.change.status;
        c.error = e.change.error;
        c.completedAt = e.change.completedAt;
        m->seite_json[i] = core::json::to_value(c);
    }
    m->stand.geaendert = db.verbindung.geaendert_gesamt();
    db.dateiplanseite = std::move(m);
}

// The plan's states and first page, read again when the database changed since they were
// kept. None when they cannot be kept: inside a caller's transaction, which may still roll
// back, or when the rows do not stand at the positions from 0 on.
Ergebnis<std::shared_ptr<const GemerkteDateiplanseite>> seite_lesen(MitarbeiterDb& db,
                                                                    std::string_view plan) {
    auto& v = db.verbindung;
    if (v.in_transaktion()) return nullptr;
    auto stand = datenbankstand_lesen(v);
    if (!stand) return std::unexpected(stand.error());
    if (const auto& m = db.dateiplanseite; m && m->plan == plan && m->stand == *stand) return m;
    db.dateiplanseite.reset();
    // States and page from one snapshot, which is no older than `stand`.
    auto t = store::Transaktion::beginnen(v);
    if (!t) return std::unexpected(t.error().text());
    auto staende = dateiplanstaende_laden(v, plan);
    if (!staende) return std::unexpected(staende.error());
    auto m = std::make_shared<GemerkteDateiplanseite>();
    m->stand = *stand;
    m->plan = std::string(plan);
    m->status.reserve(staende->size());
    for (auto& [i, status] : *staende) {
        if (i != static_cast<std::int64_t>(m->status.size())) return nullptr;
        m->status.push_back(std::move(status));
    }
    const auto bis = std::min(kSeitenlaenge, m->status.size());
    auto seite = dateiplaneintraege_bereich(v, plan, 0, static_cast<std::int64_t>(bis));
    if (!seite) return std::unexpected(seite.error());
    if (seite->size() != bis) return nullptr;
    if (auto r = t->commit(); !r) return std::unexpected(r.error().text());
    m->seite = std::move(*seite);
    m->seite_json = core::json::to_value(m->seite);
    db.dateiplanseite = m;
    return m;
}

// The new state of the entries at the places `welche` of `eintraege`, in one transaction;
// durable when it returns, or with `nachholbar` once the next synced write is.
Ergebnis<void> eintraege_speichern(MitarbeiterDb& db, std::string_view plan,
                                   std::span<const Dateiplaneintrag> eintraege,
                                   const std::vector<std::size_t>& welche,
                                   bool nachholbar = false) {
    auto& v = db.verbindung;
    // Carried over only by a transaction of its own: a caller's may still roll back.
    const bool eigene = !v.in_transaktion();
    // A later write of "started" is synced and takes a deferred commit with it.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate,
                                          nachholbar ? store::Transaktion::Sicherung::Aufgeschoben
                                                     : store::Transaktion::Sicherung::Voll);
    if (!t) return std::unexpected(t.error().text());
    std::shared_ptr<GemerkteDateiplanseite> gemerkt;
    if (eigene) {
        auto m = seite_nehmen(db, plan);
        if (!m) return std::unexpected(m.error());
        gemerkt = std::move(*m);
    } else {
        db.dateiplanseite.reset();
    }
    std::vector<std::pair<std::int64_t, const Change*>> zeilen;
    for (const auto k : welche) zeilen.emplace_back(eintraege[k].index, &eintraege[k].change);
    if (auto r = dateiplaneintraege_setzen(v, plan, zeilen, jetzt()); !r)
        return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return std::unexpected(r.error().text());
    if (gemerkt) seite_fortschreiben(db, std::move(gemerkt), eintraege, welche);
    return {};
}

Ergebnis<Geladen> kopf_mit_ordner_laden(MitarbeiterDb& db, const fs::path& datenordner,
                                        std::string_view id) {
    auto& v = db.verbindung;
    if (auto t = datei_tabellen_anlegen(v); !t) return std::unexpected(t.error());
    auto text = dateiplantext_lesen(v, id, db.gespraech);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::unexpected("Dieser Dateiauftrag gehört nicht zum aktuellen Gespräch.");
    auto plan = kopf_aus_ablage(db, **text);
    if (!plan) return std::unexpected(plan.error());
    auto ordner = arbeitsordner_laden(db, plan->scopeId);
    if (!ordner) return std::unexpected(ordner.error());
    if (ordner->wurzel != plan->root)
        return std::unexpected("Der ausgewählte Arbeitsordner hat sich geändert.");
    if (!datenordner.empty()) ordner->eigene = platform::eigene_daten_erfassen(datenordner);
    return Geladen{std::move(*plan), std::move(*ordner)};
}

// ---- A step cut off with the process
//
// "started" (and "undo_started") is on disk before a file is touched and the outcome after it,
// so an entry still "started" while no batch runs was cut off there. The folder tells what
// happened: a target that is absent was never made (a copy's stage file goes); one holding the
// planned content was made (a move whose old name is still the same file loses that name, as the
// step would have done). Only what the folder cannot tell stays unclear.

constexpr std::string_view kNachAbbruch = "Unklarer Ausgang nach einem Abbruch: ";

// Whether the file at `pfad` holds the planned content; none when it cannot be read.
std::optional<bool> haelt_inhalt(const Arbeitsordner& a, const std::string& pfad,
                                 const Fingerprint& geplant) {
    auto datei = datei_im_ordner_oeffnen(a, pfad);
    if (!datei) return std::nullopt;
    auto f = deskriptor_abdruck(datei->fd());
    if (!f) return std::nullopt;
    return inhalt_gleich(*f, geplant);
}

// An undo is "undo_started" once it has found the destination holding the planned content;
// then a move links its old name and drops the new one, anything else drops the file it made.
// The folder tells how far it came: the destination gone is undone (for a move only while the
// old name holds the content); a move under both names drops the new one, as the undo would
// have; a destination still there alone was not touched, and the entry stays completed for the
// next undo, which checks it again. False when the folder could not be read.
bool ruecknahme_entscheiden(const Arbeitsordner& a, Change& c) {
    auto p = pfad_im_arbeitsordner(c.destination, false);
    if (!p) return false;
    auto fertig = [&](std::string_view status, std::optional<std::string> fehler) {
        c.status = std::string(status);
        c.error = std::move(fehler);
        return true;
    };
    std::optional<std::string> quelle;
    if (c.action == "move") {
        if (!c.source)
            return fertig("uncertain",
                          std::string(kNachAbbruch) + "Ursprünglicher Dateiname fehlt.");
        auto s = pfad_im_arbeitsordner(*c.source, false);
        if (!s) return false;
        quelle = std::move(*s);
    }
    auto zo = platform::darunter_oeffnen(a.ordner.fd(), *p, O_PATH);
    if (!zo) {
        if (zo.error() != ENOENT && zo.error() != ENOTDIR) return false;
        if (!quelle) return fertig("undone", std::nullopt);
        if (!ziel_vorhanden(a, *quelle))
            return fertig("uncertain", std::string(kNachAbbruch) +
                                           "Weder die Quelle noch das Ziel ist vorhanden.");
        const auto gleich = haelt_inhalt(a, *quelle, c.fingerprint);
        if (!gleich) return false;
        if (!*gleich)
            return fertig("uncertain", std::string(kNachAbbruch) +
                                           "Die Quelldatei hat einen abweichenden Inhalt.");
        return fertig("undone", std::nullopt);
    }
    ::close(*zo);
    if (quelle) {
        auto ziel = datei_im_ordner_oeffnen(a, *p);
        if (!ziel) return false;
        const auto [s_eltern, s_name] = teilen(*quelle);
        const auto [p_eltern, p_name] = teilen(*p);
        auto s_ordner = ordner_oeffnen(a, s_eltern);
        auto p_ordner = ordner_oeffnen(a, p_eltern);
        struct stat z {};
        if (!s_ordner || !p_ordner || ::fstat(ziel->fd(), &z) != 0) return false;
        if (const auto alt = eintrag_lesen(s_ordner->get(), s_name);
            alt && gleiche_datei(*alt, z)) {
            if (::unlinkat(p_ordner->get(), p_name.c_str(), 0) != 0 ||
                ::fsync(p_ordner->get()) != 0)
                return false;
            return fertig("undone", std::nullopt);
        }
    }
    return fertig("completed", std::nullopt);
}

// The outcome of the entry; false when the folder could not be read, and it stays "started".
bool abgebrochen_entscheiden(const Arbeitsordner& a, std::string_view plan_id,
                             Dateiplaneintrag& e) {
    Change& c = e.change;
    if (c.status == "undo_started") return ruecknahme_entscheiden(a, c);
    auto p = pfad_im_arbeitsordner(c.destination, false);
    if (!p) return false;
    const auto [eltern, name] = teilen(*p);
    if (auto o = ordner_oeffnen(a, eltern)) {
        const auto stufe = stufenname(plan_id, e.index);
        if (const auto s = eintrag_lesen(o->get(), stufe); s && S_ISREG(s->st_mode))
            if (::unlinkat(o->get(), stufe.c_str(), 0) != 0 || ::fsync(o->get()) != 0) return false;
    }
    auto fertig = [&](std::string_view status, std::optional<std::string> fehler) {
        c.status = std::string(status);
        c.error = std::move(fehler);
        if (status == "completed") c.completedAt = jetzt();
        return true;
    };
    std::optional<std::string> quelle;
    if (c.source) {
        auto s = pfad_im_arbeitsordner(*c.source, false);
        if (!s) return false;
        quelle = std::move(*s);
    }
    auto zo = platform::darunter_oeffnen(a.ordner.fd(), *p, O_PATH);
    if (!zo) {
        if (zo.error() != ENOENT && zo.error() != ENOTDIR) return false;
        if (c.action != "move") return fertig("pending", std::nullopt);
        if (quelle && ziel_vorhanden(a, *quelle)) return fertig("pending", std::nullopt);
        return fertig("uncertain",
                      std::string(kNachAbbruch) + "Weder die Quelle noch das Ziel ist vorhanden.");
    }
    ::close(*zo);
    auto ziel = datei_im_ordner_oeffnen(a, *p);
    if (!ziel) return false;
    auto f = deskriptor_abdruck(ziel->fd());
    if (!f) return false;
    if (!inhalt_gleich(*f, c.fingerprint))
        return fertig("uncertain",
                      std::string(kNachAbbruch) + "Die Zieldatei hat einen abweichenden Inhalt.");
    if (c.action == "move" && quelle) {
        const auto [s_eltern, s_name] = teilen(*quelle);
        auto s_ordner = ordner_oeffnen(a, s_eltern);
        struct stat z {};
        if (!s_ordner || ::fstat(ziel->fd(), &z) != 0) return false;
        if (const auto alt = eintrag_lesen(s_ordner->get(), s_name); alt && gleiche_datei(*alt, z))
            if (::unlinkat(s_ordner->get(), s_name.c_str(), 0) != 0 ||
                ::fsync(s_ordner->get()) != 0)
                return false;
    }
    return fertig("completed", std::nullopt);
}

// Decides every cut-off entry of the plan and saves what changed; the caller holds
// `dateiauftrag_sperre`, so no batch of this process is running.
Ergebnis<void> abgebrochene_entscheiden(MitarbeiterDb& db, const Geladen& g) {
    auto eintraege =
        dateiplaneintraege_gewaehlt(db.verbindung, g.plan.id, Eintragswahl::begonnen, -1);
    if (!eintraege) return std::unexpected(eintraege.error());
    if (eintraege->empty()) return {};
    std::vector<std::size_t> entschieden;
    for (std::size_t k = 0; k < eintraege->size(); ++k)
        if (abgebrochen_entscheiden(g.ordner, g.plan.id, (*eintraege)[k])) entschieden.push_back(k);
    if (entschieden.empty()) return {};
    return eintraege_speichern(db, g.plan.id, *eintraege, entschieden);
}

// A plan loaded for reading or an approval: its cut-off entries decided when no batch runs
// just now (a running one holds the lock and its "started" entry is its own).
Ergebnis<Geladen> kopf_laden_und_entscheiden(MitarbeiterDb& db, const fs::path& datenordner,
                                             std::string_view id) {
    auto geladen = kopf_mit_ordner_laden(db, datenordner, id);
    if (!geladen) return geladen;
    auto sperre = dateiauftrag_sperre().versuchen();
    if (!sperre || !*sperre) return geladen;
    if (auto r = abgebrochene_entscheiden(db, *geladen); !r) return std::unexpected(r.error());
    return geladen;
}

std::optional<Quelle> kopierquelle_pruefen(const Arbeitsordner& a, const Change& c);

// The batch a tool may take now, with its rows, in the order it takes them: pending entries
// from the first for applying; for an undo completed ones from the last, without a copy that
// is the last one (its undo was refused, or its source is gone or differs now): the card
// offers only what the undo may remove.
Ergebnis<std::vector<Dateiplaneintrag>> abschnitt_laden(MitarbeiterDb& db, const Geladen& g,
                                                        std::string_view werkzeug,
                                                        std::uint64_t groesse) {
    const auto hoechstens = static_cast<std::int64_t>(groesse);
    if (werkzeug != kZuruecknehmen)
        return dateiplaneintraege_gewaehlt(db.verbindung, g.plan.id, Eintragswahl::offen,
                                           hoechstens);
    // Every candidate (a row is small); a source is read only until the batch is full.
    auto alle =
        dateiplaneintraege_gewaehlt(db.verbindung, g.plan.id, Eintragswahl::zuruecknehmbar, -1);
    if (!alle) return alle;
    std::vector<Dateiplaneintrag> abschnitt;
    for (auto& e : *alle) {
        if (std::cmp_greater_equal(abschnitt.size(), hoechstens)) break;
        const auto& c = e.change;
        if (c.action != "move" && c.source && !kopierquelle_pruefen(g.ordner, c)) continue;
        abschnitt.push_back(std::move(e));
    }
    return abschnitt;
}
Ergebnis<std::vector<Dateiplaneintrag>> abschnitt_laden(MitarbeiterDb& db, const Geladen& g,
                                                        std::string_view werkzeug,
                                                        const json& argumente) {
    // Read without a text of its own: it never fails.
    return abschnitt_laden(db, g, werkzeug, angaben_lesen<Abschnittswahl>(argumente).batchSize);
}

// The approved batch: the one the tool would take now, approved for this tool with its rows as
// they are now; and the cancel reference of the approval.
struct Freigegeben {
    std::vector<Dateiplaneintrag> abschnitt;
    std::uint64_t generation = 0;
};
// The stamp against the batch the tool would take now.
Ergebnis<Freigegeben> stempel_pruefen(const Plan& kopf, std::string_view werkzeug,
                                      std::vector<Dateiplaneintrag> abschnitt,
                                      const Freigabestempel& s) {
    bool passt = s.tool == werkzeug && s.indexes && s.indexes->size() == abschnitt.size();
    for (std::size_t k = 0; passt && k < abschnitt.size(); ++k)
        passt = (*s.indexes)[k] == abschnitt[k].index;
    if (!passt || s.digest != dateiplan_pruefsumme(kopf, abschnitt))
        return std::unexpected(std::string(kFreigabeVeraltet));
    if (!s.cancelGeneration) return std::unexpected(std::string(kAbbruchbezug));
    return Freigegeben{std::move(abschnitt), *s.cancelGeneration};
}
Ergebnis<Freigegeben> dateiplan_freigabe_pruefen(MitarbeiterDb& db, std::string_view werkzeug,
                                                 const Geladen& g, const json& argumente) {
    auto abschnitt = abschnitt_laden(db, g, werkzeug, argumente);
    if (!abschnitt) return std::unexpected(abschnitt.error());
    auto angaben = argumente_lesen<Freigabeangaben>(argumente);
    if (!angaben) return std::unexpected(std::move(angaben.error()));
    return stempel_pruefen(g.plan, werkzeug, std::move(*abschnitt), angaben->stempel);
}

// An entry as a step reports it: its position and its change as recorded at that moment.
struct Bearbeitet {
    std::int64_t index = 0;
    Change change;
    static constexpr auto json_fields() {
        return j::record("Bearbeitet", j::field("index", &Bearbeitet::index),
                         j::field("change", &Bearbeitet::change));
    }
};

Bearbeitet bearbeitet_als(const Dateiplaneintrag& e) { return {e.index, e.change}; }

// How many entries are in which state.
struct Zaehlung {
    std::uint64_t total = 0, completed = 0, pending = 0, failed = 0, unklare = 0, undone = 0,
                  cancelled = 0;
    void dazu(std::string_view status, std::uint64_t n) {
        total += n;
        if (status == "completed")
            completed += n;
        else if (status == "pending")
            pending += n;
        else if (status == "failed")
            failed += n;
        else if (unklar(status))
            unklare += n;
        else if (status == "undone")
            undone += n;
        else if (status == "cancelled")
            cancelled += n;
    }
};

// The end of the page from `offset`, at most `limit` long.
std::uint64_t seitenende(std::uint64_t offset, std::uint64_t limit) {
    return limit > std::numeric_limits<std::uint64_t>::max() - offset
               ? std::numeric_limits<std::uint64_t>::max()
               : offset + limit;
}

json stand_bauen(const Plan& kopf, const Zaehlung& n, json changes, std::uint64_t offset,
                 std::uint64_t ende) {
    std::string_view status = "completed";
    if (n.unklare > 0)
        status = "uncertain";
    else if (n.failed > 0)
        status = "partial_failure";
    else if (n.pending > 0)
        status = "pending";
    else if (n.total > 0 && n.undone == n.total)
        status = "undone";
    else if (n.total > 0 && n.cancelled == n.total)
        status = "cancelled";
    else if (n.cancelled > 0)
        status = "partially_cancelled";
    else if (n.undone > 0 && n.completed > 0)
        status = "partially_undone";
    const bool fertig =
        n.failed == 0 && n.unklare == 0 && n.pending == 0 && !(n.undone > 0 && n.completed > 0);
    return json{{"planId", kopf.id},
                {"scopeId", kopf.scopeId},
                {"root", kopf.root},
                {"status", status},
                {"planComplete", fertig},
                {"counts",
                 {{"total", n.total},
                  {"completed", n.completed},
                  {"pending", n.pending},
                  {"failed", n.failed},
                  {"uncertain", n.unklare},
                  {"undone", n.undone},
                  {"cancelled", n.cancelled}}},
                {"changes", std::move(changes)},
                {"offset", offset},
                {"nextOffset", ende < n.total ? json(ende) : json(nullptr)},
                {"receipt",
                 {{"kind", "files"},
                  {"state", n.unklare > 0  ? "uncertain"
                            : n.failed > 0 ? "failed"
                                           : "confirmed"},
                  {"planId", kopf.id},
                  {"checkedAt", jetzt()},
                  {"scope", "reported_batch_only"}}},
                {"hint", kStandHinweis}};
}

// The status object from the stored rows: the counts of the whole plan, the rows of the page.
Ergebnis<json> stand_aus_ablage(MitarbeiterDb& db, const Plan& kopf, std::uint64_t offset,
                                std::uint64_t limit) {
    auto gemerkt = seite_lesen(db, kopf.id);
    if (!gemerkt) return std::unexpected(gemerkt.error());
    const auto& m = *gemerkt;
    Zaehlung n;
    if (m) {
        for (const auto& status : m->status) n.dazu(status, 1);
    } else {
        auto zeilen = dateiplanzaehlung(db.verbindung, kopf.id);
        if (!zeilen) return std::unexpected(zeilen.error());
        for (const auto& [status, anzahl] : *zeilen)
            n.dazu(status, static_cast<std::uint64_t>(anzahl));
    }
    const auto ende = seitenende(offset, limit);
    const auto von = std::min(offset, n.total);
    const auto bis = std::min(ende, n.total);
    if (m && bis <= m->seite.size()) {
        if (von == 0 && bis == m->seite.size())
            return stand_bauen(kopf, n, m->seite_json, offset, ende);
        const std::vector<Change> teil(m->seite.begin() + static_cast<std::ptrdiff_t>(von),
                                       m->seite.begin() + static_cast<std::ptrdiff_t>(bis));
        return stand_bauen(kopf, n, core::json::to_value(teil), offset, ende);
    }
    auto seite = dateiplaneintraege_bereich(db.verbindung, kopf.id, static_cast<std::int64_t>(von),
                                            static_cast<std::int64_t>(bis));
    if (!seite) return std::unexpected(seite.error());
    if (seite->size() != bis - von)
        return std::unexpected(std::string("Ein Eintrag des Dateiauftrags fehlt."));
    return stand_bauen(kopf, n, core::json::to_value(*seite), offset, ende);
}

Ergebnis<json> dateiplan_schrittergebnis(MitarbeiterDb& db, const Plan& kopf,
                                         const std::vector<Bearbeitet>& bearbeitet,
                                         bool unterbrochen) {
    auto e = stand_aus_ablage(db, kopf, 0, kSeitenlaenge);
    if (!e) return e;
    (*e)["processedBatch"] = core::json::to_value(bearbeitet);
    (*e)["interrupted"] = unterbrochen;
    if (unterbrochen) {
        if ((*e)["receipt"].value("state", "") != "uncertain")
            (*e)["receipt"]["state"] = "cancelled";
        (*e)["hint"] = kAbschnittGestoppt;
    }
    return e;
}

// ---- The tools

// A new plan with its entries, and the identity each source had when its preview read it.
Ergebnis<json> plan_anlegen(MitarbeiterDb& db, const Arbeitsordner& ordner,
                            std::vector<Change> changes,
                            const std::optional<std::string>& inhalt = std::nullopt,
                            const std::vector<std::optional<std::string>>& kennungen = {}) {
    auto id = kennung_erzeugen("files");
    if (!id) return std::unexpected(id.error());
    const Plan plan{*id, ordner.kennung, ordner.wurzel, jetzt(), std::move(changes)};
    auto& v = db.verbindung;
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Voll);
    if (!t) return std::unexpected(t.error().text());
    if (auto r = dateiplan_speichern(db, plan); !r) return std::unexpected(r.error());
    for (std::size_t i = 0; i < kennungen.size(); ++i)
        if (kennungen[i])
            if (auto r =
                    dateiplanquelle_setzen(v, plan.id, static_cast<std::int64_t>(i), *kennungen[i]);
                !r)
                return std::unexpected(r.error());
    if (inhalt)
        if (auto r = dateiplaninhalt_eintragen(v, plan.id, *inhalt); !r)
            return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return std::unexpected(r.error().text());
    return dateiplan_stand(plan, 0, 100);
}

// Comparison key of a path within one request: "/" for "\", full lower case.
std::string vergleichsschluessel(std::string_view pfad) {
    std::string k(pfad);
    std::replace(k.begin(), k.end(), '\\', '/');
    return kleinschreibung(k);
}

Ergebnis<json> aenderungen_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                       const json& a) {
    auto ordner = ordner_des_aufrufs_laden(db, datenordner, a);
    if (!ordner) return std::unexpected(ordner.error());
    auto auswahl = argumente_lesen<Dateiauswahl>(a);
    if (!auswahl) return std::unexpected(std::move(auswahl.error()));
    std::set<std::string> quellen;
    std::set<std::string> ziele;
    Zielordner zielordner;
    std::vector<Change> changes;
    std::vector<std::optional<std::string>> kennungen;
    for (const auto& e : *auswahl->changes) {
        auto art = argumente_lesen<Aenderungsart>(e);
        if (!art) return std::unexpected(std::move(art.error()));
        std::string& action = art->action;
        if (action != "move" && action != "copy")
            return std::unexpected("Unterstützt werden Verschieben und Kopieren.");
        auto pfade = argumente_lesen<Aenderungspfade>(e);
        if (!pfade) return std::unexpected(std::move(pfade.error()));
        const std::string& source = pfade->source;
        std::string& destination = pfade->destination;
        auto s = pfad_im_arbeitsordner(source, false);
        if (!s) return std::unexpected(s.error());
        auto d = ziel_pruefen(*ordner, destination, &zielordner);
        if (!d) return std::unexpected(d.error());
        if (*s == *d) return std::unexpected(std::string(kEindeutig));
        const auto dk = vergleichsschluessel(destination);
        const auto sk = vergleichsschluessel(source);
        if (!ziele.insert(dk).second || !quellen.insert(sk).second)
            return std::unexpected(std::string(kEindeutig));
        // A chain or swap: b must exist as a source and be free as a destination, which no
        // preview can hold; refused before the fingerprint is read.
        if (quellen.contains(dk) || ziele.contains(sk)) return std::unexpected(std::string(kKette));
        auto g = quelle_lesen(*ordner, *s);
        if (!g) return std::unexpected(g.error());
        kennungen.push_back(inhaltskennung(g->quelle));
        changes.push_back({std::move(action),
                           std::move(pfade->source),
                           std::move(destination),
                           std::move(g->abdruck),
                           "pending",
                           {},
                           {}});
    }
    return plan_anlegen(db, *ordner, std::move(changes), std::nullopt, kennungen);
}

bool liegt_unter(const std::string& pfad, const std::string& ordner) {
    return ordner == "." || pfad == ordner || pfad.starts_with(ordner + "/");
}

Ergebnis<json> archivierung_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                        const json& a) {
    auto ordner = ordner_des_aufrufs_laden(db, datenordner, a);
    if (!ordner) return std::unexpected(ordner.error());
    auto ziel = argumente_lesen<Archivziel>(a);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    auto archiv = pfad_im_arbeitsordner(ziel->archiveFolder, false);
    if (!archiv) return std::unexpected(archiv.error());
    auto auswahl = argumente_lesen<Archivauswahl>(a);
    if (!auswahl) return std::unexpected(std::move(auswahl.error()));
    const auto stichtag = auswahl->modifiedBeforeMs;
    auto folder = pfad_im_arbeitsordner(auswahl->folder, true);
    if (!folder) return std::unexpected(folder.error());
    auto lauf = ordner_durchsuchen(*ordner, auswahl->folder, auswahl->recursive);
    if (!lauf) return std::unexpected(lauf.error());
    if (lauf->gekuerzt || !lauf->warnungen.empty())
        return std::unexpected(
            "Die Ordnerauswahl konnte nicht vollständig gelesen werden. Zuerst files.search "
            "prüfen und eine kleinere vollständige Auswahl verwenden.");
    json changes = json::array();
    for (const auto& d : lauf->dateien) {
        if (liegt_unter(d.pfad, *archiv)) continue;
        if (!d.zeit || *d.zeit >= *stichtag) continue;
        const auto unten = *folder == "." ? d.pfad : d.pfad.substr(folder->size() + 1);
        changes.push_back(
            json{{"action", "move"}, {"destination", *archiv + "/" + unten}, {"source", d.pfad}});
    }
    if (changes.empty())
        return json{{"changes", json::array()},
                    {"dateField", "modifiedAt"},
                    {"hint", "Keine Dateien entsprechen dem Stichtag. Es wurde nichts geändert."},
                    {"modifiedBeforeMs", *stichtag},
                    {"status", "no_matches"}};
    return aenderungen_vorbereiten(
        db, datenordner, json{{"changes", std::move(changes)}, {"scopeId", ordner->kennung}});
}

Ergebnis<json> einzeldatei_plan_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                            const json& a, std::string_view art,
                                            std::string inhalt) {
    if (inhalt.size() > kInhaltHoechstens) return std::unexpected("Datei ist größer als 25 MiB.");
    auto summe = dateiplaninhalte_groesse(db.verbindung);
    if (!summe) return std::unexpected(summe.error());
    if (static_cast<std::uint64_t>(*summe) + inhalt.size() > kAblageHoechstens)
        return std::unexpected("Die lokale Ablage vorbereiteter Dateiaufträge erreicht 500 MiB.");
    auto ordner = ordner_des_aufrufs_laden(db, datenordner, a);
    if (!ordner) return std::unexpected(ordner.error());
    auto ziel = argumente_lesen<Zielwahl>(a);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    if (auto z = ziel_pruefen(*ordner, ziel->destination); !z) return std::unexpected(z.error());
    Change c{std::string(art),
             std::nullopt,
             std::move(ziel->destination),
             Fingerprint{inhalt.size(), std::nullopt, core::sha256_hex(inhalt)},
             "pending",
             {},
             {}};
    return plan_anlegen(db, *ordner, {std::move(c)}, inhalt);
}

Ergebnis<json> wiederherstellung_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                             const json& a) {
    auto ordner = ordner_des_aufrufs_laden(db, datenordner, a);
    if (!ordner) return std::unexpected(ordner.error());
    auto version = argumente_lesen<Versionswahl>(a);
    if (!version) return std::unexpected(std::move(version.error()));
    auto bytes =
        dateiversion_inhalt(db.verbindung, version->versionId, db.gespraech, ordner->kennung);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes)
        return std::unexpected(
            "Diese Dateiversion gehört nicht zum ausgewählten Arbeitsordner dieses Gesprächs.");
    return einzeldatei_plan_vorbereiten(db, datenordner, a, "restore", std::move(**bytes));
}

// The extension of a path's last component in ASCII lower case; none for ".name".
std::string dateiendung(std::string_view pfad) {
    const auto name = pfad.substr(pfad.find_last_of("/\\") + 1);
    const auto punkt = name.rfind('.');
    if (punkt == std::string_view::npos || punkt == 0) return {};
    std::string e(name.substr(punkt + 1));
    for (auto& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return e;
}

Ergebnis<json> export_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner, const json& a) {
    auto wahl = argumente_lesen<Exportwahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    const std::int64_t dokument = wahl->documentId;
    auto& v = db.verbindung;
    if (auto t = arbeitsdokument_im_thema(v, db.gespraech, dokument); !t)
        return std::unexpected(t.error());
    auto zeile = dokumentname_und_original(v, dokument);
    if (!zeile) return std::unexpected(zeile.error());
    if (!*zeile) return std::unexpected("Dokument gehört nicht zum aktuellen Themenarchiv.");
    // Checked here against the format, again below once the working folder is loaded.
    auto ziel = argumente_lesen<Zielwahl>(a);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    if (dateiendung((*zeile)->first) != dateiendung(ziel->destination))
        return std::unexpected(
            "Die Dateiendung muss zum vorhandenen Dokumentformat passen. Für ein anderes Format "
            "zuerst Euro-Office-Export verwenden.");
    return einzeldatei_plan_vorbereiten(db, datenordner, a, "export", std::move((*zeile)->second));
}

// What applying and undoing begin with: the lock, the plan's header with its folder and its
// cut-off entries decided, the approved batch with its rows and the cancel reference.
struct Planbeginn {
    Dateiauftragssperre sperre;
    Geladen geladen;
    std::vector<Dateiplaneintrag> abschnitt;
    std::uint64_t generation = 0;
};

Ergebnis<Planbeginn> plan_beginnen(MitarbeiterDb& db, const fs::path& datenordner, const json& a,
                                   std::string_view werkzeug) {
    auto sperre = dateiauftraege_sperren();
    if (!sperre) return std::unexpected(sperre.error());
    const auto angaben = argumente_lesen<Schrittangaben>(a);
    std::string plan_id;
    if (angaben) {
        plan_id = angaben->planId;
    } else {
        auto wahl = argumente_lesen<Planwahl>(a);
        if (!wahl) return std::unexpected(std::move(wahl.error()));
        plan_id = std::move(wahl->planId);
    }
    auto geladen = kopf_mit_ordner_laden(db, datenordner, plan_id);
    if (!geladen) return std::unexpected(geladen.error());
    if (auto r = abgebrochene_entscheiden(db, *geladen); !r) return std::unexpected(r.error());
    auto freigegeben = [&]() -> Ergebnis<Freigegeben> {
        if (!angaben) return dateiplan_freigabe_pruefen(db, werkzeug, *geladen, a);
        auto abschnitt = abschnitt_laden(db, *geladen, werkzeug, angaben->batchSize);
        if (!abschnitt) return std::unexpected(abschnitt.error());
        return stempel_pruefen(geladen->plan, werkzeug, std::move(*abschnitt), angaben->stempel);
    }();
    if (!freigegeben) return std::unexpected(freigegeben.error());
    return Planbeginn{std::move(*sperre), std::move(*geladen), std::move(freigegeben->abschnitt),
                      freigegeben->generation};
}

// A change that went wrong after the check: unclear once something stands at its destination.
void ausgang_nach_fehler(const Arbeitsordner& a, Change& c, std::string text) {
    const auto p = pfad_im_arbeitsordner(c.destination, false);
    c.status = p && ziel_vorhanden(a, *p) ? "uncertain" : "failed";
    c.error = std::move(text);
}

// The batch as a group with two writes of its state: every entry checked and the ready ones
// "started" together, durable before any file is touched; their new names made (a move renamed,
// its old name gone with it); the changed folders synced; only for a move linked on a file
// system without that rename its old name removed and that folder synced again; then the
// outcomes, durable at once unless all are "completed". A process cut off in between, or a power
// loss before completed outcomes reached the device, leaves "started" entries that their folders
// decide.
Ergebnis<json> apply_file_changes(MitarbeiterDb& db, const fs::path& datenordner, const json& a) {
    auto beginn = plan_beginnen(db, datenordner, a, kAnwenden);
    if (!beginn) return std::unexpected(beginn.error());
    auto& [plan, ordner] = beginn->geladen;
    auto& abschnitt = beginn->abschnitt;
    const auto generation = beginn->generation;
    const auto gestoppt = [&] { return abbruchgeneration_lesen(db.gespraech) != generation; };
    bool unterbrochen = false;
    std::vector<std::optional<Bearbeitet>> gemeldet(abschnitt.size());
    struct Bereit {
        std::size_t k;  // its place in the batch
        std::optional<Quelle> quelle;
        std::optional<std::string> inhalt;
    };
    std::vector<Bereit> bereit;
    std::vector<std::size_t> zustand;  // places whose state is to be written
    Zielordner zielordner;
    for (std::size_t k = 0; k < abschnitt.size(); ++k) {
        if (gestoppt()) {
            unterbrochen = true;
            break;
        }
        auto& e = abschnitt[k];
        Change& c = e.change;
        // The source checked once; the step goes on with the file this opened.
        std::optional<Quelle> quelle;
        auto vorab = [&]() -> Ergebnis<void> {
            if (auto z = ziel_pruefen(ordner, c.destination, &zielordner); !z)
                return std::unexpected(z.error());
            if (!c.source) return {};
            auto s = pfad_im_arbeitsordner(*c.source, false);
            if (!s) return std::unexpected(s.error());
            auto q = quelle_unveraendert_pruefen(ordner, std::move(*s), c.fingerprint, e.quelle,
                                                 c.action == "move");
            if (!q) return std::unexpected(q.error());
            quelle.emplace(std::move(*q));
            return {};
        }();
        zustand.push_back(k);
        if (!vorab) {
            c.status = "failed";
            c.error = vorab.error().text;
            gemeldet[k] = bearbeitet_als(e);
            continue;
        }
        // Only a change without a source writes stored content.
        std::optional<std::string> inhalt;
        if (!c.source) {
            auto r = dateiplaninhalt_laden(db.verbindung, plan.id, e.index);
            if (!r) return std::unexpected(r.error());
            inhalt = std::move(*r);
        }
        c.status = "started";
        bereit.push_back({k, std::move(quelle), std::move(inhalt)});
    }
    if (!zustand.empty())
        if (auto r = eintraege_speichern(db, plan.id, abschnitt, zustand); !r)
            return std::unexpected(r.error());
    zustand.clear();

    Batchordner geaendert;
    std::vector<Gemacht> gemacht;
    std::size_t begonnen = 0;
    while (begonnen < bereit.size()) {
        if (gestoppt()) {
            unterbrochen = true;
            break;
        }
        const auto& b = bereit[begonnen++];
        Change& c = abschnitt[b.k].change;
        gemeldet[b.k] = bearbeitet_als(abschnitt[b.k]);
        zustand.push_back(b.k);
        auto g = neuen_namen_anlegen(ordner, plan.id, b.k, abschnitt[b.k], b.quelle, b.inhalt,
                                     geaendert);
        if (g) {
            gemacht.push_back(std::move(*g));
            continue;
        }
        ausgang_nach_fehler(ordner, c, std::move(g.error().text));
        if (c.status == "uncertain") break;
    }
    // What was never begun waits again: nothing of it was touched.
    for (auto n = begonnen; n < bereit.size(); ++n) {
        abschnitt[bereit[n].k].change.status = "pending";
        zustand.push_back(bereit[n].k);
    }
    // The new names are durable before an old one goes.
    geaendert.sichern();
    std::vector<std::optional<std::string>> fehler(gemacht.size());
    for (std::size_t n = 0; n < gemacht.size(); ++n) {
        auto& g = gemacht[n];
        if (!g.quell_ordner || g.umbenannt) continue;
        const auto weg = std::exchange(g.quell_ordner, std::nullopt);
        if (const auto& f = geaendert.fehler(g.ziel_ordner)) {
            fehler[n] = *f;
            continue;
        }
        const int so = geaendert.fd(*weg);
        const auto alt = eintrag_lesen(so, g.quell_name);
        if (!alt || !gleiche_datei(*alt, g.traeger)) {
            fehler[n] = std::string(kBeideNamen) + std::string(kQuelleGeaendert);
            continue;
        }
        if (::unlinkat(so, g.quell_name.c_str(), 0) != 0) {
            fehler[n] = "Unklarer Ausgang: Ziel wurde angelegt, Quelle blieb erhalten: " +
                        systemtext(errno);
            continue;
        }
        geaendert.geaendert(*weg);
        g.quell_ordner = weg;
    }
    geaendert.sichern();
    for (std::size_t n = 0; n < gemacht.size(); ++n) {
        const auto& g = gemacht[n];
        Change& c = abschnitt[g.k].change;
        if (!fehler[n]) fehler[n] = geaendert.fehler(g.ziel_ordner);
        if (!fehler[n] && g.quell_ordner) fehler[n] = geaendert.fehler(*g.quell_ordner);
        if (!fehler[n])
            if (auto r = ziel_bestaetigen(ordner, c, g, geaendert); !r)
                fehler[n] = std::move(r.error().text);
        if (fehler[n]) {
            // Its new name was made, wherever the path leads now: never "failed", which says
            // that nothing was done.
            c.status = "uncertain";
            c.error = std::move(*fehler[n]);
        } else {
            c.status = "completed";
            c.completedAt = jetzt();
        }
    }
    // The folders are synced: after a power loss a "completed" entry left "started" is decided
    // from them to "completed" again, so only another outcome needs its write on the device now.
    const bool nachholbar = std::all_of(zustand.begin(), zustand.end(), [&](std::size_t k) {
        return abschnitt[k].change.status == "completed";
    });
    if (!zustand.empty())
        if (auto r = eintraege_speichern(db, plan.id, abschnitt, zustand, nachholbar); !r)
            return std::unexpected(r.error());
    unterbrochen = unterbrochen || gestoppt();
    std::vector<Bearbeitet> bearbeitet;
    for (auto& e : gemeldet)
        if (e) bearbeitet.push_back(std::move(*e));
    return dateiplan_schrittergebnis(db, plan, bearbeitet, unterbrochen);
}

// The source of a copy as it is now, when it still holds the copied content: the undo removes
// a copy only while it is not the last one. None when the source is gone or differs.
std::optional<Quelle> kopierquelle_pruefen(const Arbeitsordner& a, const Change& c) {
    auto rel = pfad_im_arbeitsordner(*c.source, false);
    if (!rel) return std::nullopt;
    auto g = quelle_lesen(a, std::move(*rel));
    if (!g || !inhalt_gleich(g->abdruck, c.fingerprint)) return std::nullopt;
    return std::move(g->quelle);
}

// Whether the checked source still stands under its name, unwritten since.
bool kopierquelle_steht(const Arbeitsordner& a, const Quelle& q) {
    const auto s = teilen(q.rel);
    auto ordner = ordner_oeffnen(a, s.first);
    if (!ordner) return false;
    const auto eintrag = eintrag_lesen(ordner->get(), s.second);
    return eintrag && gleiche_datei(*eintrag, q.gesehen) && unveraendert(q);
}

std::string letzte_kopie_text(const Change& c) {
    return "Die Kopie " + c.destination + " bleibt erhalten: Die Quelle " + *c.source +
           " fehlt oder hat einen anderen Inhalt, die Kopie wäre sonst verloren.";
}

// Takes back change i, which was checked to hold its content: a move gets its old name again
// (a hard link that fails on an existing name, then the new name goes), anything else loses
// the file it created. The changed folders are synced.
Ergebnis<void> aenderung_zuruecknehmen(const Arbeitsordner& a, const Change& c,
                                       const std::string& p, const struct stat& datei) {
    auto p_ordner = ordner_oeffnen(a, teilen(p).first);
    if (!p_ordner) return std::unexpected(p_ordner.error());
    const auto p_name = teilen(p).second;
    if (c.action == "move") {
        auto s = ziel_pruefen(a, *c.source);
        if (!s) return std::unexpected(s.error());
        auto s_ordner = zielordner_anlegen(a, *s);
        if (!s_ordner) return std::unexpected(s_ordner.error());
        const auto vorher = eintrag_lesen(p_ordner->get(), p_name);
        if (!vorher || !gleiche_datei(*vorher, datei))
            return std::unexpected("Die Datei " + c.destination +
                                   " wurde nachträglich verändert. Rücknahme würde neuere Arbeit "
                                   "entfernen und wurde gestoppt.");
        const auto s_name = teilen(*s).second;
        if (::linkat(p_ordner->get(), p_name.c_str(), s_ordner->get(), s_name.c_str(), 0) != 0)
            return std::unexpected("Datei konnte nicht ohne Überschreiben verknüpft werden: " +
                                   systemtext(errno));
        if (::fsync(s_ordner->get()) != 0) return std::unexpected(systemtext(errno));
    } else {
        const auto vorher = eintrag_lesen(p_ordner->get(), p_name);
        if (!vorher || !gleiche_datei(*vorher, datei))
            return std::unexpected("Die Datei " + c.destination +
                                   " wurde nachträglich verändert. Rücknahme würde neuere Arbeit "
                                   "entfernen und wurde gestoppt.");
    }
    if (::unlinkat(p_ordner->get(), p_name.c_str(), 0) != 0)
        return std::unexpected(systemtext(errno));
    if (::fsync(p_ordner->get()) != 0) return std::unexpected(systemtext(errno));
    return {};
}

Ergebnis<json> dateiaenderungen_zuruecknehmen(MitarbeiterDb& db, const fs::path& datenordner,
                                              const json& a) {
    auto beginn = plan_beginnen(db, datenordner, a, kZuruecknehmen);
    if (!beginn) return std::unexpected(beginn.error());
    auto& [plan, ordner] = beginn->geladen;
    auto& abschnitt = beginn->abschnitt;
    const auto generation = beginn->generation;
    std::vector<Bearbeitet> bearbeitet;
    bool unterbrochen = false;
    for (std::size_t k = 0; k < abschnitt.size(); ++k) {
        if (abbruchgeneration_lesen(db.gespraech) != generation) {
            unterbrochen = true;
            break;
        }
        Change& c = abschnitt[k].change;
        auto p = pfad_im_arbeitsordner(c.destination, false);
        if (!p) return std::unexpected(p.error());
        auto datei = datei_im_ordner_oeffnen(ordner, *p);
        if (!datei) return std::unexpected(datei.error());
        auto f = deskriptor_abdruck(datei->fd());
        if (!f) return std::unexpected(f.error());
        if (!inhalt_gleich(*f, c.fingerprint))
            return std::unexpected("Die Datei " + c.destination +
                                   " wurde nachträglich verändert. Rücknahme würde neuere Arbeit "
                                   "entfernen und wurde gestoppt.");
        if (c.action == "move") {
            if (!c.source) return std::unexpected("Ursprünglicher Dateiname fehlt.");
            if (auto s = ziel_pruefen(ordner, *c.source); !s) return std::unexpected(s.error());
        }
        // A copy goes only while its source holds the same content: else it is the last one.
        const bool kopie = c.action != "move" && c.source;
        const auto quelle = kopie ? kopierquelle_pruefen(ordner, c) : std::nullopt;
        auto letzte_kopie = [&] {
            // The copy stays and so does its entry; the rest of the batch goes on.
            c.status = "completed";
            c.error = letzte_kopie_text(c);
            bearbeitet.push_back(bearbeitet_als(abschnitt[k]));
            return eintraege_speichern(db, plan.id, abschnitt, {k});
        };
        if (kopie && !quelle) {
            if (auto r = letzte_kopie(); !r) return std::unexpected(r.error());
            continue;
        }
        struct stat gesehen {};
        if (::fstat(datei->fd(), &gesehen) != 0) return std::unexpected(systemtext(errno));
        c.status = "undo_started";
        if (auto r = eintraege_speichern(db, plan.id, abschnitt, {k}); !r)
            return std::unexpected(r.error());
        if (quelle && !kopierquelle_steht(ordner, *quelle)) {
            if (auto r = letzte_kopie(); !r) return std::unexpected(r.error());
            continue;
        }
        if (auto r = aenderung_zuruecknehmen(ordner, c, *p, gesehen)) {
            c.status = "undone";
            c.error.reset();
        } else {
            c.status = "uncertain";
            c.error = r.error().text;
        }
        if (auto r = eintraege_speichern(db, plan.id, abschnitt, {k}); !r)
            return std::unexpected(r.error());
        bearbeitet.push_back(bearbeitet_als(abschnitt[k]));
        if (c.status == "uncertain") break;
    }
    unterbrochen = unterbrochen || abbruchgeneration_lesen(db.gespraech) != generation;
    return dateiplan_schrittergebnis(db, plan, bearbeitet, unterbrochen);
}

Ergebnis<json> abbrechen(MitarbeiterDb& db, const fs::path& datenordner, const json& a) {
    auto sperre = dateiauftraege_sperren();
    if (!sperre) return std::unexpected(sperre.error());
    auto wahl = argumente_lesen<Planwahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    auto geladen = kopf_mit_ordner_laden(db, datenordner, wahl->planId);
    if (!geladen) return std::unexpected(geladen.error());
    const auto& plan = geladen->plan;
    auto offen = dateiplaneintraege_gewaehlt(db.verbindung, plan.id, Eintragswahl::offen, -1);
    if (!offen) return std::unexpected(offen.error());
    std::vector<std::size_t> abgebrochen;
    for (std::size_t k = 0; k < offen->size(); ++k) {
        (*offen)[k].change.status = "cancelled";
        abgebrochen.push_back(k);
    }
    if (auto r = eintraege_speichern(db, plan.id, *offen, abgebrochen); !r)
        return std::unexpected(r.error());
    return stand_aus_ablage(db, plan, 0, 100);
}

Ergebnis<json> stand_lesen(MitarbeiterDb& db, const fs::path& datenordner, const json& a) {
    auto wahl = argumente_lesen<Planwahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    auto geladen = kopf_laden_und_entscheiden(db, datenordner, wahl->planId);
    if (!geladen) return std::unexpected(geladen.error());
    auto seite = argumente_lesen<Standseite>(a);
    if (!seite) return std::unexpected(std::move(seite.error()));
    return stand_aus_ablage(db, geladen->plan, seite->offset, seite->limit);
}

Ergebnis<json> verlauf(MitarbeiterDb& db, const json& a) {
    auto& v = db.verbindung;
    if (auto t = datei_tabellen_anlegen(v); !t) return std::unexpected(t.error());
    auto wahl = argumente_lesen<Verlaufswahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    auto zeilen = dateiplantexte_laden(v, db.gespraech, wahl->scopeId,
                                       static_cast<std::int64_t>(wahl->limit));
    if (!zeilen) return std::unexpected(zeilen.error());
    json plaene = json::array();
    for (const auto& text : *zeilen) {
        auto plan = plan_aus_ablage(db, text);
        if (!plan) return std::unexpected(plan.error());
        json kurz = dateiplan_stand(*plan, 0, 100);
        kurz.erase("changes");
        plaene.push_back(std::move(kurz));
    }
    return json{{"hint",
                 "Protokoll der durch Kel vorgenommenen Dateiaktionen; kein vollständiger Verlauf "
                 "fremder Programme. Einzeldateien über files.status lesen."},
                {"plans", std::move(plaene)}};
}

constexpr std::array<std::string_view, 9> kPlanwerkzeuge = {
    "files.preview_changes", "files.preview_archive", "files.preview_export",
    "files.preview_restore", "files.apply_changes",   "files.undo",
    "files.status",          "files.cancel",          "files.history"};

}  // namespace

std::string dateiplan_pruefsumme(const Plan& plan, std::span<const Dateiplaneintrag> abschnitt) {
    // The header's text, then one line per entry: position, change and source identity, each
    // compact JSON, which holds no raw line break or space outside its strings.
    auto text = core::json::to_json(Plan{plan.id, plan.scopeId, plan.root, plan.createdAt, {}});
    for (const auto& e : abschnitt) {
        text += '\n';
        text += std::to_string(e.index);
        text += ' ';
        text += core::json::to_json(e.change);
        text += ' ';
        text += e.quelle ? json(*e.quelle).dump() : "null";
    }
    return core::sha256_hex(text);
}

Ergebnis<Plan> dateiplan_laden(MitarbeiterDb& db, std::string_view id) {
    auto geladen = kopf_mit_ordner_laden(db, {}, id);
    if (!geladen) return std::unexpected(geladen.error());
    auto eintraege = dateiplaneintraege_laden(db.verbindung, id);
    if (!eintraege) return std::unexpected(eintraege.error());
    geladen->plan.changes = std::move(*eintraege);
    return std::move(geladen->plan);
}

Ergebnis<void> dateiplan_speichern(MitarbeiterDb& db, const Plan& plan) {
    auto& v = db.verbindung;
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Voll);
    if (!t) return std::unexpected(t.error().text());
    // The header's text holds no entries; they have their rows.
    const auto text =
        core::json::to_json(Plan{plan.id, plan.scopeId, plan.root, plan.createdAt, {}});
    if (auto r = dateiplan_eintragen(
            v, {plan.id, db.gespraech, plan.scopeId, plan.createdAt, jetzt(), text});
        !r)
        return std::unexpected(r.error());
    if (auto r = dateiplaneintraege_ersetzen(v, plan.id, plan.changes); !r)
        return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return std::unexpected(r.error().text());
    return {};
}

json dateiplan_stand(const Plan& plan, std::uint64_t offset, std::uint64_t limit) {
    Zaehlung n;
    for (const auto& c : plan.changes) n.dazu(c.status, 1);
    const auto ende = seitenende(offset, limit);
    json changes = json::array();
    for (auto i = offset; i < ende && i < n.total; ++i)
        changes.push_back(core::json::to_value(plan.changes[i]));
    return stand_bauen(plan, n, std::move(changes), offset, ende);
}

Ergebnis<json> dateiplan_kurzstand(std::string_view payload) {
    auto plan = plan_lesen(payload);
    if (!plan) return std::unexpected(plan.error());
    json kurz = dateiplan_stand(*plan, 0, 100);
    kurz.erase("changes");
    return kurz;
}

Ergebnis<void> dateiplan_freigabe_vorbereiten(MitarbeiterDb& db, std::string_view werkzeug,
                                              json& argumente) {
    if (werkzeug != kAnwenden && werkzeug != kZuruecknehmen) return {};
    auto wahl = argumente_lesen<Planwahl>(argumente);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    auto geladen = kopf_laden_und_entscheiden(db, {}, wahl->planId);
    if (!geladen) return std::unexpected(geladen.error());
    const auto& plan = geladen->plan;
    const auto abschnitt = abschnitt_laden(db, *geladen, werkzeug, argumente);
    if (!abschnitt) return std::unexpected(abschnitt.error());
    json indexes = json::array();
    for (const auto& e : *abschnitt) indexes.push_back(e.index);
    argumente[std::string(kFreigabeschluessel)] =
        json{{"tool", werkzeug},
             {"digest", dateiplan_pruefsumme(plan, *abschnitt)},
             {"indexes", std::move(indexes)},
             {"cancelGeneration", abbruchgeneration_lesen(db.gespraech)}};
    json rows = json::array({json{{"label", "Arbeitsordner"}, {"value", plan.root}}});
    for (const auto& e : *abschnitt) {
        const auto& c = e.change;
        if (werkzeug == kAnwenden)
            rows.push_back(json{
                {"label", c.action == "move" ? "Verschieben" : "Neue Datei"},
                {"value", c.source.value_or("gespeicherte Unterlage") + " → " + c.destination}});
        else if (c.action != "move" && c.source)
            rows.push_back(
                json{{"label", "Rücknahme"}, {"value", "Kopie " + c.destination + " entfernen"}});
        else
            rows.push_back(json{
                {"label", "Rücknahme"},
                {"value", c.destination + " → " + c.source.value_or("erzeugte Kopie entfernen")}});
    }
    argumente[std::string(kVorgangsschluessel)] = json{
        {"kind", "operation"},
        {"resolved", true},
        {"summary", werkzeug == kAnwenden
                        ? "Nur die angezeigten Dateien werden bearbeitet. Bestehende Zieldateien "
                          "werden nicht überschrieben."
                        : "Diese bestätigten Dateiänderungen werden zurückgenommen. Nachträglich "
                          "geänderte Dateien bleiben geschützt."},
        {"rows", std::move(rows)}};
    return {};
}

Ergebnis<void> dateiplaene_nach_neustart_entscheiden(MitarbeiterDb& db,
                                                     const fs::path& datenordner) {
    auto& v = db.verbindung;
    if (auto t = datei_tabellen_anlegen(v); !t) return std::unexpected(t.error());
    auto plaene = abgebrochene_dateiplaene(v);
    if (!plaene) return std::unexpected(plaene.error());
    auto sperre = dateiauftraege_sperren();
    if (!sperre) return std::unexpected(sperre.error());
    const auto gespraech = db.gespraech;
    for (const auto& [id, g] : *plaene) {
        db.gespraech = g;
        // A folder no longer granted or gone leaves its plan as it is.
        if (auto geladen = kopf_mit_ordner_laden(db, datenordner, id))
            (void)abgebrochene_entscheiden(db, *geladen);
    }
    db.gespraech = gespraech;
    return {};
}

bool dateiplanwerkzeug(std::string_view name) {
    return std::find(kPlanwerkzeuge.begin(), kPlanwerkzeuge.end(), name) != kPlanwerkzeuge.end();
}

Ergebnis<json> dateiplanwerkzeug_ausfuehren(MitarbeiterDb& db, const fs::path& datenordner,
                                            std::string_view name, const json& a) {
    if (name == "files.preview_changes") return aenderungen_vorbereiten(db, datenordner, a);
    if (name == "files.preview_archive") return archivierung_vorbereiten(db, datenordner, a);
    if (name == "files.preview_export") return export_vorbereiten(db, datenordner, a);
    if (name == "files.preview_restore") return wiederherstellung_vorbereiten(db, datenordner, a);
    if (name == "files.apply_changes") return apply_file_changes(db, datenordner, a);
    if (name == "files.undo") return dateiaenderungen_zuruecknehmen(db, datenordner, a);
    if (name == "files.status") return stand_lesen(db, datenordner, a);
    if (name == "files.cancel") return abbrechen(db, datenordner, a);
    if (name == "files.history") return verlauf(db, a);
    return std::unexpected("Unbekanntes Dateiwerkzeug.");
}

}  // namespace kelvo::mitarbeiter
