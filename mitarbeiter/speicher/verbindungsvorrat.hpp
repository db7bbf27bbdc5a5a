#pragma once

// A mitarbeiter.db connection lent to one command and kept on its thread for the next one:
// the schema check, the prepared statements and the page cache stay warm between the memory
// page's commands. Each thread keeps at most one connection and never shares it; a second
// borrow while one is lent (a command inside a command) opens a connection of its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

class GelieheneDb {
  public:
    // This thread's kept connection when it belongs to the same file (the path names the same
    // file as when it was opened), else a newly opened one (`mitarbeiter_db_oeffnen`).
    [[nodiscard]] static Ergebnis<GelieheneDb> leihen(const std::filesystem::path& datenordner);

    GelieheneDb(GelieheneDb&& o) noexcept
        : ordner_(std::move(o.ordner_)), datei_(o.datei_), db_(std::move(o.db_)) {
        o.db_.reset();
    }
    GelieheneDb& operator=(GelieheneDb&&) = delete;
    GelieheneDb(const GelieheneDb&) = delete;
    // Keeps the connection for this thread's next borrow unless a transaction is still open,
    // which closing rolls back.
    ~GelieheneDb();

    MitarbeiterDb& operator*() { return *db_; }
    MitarbeiterDb* operator->() { return &*db_; }

    // The file's identity on its device.
    struct Datei {
        std::uint64_t geraet = 0;
        std::uint64_t knoten = 0;
        bool operator==(const Datei&) const = default;
    };

  private:
    GelieheneDb(std::filesystem::path ordner, Datei datei, MitarbeiterDb db)
        : ordner_(std::move(ordner)), datei_(datei), db_(std::move(db)) {}
    std::filesystem::path ordner_;
    Datei datei_;
    std::optional<MitarbeiterDb> db_;
};

// Commits to mitarbeiter.db that none of the program's counts (`store::schreibstand`) sees, those
// of another process: a count that moves when this thread's connection `db` finds the file changed
// since its last look (or is not the connection of that look). Raised also by the program's own
// commits on other connections, so it only ever tells too much.
[[nodiscard]] Ergebnis<std::uint64_t> fremde_festschreibungen(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
