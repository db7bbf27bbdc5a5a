#pragma once

// A mitarbeiter.db connection lent to one command and kept for the next one, on whichever thread
// it runs: the schema check, the prepared statements and the page cache stay warm between the
// chat's polls and the memory page's commands, which the pool's threads take in turn. A kept
// connection is lent to one borrower at a time (SQLite's multi-thread mode: a connection may move
// between threads, never be used by two at once); a borrow while every kept one is lent (a command
// inside a command, or two at once) opens one of its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

class GelieheneDb {
  public:
    // The connection kept last for the same file (the path names the same file as when it was
    // opened), else a newly opened one (`mitarbeiter_db_oeffnen`).
    [[nodiscard]] static Ergebnis<GelieheneDb> leihen(const std::filesystem::path& datenordner);

    GelieheneDb(GelieheneDb&& o) noexcept
        : ordner_(std::move(o.ordner_)), datei_(o.datei_), db_(std::move(o.db_)), blick_(o.blick_) {
        o.db_.reset();
    }
    GelieheneDb& operator=(GelieheneDb&&) = delete;
    GelieheneDb(const GelieheneDb&) = delete;
    // Keeps the connection for the next borrow unless a transaction is still open, which closing
    // rolls back.
    ~GelieheneDb();

    MitarbeiterDb& operator*() { return *db_; }
    MitarbeiterDb* operator->() { return &*db_; }

    // The file's identity on its device.
    struct Datei {
        std::uint64_t geraet = 0;
        std::uint64_t knoten = 0;
        bool operator==(const Datei&) const = default;
    };
    // What the connection's data_version said at its last look; it moves with every other
    // connection's commits.
    struct Blick {
        std::int64_t datenstand = -1;
    };

  private:
    GelieheneDb(std::filesystem::path ordner, Datei datei, MitarbeiterDb db,
                std::optional<Blick> blick)
        : ordner_(std::move(ordner)), datei_(datei), db_(std::move(db)), blick_(blick) {}
    friend Ergebnis<std::uint64_t> fremde_festschreibungen(GelieheneDb& db);
    std::filesystem::path ordner_;
    Datei datei_;
    std::optional<MitarbeiterDb> db_;
    std::optional<Blick> blick_;
};

// Commits to mitarbeiter.db that none of the program's counts (`store::schreibstand`) sees, those
// of another process: a count that moves when the lent connection finds the file changed since its
// own last look (or never looked). Raised also by the program's own commits on other connections,
// so it only ever tells too much.
[[nodiscard]] Ergebnis<std::uint64_t> fremde_festschreibungen(GelieheneDb& db);

}  // namespace kelvo::mitarbeiter
