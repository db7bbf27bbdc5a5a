/*
 * Defines fsync, linkat, pread and the rename and unlink calls for the whole test program,
 * forwards them to the next definition that dlsym finds, and logs successful steps inside one
 * folder. The wrappers turn descriptors and names into paths, which innen makes relative to the
 * folder, giving an entry such as "rename a b". Some wrappers first hand that entry to
 * vor_dem_aufruf, which may run a hook or supply an errno that replaces the call; notieren follows
 * a success. They share one process-wide Aufnahme behind a mutex, which the Dateiprotokoll methods
 * arm, read and clear.
 */
#include "platform/testdata/dateiprotokoll.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>

namespace kelvo::platform::test {

namespace {

struct Aufnahme {
    // Guards all fields below. It is not recursive, so no function may call another one that locks
    // it, nor a hook, while holding it.
    std::mutex mutex;
    // The folder as given and with its links resolved (fsync reports the latter).
    std::vector<std::string> ordner;
    // Outlives the Dateiprotokoll that filled it; the next constructor empties it.
    std::vector<std::string> schritte;
    std::string abbruch_schritt;
    // Matching steps still to come before the process is killed; 0 means no kill is armed.
    unsigned abbruch_bei = 0;
    // Injected errors not yet used up, as entry and errno, in the order they were added.
    std::vector<std::pair<std::string, int>> fehler;
    std::vector<std::pair<std::string, std::function<void()>>> vorher;
};

// Created on first use, so a wrapper called during static initialisation, before main, already
// finds it constructed.
Aufnahme& aufnahme() {
    static Aufnahme a;
    return a;
}

// The random part of a temporary name is left out, so that steps compare.
std::string zufall_weg(std::string pfad) {
    static constexpr std::string_view kAnfang = ".kelvo-";
    for (auto pos = pfad.find(kAnfang); pos != std::string::npos;
         pos = pfad.find(kAnfang, pos + 1)) {
        // Start of the 16 characters after the prefix. They are replaced only if ".tmp" follows
        // and all 16 are lower-case hex digits: "a/.kelvo-0123456789abcdef.tmp" becomes
        // "a/.kelvo-*.tmp", other names stay as they are.
        const auto start = pos + kAnfang.size();
        if (pfad.compare(start + 16, 4, ".tmp") != 0) continue;
        if (pfad.find_first_not_of("0123456789abcdef", start) != start + 16) continue;
        pfad.replace(start, 16, "*");
    }
    return pfad;
}

// The path relative to the recorded folder; none outside it.
std::optional<std::string> innen(const std::vector<std::string>& ordner, std::string pfad) {
    // A relative name counts from the current directory, as it does for the system call. An
    // absolute one is compared as given.
    if (!pfad.empty() && pfad.front() != '/') {
        std::error_code ec;
        pfad = std::filesystem::absolute(pfad, ec).lexically_normal().string();
    }
    for (const auto& o : ordner) {
        if (pfad == o) return ".";
        // The added slash keeps a sibling out: with the folder /tmp/a, the path /tmp/ab/x does not
        // match, while /tmp/a/x gives "x".
        if (pfad.starts_with(o + "/")) return zufall_weg(pfad.substr(o.size() + 1));
    }
    return std::nullopt;
}

// Logs a step that has already succeeded. With two names both must lie inside the folder, so a
// rename into it from elsewhere leaves no entry.
void notieren(const std::string& art, const std::string& a, const std::string* b = nullptr) {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    if (r.ordner.empty()) return;
    auto erster = innen(r.ordner, a);
    if (!erster) return;
    std::string eintrag = art + " " + *erster;
    if (b != nullptr) {
        auto zweiter = innen(r.ordner, *b);
        if (!zweiter) return;
        eintrag += " " + *zweiter;
    }
    // The counter drops only on an equal entry, because && stops earlier otherwise. With
    // abbruch_bei at 2 the first match leaves 1 and the second reaches 0 and kills.
    const bool abbrechen =
        r.abbruch_bei > 0 && eintrag == r.abbruch_schritt && --r.abbruch_bei == 0;
    r.schritte.push_back(std::move(eintrag));
    // SIGKILL cannot be caught, so no destructor runs and no buffer is flushed; the step itself
    // has taken effect by now.
    if (abbrechen) ::raise(SIGKILL);
}

// The entry a call would get; none outside the folder or while nothing is recorded.
std::optional<std::string> eintrag_fuer(const std::string& art, const std::string& a,
                                        const std::string* b = nullptr) {
    // Has to build the same text as notieren, since tests name hooks, errors and logged steps by
    // one spelling.
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    if (r.ordner.empty()) return std::nullopt;
    auto erster = innen(r.ordner, a);
    if (!erster) return std::nullopt;
    std::string eintrag = art + " " + *erster;
    if (b != nullptr) {
        auto zweiter = innen(r.ordner, *b);
        if (!zweiter) return std::nullopt;
        eintrag += " " + *zweiter;
    }
    return eintrag;
}

// Before a call: runs its hook, then answers the injected errno, if any.
std::optional<int> vor_dem_aufruf(const std::optional<std::string>& eintrag) {
    if (!eintrag) return std::nullopt;
    std::function<void()> haken;
    std::optional<int> fehlernummer;
    {
        auto& r = aufnahme();
        std::lock_guard sperre(r.mutex);
        // Takes the first match only and removes it, so two hooks registered for the same entry
        // run on two successive calls. The errors below work the same way.
        for (auto it = r.vorher.begin(); it != r.vorher.end(); ++it)
            if (it->first == *eintrag) {
                haken = std::move(it->second);
                r.vorher.erase(it);
                break;
            }
        for (auto it = r.fehler.begin(); it != r.fehler.end(); ++it)
            if (it->first == *eintrag) {
                fehlernummer = it->second;
                r.fehler.erase(it);
                break;
            }
    }
    // Runs after the lock is released, because a hook may itself call the wrapped functions, which
    // lock again. The errno was picked before, so an error that the hook injects for this same
    // entry waits for the next call.
    if (haken) haken();
    return fehlernummer;
}

// RTLD_NEXT skips the definitions in this program, which would otherwise call themselves. F must
// match the real signature, as the cast checks nothing.
template <class F>
F echt(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The path of a name relative to an open folder.
std::string pfad_bei(int ordner, const char* name) {
    // No folder is needed here: an absolute name ignores it, and innen resolves one relative to
    // the current directory.
    if (ordner == AT_FDCWD || name[0] == '/') return name;
    char pfad[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(ordner);
    const ssize_t n = ::readlink(link.c_str(), pfad, sizeof pfad);
    if (n <= 0) return name;
    // readlink writes no terminating zero, so the length comes from n. A descriptor open on /tmp/t
    // and the name "a" give "/tmp/t/a".
    return std::string(pfad, static_cast<std::size_t>(n)) + "/" + name;
}

// The path of an open descriptor; empty when it has none.
std::string pfad_von(int fd) {
    char puffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), puffer, sizeof puffer);
    return n > 0 ? std::string(puffer, static_cast<std::size_t>(n)) : "";
}

// A call on two names below open folders, noted as "<art> <from> <to>" once it succeeded; its
// hook runs and an injected errno answers first.
template <class Aufruf>
int zwei_namen(const char* art, int von_ordner, const char* von, int nach_ordner, const char* nach,
               Aufruf aufruf) {
    const std::string a = pfad_bei(von_ordner, von);
    const std::string b = pfad_bei(nach_ordner, nach);
    if (auto e = vor_dem_aufruf(eintrag_fuer(art, a, &b))) {
        errno = *e;
        return -1;
    }
    const int r = aufruf();
    if (r == 0) notieren(art, a, &b);
    return r;
}

// A read runs the hook of "read <path>" and answers an injected errno; reads are not noted.
std::optional<int> vor_dem_lesen(int fd) {
    {
        auto& r = aufnahme();
        std::lock_guard sperre(r.mutex);
        // Spares each read the readlink while nothing is armed. The block ends before
        // eintrag_fuer, which takes the same mutex.
        if (r.vorher.empty() && r.fehler.empty()) return std::nullopt;
    }
    const auto pfad = pfad_von(fd);
    if (pfad.empty()) return std::nullopt;
    return vor_dem_aufruf(eintrag_fuer("read", pfad));
}

}  // namespace

// Resets the shared record, so a second object alive at the same time would take over the
// recording of the first.
Dateiprotokoll::Dateiprotokoll(std::filesystem::path ordner) {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    std::error_code ec;
    // Both spellings are kept because a path may arrive as the test wrote it or as the kernel
    // resolved it; either one leads to the same relative entry.
    r.ordner = {std::filesystem::absolute(ordner, ec).lexically_normal().string(),
                std::filesystem::weakly_canonical(ordner, ec).string()};
    r.schritte.clear();
    r.abbruch_bei = 0;
    r.fehler.clear();
    r.vorher.clear();
}

Dateiprotokoll::~Dateiprotokoll() {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    // An empty list is what switches recording off; the wrappers stay in place and go on
    // forwarding.
    r.ordner.clear();
    r.fehler.clear();
    r.vorher.clear();
}

void Dateiprotokoll::scheitern_lassen(std::string schritt, int fehlernummer) {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    r.fehler.emplace_back(std::move(schritt), fehlernummer);
}

void Dateiprotokoll::vor_schritt(std::string schritt, std::function<void()> vorher) {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    r.vorher.emplace_back(std::move(schritt), std::move(vorher));
}

// Replaces an earlier request, as there is a single slot; an anzahl of 0 disarms it.
void Dateiprotokoll::abbrechen_nach(std::string schritt, unsigned anzahl) {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    r.abbruch_schritt = std::move(schritt);
    r.abbruch_bei = anzahl;
}

std::vector<std::string> Dateiprotokoll::schritte() const {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    // Copied under the lock, so the caller's list does not change when other threads add steps.
    return r.schritte;
}

}  // namespace kelvo::platform::test

