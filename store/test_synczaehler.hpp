#pragma once

// Counts the syncs (fsync/fdatasync through the VFS's xSync) that SQLite asks
// of the files it opens, and counts writes to write-ahead logs as events at
// which the crash harness kills the process: a VFS of the tests that forwards everything to the
// system's default VFS and becomes the default itself. Connections opened
// after `synczaehler_einschalten()` go through it. For tests and benchmarks
// that check what is on disk before a provider is called; never linked into
// the product.
//
// It also simulates a power loss: after `stromausfall_verfolgen()` it keeps,
// for every database and log file opened from then on, the content it had at
// its last sync (or at opening), and `stromausfall_abbild` writes exactly
// that into a folder, where a new connection finds what a power loss leaves.

#include <sqlite3.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace kelvo::store::test {

namespace detail {

inline std::atomic<std::uint64_t>& syncs() {
    static std::atomic<std::uint64_t> n{0};
    return n;
}
// Syncs of database files (not their logs) on the calling thread.
inline std::uint64_t& dateisyncs_des_fadens() {
    thread_local std::uint64_t n = 0;
    return n;
}

// Events of the crash harness: writes to a write-ahead log, and what the
// harness counts itself; at the target the process is killed.
inline std::atomic<std::uint64_t>& ereignisse() {
    static std::atomic<std::uint64_t> n{0};
    return n;
}
inline std::atomic<std::uint64_t>& abbruch() {
    static std::atomic<std::uint64_t> n{0};
    return n;
}
inline std::atomic<bool>& nur_eigene() {
    static std::atomic<bool> an{false};
    return an;
}
inline void ereignis(bool eigenes) {
    if (!eigenes && nur_eigene().load()) return;
    const std::uint64_t n = ereignisse().fetch_add(1) + 1;
    if (n == abbruch().load()) ::kill(::getpid(), SIGKILL);
}

// The synced content of every followed file, by its full name.
struct Stromausfall {
    std::mutex mutex;
    bool an = false;
    std::map<std::string, std::string> gesichert;
};
inline Stromausfall& stromausfall() {
    static Stromausfall s;
    return s;
}

inline sqlite3_vfs*& unterer_vfs() {
    static sqlite3_vfs* v = nullptr;
    return v;
}

// Our file: the lower VFS's file follows right behind it.
struct Datei {
    sqlite3_file basis;
    bool wal;
    const char* name;  // valid until the file is closed (SQLite's promise)
    bool verfolgt;     // its synced content is kept
    sqlite3_file* echt() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

inline sqlite3_file* echt(sqlite3_file* f) { return reinterpret_cast<Datei*>(f)->echt(); }

// What the device holds of the file once this returns.
inline void festhalten(Datei* d) {
    sqlite3_file* f = d->echt();
    sqlite3_int64 groesse = 0;
    if (f->pMethods->xFileSize(f, &groesse) != SQLITE_OK) std::abort();
    std::string inhalt(static_cast<std::size_t>(groesse), '\0');
    if (groesse > 0 &&
        f->pMethods->xRead(f, inhalt.data(), static_cast<int>(groesse), 0) != SQLITE_OK)
        std::abort();
    auto& s = stromausfall();
    std::lock_guard sperre(s.mutex);
    s.gesichert[d->name] = std::move(inhalt);
}

inline const sqlite3_io_methods* datei_methoden() {
    static const sqlite3_io_methods m = {
        3,
        [](sqlite3_file* f) { return echt(f)->pMethods->xClose(echt(f)); },
        [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
            return echt(f)->pMethods->xRead(echt(f), p, n, o);
        },
        [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
            if (reinterpret_cast<Datei*>(f)->wal) ereignis(false);
            return echt(f)->pMethods->xWrite(echt(f), p, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 n) { return echt(f)->pMethods->xTruncate(echt(f), n); },
        [](sqlite3_file* f, int flags) {
            syncs().fetch_add(1);
            const int rc = echt(f)->pMethods->xSync(echt(f), flags);
            auto* d = reinterpret_cast<Datei*>(f);
            if (!d->wal) ++dateisyncs_des_fadens();
            if (rc == SQLITE_OK && d->verfolgt) festhalten(d);
            return rc;
        },
        [](sqlite3_file* f, sqlite3_int64* n) { return echt(f)->pMethods->xFileSize(echt(f), n); },
        [](sqlite3_file* f, int l) { return echt(f)->pMethods->xLock(echt(f), l); },
        [](sqlite3_file* f, int l) { return echt(f)->pMethods->xUnlock(echt(f), l); },
        [](sqlite3_file* f, int* r) { return echt(f)->pMethods->xCheckReservedLock(echt(f), r); },
        [](sqlite3_file* f, int op, void* a) {
            return echt(f)->pMethods->xFileControl(echt(f), op, a);
        },
        [](sqlite3_file* f) { return echt(f)->pMethods->xSectorSize(echt(f)); },
        [](sqlite3_file* f) { return echt(f)->pMethods->xDeviceCharacteristics(echt(f)); },
        [](sqlite3_file* f, int i, int n, int b, void volatile** p) {
            return echt(f)->pMethods->xShmMap(echt(f), i, n, b, p);
        },
        [](sqlite3_file* f, int o, int n, int fl) {
            return echt(f)->pMethods->xShmLock(echt(f), o, n, fl);
        },
        [](sqlite3_file* f) { echt(f)->pMethods->xShmBarrier(echt(f)); },
        [](sqlite3_file* f, int d) { return echt(f)->pMethods->xShmUnmap(echt(f), d); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
            return echt(f)->pMethods->xFetch(echt(f), o, n, p);
        },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) {
            return echt(f)->pMethods->xUnfetch(echt(f), o, p);
        },
    };
    return &m;
}

inline int oeffnen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags,
                   int* aus_flags) {
    auto* d = reinterpret_cast<Datei*>(f);
    d->basis.pMethods = nullptr;
    d->wal = (flags & SQLITE_OPEN_WAL) != 0;
    d->name = name;
    bool neu_verfolgt = false;
    {
        auto& s = stromausfall();
        std::lock_guard sperre(s.mutex);
        d->verfolgt = s.an && name != nullptr && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL));
        neu_verfolgt = d->verfolgt && !s.gesichert.contains(name);
    }
    sqlite3_vfs* u = unterer_vfs();
    const int rc = u->xOpen(u, name, d->echt(), flags, aus_flags);
    // The lower file's methods must offer everything ours forward.
    if (rc == SQLITE_OK && d->echt()->pMethods != nullptr) {
        if (d->echt()->pMethods->iVersion < 3) std::abort();
        d->basis.pMethods = datei_methoden();
        // What was there before counts as durable.
        if (neu_verfolgt) festhalten(d);
    }
    return rc;
}

}  // namespace detail

