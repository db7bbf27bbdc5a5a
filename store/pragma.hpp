#pragma once

// A PRAGMA's whole-number answer, for the few callers that read one, and the
// connection settings a long write changes for its time.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store {

// The number `pragma` answers (0 when it answers no row).
[[nodiscard]] inline std::expected<std::int64_t, StoreError> pragma_zahl(Verbindung& v,
                                                                         std::string_view pragma) {
    auto a = v.vorbereiten(pragma);
    if (!a) return std::unexpected(std::move(a.error()));
    auto w = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!w) return std::unexpected(std::move(w.error()));
    return w->value_or(0);
}

// `PRAGMA auto_vacuum`'s answer for INCREMENTAL.
inline constexpr std::int64_t kAutoVacuumIncremental = 2;

// What a long write (a sync pass) changes of its connection while it runs:
// `cache_size`, `wal_autocheckpoint` and `journal_size_limit`; and `busy_timeout`, which the
// full-text batch sets to 0 while it waits for the index file's lock by commits.
enum class Verbindungswert { Seitencache, Pruefpunktseiten, Loggrenze, Wartezeit };

[[nodiscard]] std::expected<std::int64_t, StoreError> verbindungswert_lesen(Verbindung& v,
                                                                            Verbindungswert w);
[[nodiscard]] std::expected<void, StoreError> verbindungswert_setzen(Verbindung& v,
                                                                     Verbindungswert w,
                                                                     std::int64_t wert);
// The page cache of every file the connection reads, `kib` each: SQLite gives an attached file
// its default cache whatever the main file's is.
[[nodiscard]] std::expected<void, StoreError> seitencache_jeder_datei(Verbindung& v,
                                                                      std::int64_t kib);
// Other connections' commits to each file the connection reads (`PRAGMA data_version`, per
// file, by name): the same text later means that no other connection changed any of them since.
[[nodiscard]] std::expected<std::string, StoreError> datenstand_jeder_datei(Verbindung& v);
// The main file's log pages copied into it without waiting for readers; an attached file's log
// is left to the connection that writes it.
[[nodiscard]] std::expected<void, StoreError> log_uebertragen(Verbindung& v);
// The memory of the connection's page cache that it does not need, given back.
[[nodiscard]] std::expected<void, StoreError> seitencache_freigeben(Verbindung& v);

}  // namespace kelvo::store