using kelvo::platform::test::eintrag_fuer;
using kelvo::platform::test::notieren;
using kelvo::platform::test::vor_dem_aufruf;
using kelvo::platform::test::zwei_namen;

extern "C" int fsync(int fd) {
    static const auto weiter = kelvo::platform::test::echt<int (*)(int)>("fsync");
    const std::string pfad = kelvo::platform::test::pfad_von(fd);
    if (!pfad.empty())
        if (auto e = vor_dem_aufruf(eintrag_fuer("fsync", pfad))) {
            errno = *e;
            return -1;
        }
    const int r = weiter(fd);
    if (r == 0 && !pfad.empty()) notieren("fsync", pfad);
    return r;
}

extern "C" int linkat(int von_ordner, const char* von, int nach_ordner, const char* nach,
                      int flags) {
    static const auto weiter =
        kelvo::platform::test::echt<int (*)(int, const char*, int, const char*, int)>("linkat");
    // The resolved paths serve only the entry; the real call gets the caller's own arguments.
    return zwei_namen("link", von_ordner, von, nach_ordner, nach,
                      [&] { return weiter(von_ordner, von, nach_ordner, nach, flags); });
}

extern "C" int rename(const char* von, const char* nach) {
    static const auto weiter =
        kelvo::platform::test::echt<int (*)(const char*, const char*)>("rename");
    const int r = weiter(von, nach);
    if (r == 0) {
        const std::string n = nach;
        notieren("rename", von, &n);
    }
    return r;
}