// Installs the counting VFS as the default once per process.
inline void synczaehler_einschalten() {
    static const bool einmal = [] {
        sqlite3_vfs* u = sqlite3_vfs_find(nullptr);
        if (u == nullptr) std::abort();
        detail::unterer_vfs() = u;
        static sqlite3_vfs v = *u;
        v.pNext = nullptr;
        v.zName = "kelvo-synczaehler";
        v.szOsFile = static_cast<int>(sizeof(detail::Datei)) + u->szOsFile;
        v.xOpen = detail::oeffnen;
        // Everything else goes to the lower VFS with its own handle.
        v.pAppData = u->pAppData;
        v.xDelete = [](sqlite3_vfs*, const char* n, int s) {
            return detail::unterer_vfs()->xDelete(detail::unterer_vfs(), n, s);
        };
        v.xAccess = [](sqlite3_vfs*, const char* n, int f, int* r) {
            return detail::unterer_vfs()->xAccess(detail::unterer_vfs(), n, f, r);
        };
        v.xFullPathname = [](sqlite3_vfs*, const char* n, int g, char* aus) {
            return detail::unterer_vfs()->xFullPathname(detail::unterer_vfs(), n, g, aus);
        };
        if (sqlite3_vfs_register(&v, 1) != SQLITE_OK) std::abort();
        return true;
    }();
    (void)einmal;
}

// The crash harness: kill the process at the n-th event (0: never); with
// `nur_eigene` only the harness's own events count, not the log writes.
inline void abbruch_bei(std::uint64_t n, bool nur_eigene = false) {
    detail::abbruch().store(n);
    detail::nur_eigene().store(nur_eigene);
}
// An event of the harness's own (a provider boundary).
inline void ereignis() { detail::ereignis(true); }

// From now on, database and log files opened keep their synced content.
inline void stromausfall_verfolgen() {
    auto& s = detail::stromausfall();
    std::lock_guard sperre(s.mutex);
    s.an = true;
    s.gesichert.clear();
}

// Writes what a power loss now would leave of the followed files into
// `ordner`, under their file names; followed files are then forgotten.
inline void stromausfall_abbild(const std::filesystem::path& ordner) {
    auto& s = detail::stromausfall();
    std::lock_guard sperre(s.mutex);
    std::filesystem::create_directories(ordner);
    for (const auto& [name, inhalt] : s.gesichert) {
        std::ofstream aus(ordner / std::filesystem::path(name).filename(), std::ios::binary);
        aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    }
    s.an = false;
    s.gesichert.clear();
}

// Syncs so far, over every file of every connection of the process.
[[nodiscard]] inline std::uint64_t syncs() { return detail::syncs().load(); }
// Syncs of database files, not of their logs, on the calling thread so far (a checkpoint's).
[[nodiscard]] inline std::uint64_t dateisyncs_des_fadens() {
    return detail::dateisyncs_des_fadens();
}

}  // namespace kelvo::store::test
