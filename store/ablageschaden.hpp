#pragma once

// A database file that the engine found damaged (SQLite's CORRUPT or NOTADB)
// is marked for the whole process by its file identity, whichever connection
// met the damage: from then on no connection writes into it or copies its log
// into it, so that what is still readable stays as it is. The program's one
// watcher is told once per file and sets it aside.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace kelvo::store {

// Device and inode of an open file: a fresh file at the same path is another file.
struct Dateikennung {
    std::uint64_t geraet = 0;
    std::uint64_t knoten = 0;
    friend bool operator==(const Dateikennung&, const Dateikennung&) = default;
};

// The identity of the file at `datei` now; none where there is none.
[[nodiscard]] std::optional<Dateikennung> dateikennung(const std::filesystem::path& datei);

// Marks `kennung` damaged; the watcher hears of it the first time, on the reporting thread
// (which may hold any lock: the watcher only hands the work on).
void ablageschaden_melden(const std::filesystem::path& datei, Dateikennung kennung);
[[nodiscard]] bool ablageschaden_bekannt(Dateikennung kennung);
// The same for the file at `datei` now; false when there is none.
[[nodiscard]] bool ablageschaden_bekannt(const std::filesystem::path& datei);
// Whether any file was marked in this process (one atomic read).
[[nodiscard]] bool ablageschaden_je_gemeldet();

// The program's watcher; it also hears of every file marked before it was set. None: no watcher.
using Schadenswaechter = std::function<void(const std::filesystem::path& datei)>;
void ablageschaden_beobachten(Schadenswaechter waechter);

// Forgets every mark (for tests that damage many files).
void ablageschaden_vergessen();

}  // namespace kelvo::store
