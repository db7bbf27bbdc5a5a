#pragma once

// The way back from a damaged tarvex.db: the file (with its log) is set aside and kept, a fresh
// one takes its place, and what only this computer held or what connects the accounts again is
// copied across as far as it can still be read. The mail itself comes again from the servers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"

namespace kelvo::store {

struct Ablagerettung {
    // Where the damaged file lies now, kept as it was.
    std::filesystem::path beiseite;
    // What could not be read out, whole or in part, by its German name.
    std::vector<std::string> verloren;
    // The accounts and their settings came across: they can be connected again.
    bool konten_gelesen = false;
};

// Moves a database file with its log and the log's index to `ziel` (and `ziel`-wal, -shm).
[[nodiscard]] std::expected<void, StoreError> datenbank_beiseitelegen(
    const std::filesystem::path& datei, const std::filesystem::path& ziel);

// The folder inside the data directory where damaged files are kept.
[[nodiscard]] std::filesystem::path beiseite_ordner(const std::filesystem::path& datenordner);

// Where a file of the database `name` ("tarvex", "mitarbeiter") set aside at `jetzt_ms` goes:
// `beiseite_ordner` / name-jetzt_ms`anlass`.db (`anlass` e.g. "-neueres-log", or empty).
[[nodiscard]] std::filesystem::path beiseite_ziel(const std::filesystem::path& datenordner,
                                                  std::string_view name, std::int64_t jetzt_ms,
                                                  std::string_view anlass = {});

// Moves `datenordner/tarvex.db` with its log aside (named by `jetzt_ms`), makes a fresh
// tarvex.db and reads the damaged file out into it. Fails only when the file cannot be moved
// or the fresh one cannot be made; what cannot be read is named in `verloren`.
[[nodiscard]] std::expected<Ablagerettung, StoreError> ablage_beiseitelegen(
    const std::filesystem::path& datenordner, std::int64_t jetzt_ms);

}  // namespace kelvo::store