extern "C" int unlink(const char* pfad) {
    static const auto weiter = kelvo::platform::test::echt<int (*)(const char*)>("unlink");
    const int r = weiter(pfad);
    if (r == 0) notieren("unlink", pfad);
    return r;
}

// Logged under the same word as rename and renameat2, so a test sees the step and not which
// function made it.
extern "C" int renameat(int von_ordner, const char* von, int nach_ordner, const char* nach) {
    static const auto weiter =
        kelvo::platform::test::echt<int (*)(int, const char*, int, const char*)>("renameat");
    const int r = weiter(von_ordner, von, nach_ordner, nach);
    if (r == 0) {
        const std::string n = kelvo::platform::test::pfad_bei(nach_ordner, nach);
        notieren("rename", kelvo::platform::test::pfad_bei(von_ordner, von), &n);
    }
    return r;
}

// glibc's own symbol, which its renameat does not go through: a rename that may keep the
// destination (RENAME_NOREPLACE) is noted as any rename, and takes hooks and injected errors.
extern "C" int renameat2(int von_ordner, const char* von, int nach_ordner, const char* nach,
                         unsigned flags) {
    static const auto weiter =
        kelvo::platform::test::echt<int (*)(int, const char*, int, const char*, unsigned)>(
            "renameat2");
    return zwei_namen("rename", von_ordner, von, nach_ordner, nach,
                      [&] { return weiter(von_ordner, von, nach_ordner, nach, flags); });
}

extern "C" int unlinkat(int ordner, const char* pfad, int flags) {
    static const auto weiter =
        kelvo::platform::test::echt<int (*)(int, const char*, int)>("unlinkat");
    // Removing a directory is neither logged nor open to hooks and injected errors.
    if ((flags & AT_REMOVEDIR) == 0)
        if (auto e = vor_dem_aufruf(
                eintrag_fuer("unlink", kelvo::platform::test::pfad_bei(ordner, pfad)))) {
            errno = *e;
            return -1;
        }
    const int r = weiter(ordner, pfad, flags);
    // The path can still be formed after the deletion, since pfad_bei looks up the folder's
    // descriptor and not the removed name.
    if (r == 0 && (flags & AT_REMOVEDIR) == 0)
        notieren("unlink", kelvo::platform::test::pfad_bei(ordner, pfad));
    return r;
}

extern "C" ssize_t pread(int fd, void* puffer, size_t n, off_t ab) {
    static const auto weiter =
        kelvo::platform::test::echt<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (auto e = kelvo::platform::test::vor_dem_lesen(fd)) {
        errno = *e;
        return -1;
    }
    return weiter(fd, puffer, n, ab);
}

// With 64-bit file offsets selected, glibc's headers turn pread into this symbol, so both need a
// wrapper. Either one uses up the same "read <path>" entry.
extern "C" ssize_t pread64(int fd, void* puffer, size_t n, off_t ab) {
    static const auto weiter =
        kelvo::platform::test::echt<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    if (auto e = kelvo::platform::test::vor_dem_lesen(fd)) {
        errno = *e;
        return -1;
    }
    return weiter(fd, puffer, n, ab);
}
